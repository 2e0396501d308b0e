#pragma once
// Runs the built program in a scratch directory and captures what it prints.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace reftest {

struct ProgramRun {
  std::string out;
  int status = -1;
};

// A fresh directory under the system's temporary directory, removed on exit.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;  // "<missing>" when there is none
  bool exists(const std::string& name) const;
  std::string path;
};

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs binary with args in dir, standard input empty; `redirect` says which
// stream the pipe captures (the other goes to /dev/null).
ProgramRun runCommand(const ScratchDir& dir, const std::string& binary, const std::vector<std::string>& args,
                      const std::string& redirect);

// Arguments after the program name; what it prints on standard output.
inline ProgramRun runProgram(const ScratchDir& dir, const std::vector<std::string>& args) {
  return runCommand(dir, MORSEHOM_BIN, args, "2>/dev/null");
}

// The same, capturing standard error instead.
inline ProgramRun runProgramErr(const ScratchDir& dir, const std::vector<std::string>& args) {
  return runCommand(dir, MORSEHOM_BIN, args, "2>&1 >/dev/null");
}

}  // namespace reftest
