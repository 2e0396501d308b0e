// The scratch directory and the program runs, compiled once for every test.
#include "support/run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace reftest {

ScratchDir::ScratchDir() {
  // mkdtemp fills in the X's in place, so the template has to be a writable array, not a string
  // literal.
  char tmpl[] = "/tmp/morsehom-test-XXXXXX";
  const char* made = mkdtemp(tmpl);
  path = made ? made : "/tmp";
}

ScratchDir::~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }

// The temporary stream closes at the end of the statement, so the text is flushed before a later
// run reads it.
void ScratchDir::write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(file(name));
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::exists(const std::string& name) const { return std::ifstream(file(name)).good(); }

ProgramRun runCommand(const ScratchDir& dir, const std::string& binary, const std::vector<std::string>& args,
                      const std::string& redirect) {
  std::string cmd = "cd " + quoted(dir.path) + " && " + quoted(binary);
  for (const auto& a : args) cmd += " " + quoted(a);
  // The shell applies redirections left to right: "2>&1 >/dev/null" first points standard error at
  // the pipe, then discards standard output.
  cmd += " </dev/null " + redirect;
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // This is the shell's status: if cd fails, it is nonzero and the binary never ran.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace reftest
