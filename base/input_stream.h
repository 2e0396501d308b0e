#pragma once
// Readers take any input stream (a file or standard input); a file they were
// handed is closed once read, as the readers always did.
#include <fstream>
#include <istream>

namespace morsehom {

inline void closeIfFile(std::istream& in) {
  if (auto* file = dynamic_cast<std::ifstream*>(&in)) file->close();
}

}  // namespace morsehom
