#pragma once
// Readers take any input stream (a file or standard input); a file they were
// handed is closed once read, as the readers always did.
#include <fstream>
#include <istream>

namespace morsehom {

inline void closeIfFile(std::istream& in) {
  if (auto* file = dynamic_cast<std::ifstream*>(&in)) file->close();
}

// Skips the UTF-8 byte-order mark that editors put before the first line of
// a text file. Bytes that start like one and are not one cannot be put back
// on every stream; they are no text of any format, so the stream fails.
inline void skipByteOrderMark(std::istream& in) {
  static const unsigned char kMark[] = {0xef, 0xbb, 0xbf};
  for (int k = 0; k < 3; ++k) {
    const int c = in.peek();
    if (c != kMark[k]) {
      if (k > 0) in.setstate(std::ios::failbit);
      return;
    }
    in.get();
  }
}

}  // namespace morsehom
