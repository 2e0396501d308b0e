#pragma once
// One input file through the program twice, the default engine and engine
// "s", in a scratch directory: the statuses, and whether the result files
// agree (the same files; intervals as sorted lines, the Betti file byte for
// byte). For table tests of hostile files on the fast paths.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace reftest {

struct EngineAgreement {
  int fastStatus = -1, explicitStatus = -1;
  std::string difference;  // empty when the files agree
};

inline std::set<std::string> resultFiles(const ScratchDir& dir, const std::string& prefix) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.path.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.rfind(prefix, 0) == 0) names.insert(n.substr(prefix.size()));
    }
    closedir(d);
  }
  return names;
}

inline std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline EngineAgreement defaultAgainstEngineS(const std::string& type, const std::string& text) {
  ScratchDir dir;
  dir.write("in.txt", text);
  EngineAgreement r;
  r.fastStatus = runProgram(dir, {type, "in.txt", "fast"}).status;
  r.explicitStatus = runProgram(dir, {type, "in.txt", "slow", "s"}).status;
  const std::set<std::string> fast = resultFiles(dir, "fast_"), slow = resultFiles(dir, "slow_");
  if (fast != slow) {
    r.difference = "different result files";
    return r;
  }
  for (const std::string& f : fast) {
    const std::string a = dir.read("fast_" + f), b = dir.read("slow_" + f);
    const bool same = f == "betti.txt" ? a == b : sortedLines(a) == sortedLines(b);
    if (!same) r.difference += f + ": [" + a + "] vs [" + b + "] ";
  }
  return r;
}

// A row of a hostile-file table: both engines must end with `status` and
// agree on the files.
struct HostileRow {
  const char* type;
  const char* file;
  int status;
  const char* why;
};

inline void expectAgreementOnEveryRow(const std::vector<HostileRow>& rows) {
  for (const HostileRow& c : rows) {
    const EngineAgreement r = defaultAgainstEngineS(c.type, c.file);
    EXPECT_EQ(r.fastStatus, c.status) << c.why << ": " << c.file;
    EXPECT_EQ(r.explicitStatus, c.status) << c.why << ": " << c.file;
    EXPECT_EQ(r.difference, "") << c.why << ": " << c.file;
  }
}

}  // namespace reftest
