#pragma once
// The matrix readers' name for the shared number reader: a number read off a
// stream as `in >> x` reads it, false where that would fail.
#include <istream>

#include "base/number_tokens.h"

namespace morsehom {

class NumberReader {
 public:
  explicit NumberReader(std::istream& in) : tokens(in) {}
  bool next(double& x) { return tokens.read(x); }

 private:
  NumberTokens tokens;
};

}  // namespace morsehom
