#pragma once
// The diagnostic pause: blocks until one character (or the end) of standard input.
#include <iostream>

namespace morsehom {

inline void waitForKey() { std::cin.get(); }

}  // namespace morsehom
