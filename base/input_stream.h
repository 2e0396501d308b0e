#pragma once
// Readers take any input stream (a file or standard input); a file they were
// handed is closed once read, as the readers always did. The input is opened
// here, and a text input starts past its byte-order mark.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>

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

// The input opened, or the reason it cannot be read: a folder opens as a
// file and only fails at its first read, a closed standard input reads as
// empty.
inline bool inputReadable(const std::string& path, std::ifstream& file, std::string& reason) {
  if (path == "-") {
    if (::fcntl(0, F_GETFD) == -1) {
      reason = " (standard input is closed)";
      return false;
    }
    return true;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = std::string(" (") + std::strerror(EISDIR) + ")";
    return false;
  }
  file.open(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

}  // namespace morsehom
