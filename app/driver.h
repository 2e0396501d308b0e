#pragma once
// The program as a function: arguments in, exit value out (0 or one of the
// negative statuses of app/run.h).
namespace morsehom {

int runMorsehom(int argc, const char* const* argv);

}  // namespace morsehom
