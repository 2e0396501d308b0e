#pragma once
// A text stream line by line without holding the whole of it: read in
// blocks, a line that spans two blocks carried over.
#include <istream>
#include <string>
#include <string_view>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "formats/text_tokens.h"

namespace morsehom {
namespace formats {

// use(line, number) for each line, numbered from 1, a trailing carriage
// return dropped.
template <class Use>
void forEachLine(std::istream& in, Use use, std::size_t kBlock = std::size_t(1) << 20) {
  std::string buf;
  long number = 0;
  while (true) {
    const std::size_t kept = buf.size();
    if (kept > memoryBudgetBytes()) throw MemoryBudgetExceeded(0);  // one endless line
    buf.resize(kept + kBlock);
    in.read(&buf[kept], static_cast<std::streamsize>(kBlock));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    buf.resize(kept + got);
    const bool end = got == 0;
    std::size_t from = 0;
    while (true) {
      std::size_t nl = buf.find('\n', from);
      if (nl == std::string::npos) {
        if (!end || from == buf.size()) break;
        nl = buf.size();  // the last line, without its newline
      }
      std::string_view line(buf.data() + from, nl - from);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      use(line, ++number);
      from = nl + 1;
      if (from >= buf.size()) break;
    }
    buf.erase(0, std::min(from, buf.size()));
    if (end) break;
  }
  if (in.bad()) throw FormatError("the input cannot be read");
}

}  // namespace formats
}  // namespace morsehom
