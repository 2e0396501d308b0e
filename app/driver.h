#pragma once
// The program as a function: arguments in, exit value out (0, -1, -2, -3).
namespace morsehom {

int runMorsehom(int argc, const char* const* argv);

}  // namespace morsehom
