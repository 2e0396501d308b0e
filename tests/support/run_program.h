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
  ScratchDir() {
    char tmpl[] = "/tmp/morsehom-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path = made ? made : "/tmp";
  }
  ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name)) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return std::ifstream(file(name)).good(); }
  std::string path;
};

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs binary with args in dir, standard input empty; `redirect` says which
// stream the pipe captures (the other goes to /dev/null).
inline ProgramRun runCommand(const ScratchDir& dir, const std::string& binary,
                             const std::vector<std::string>& args, const std::string& redirect) {
  std::string cmd = "cd " + quoted(dir.path) + " && " + quoted(binary);
  for (const auto& a : args) cmd += " " + quoted(a);
  cmd += " </dev/null " + redirect;
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Arguments after the program name; what it prints on standard output.
inline ProgramRun runProgram(const ScratchDir& dir, const std::vector<std::string>& args) {
  return runCommand(dir, MORSEHOM_BIN, args, "2>/dev/null");
}

// The same, capturing standard error instead.
inline ProgramRun runProgramErr(const ScratchDir& dir, const std::vector<std::string>& args) {
  return runCommand(dir, MORSEHOM_BIN, args, "2>&1 >/dev/null");
}

}  // namespace reftest
