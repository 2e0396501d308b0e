#pragma once
// The engine letters of the command line, in one table for the program and
// its tests.
#include <cstddef>
#include <string>

namespace morsehom {

enum class EngineChoice {
  Fast,       // default and "a": the input type's fast path, where it has one
  Alternate,  // "e": the explicit store, coreduction and reduction passes in turn
  Reduce,     // "r": reduction passes
  Coreduce,   // "c": coreduction passes
  Skip        // "s": no reduction
};

struct EngineLetter {
  const char* letter;  // folded to lower case
  EngineChoice choice;
  const char* about;   // its line in --help
};

// Every letter the command line takes. "a2" is the barycentric type's
// reduction-first alternation; every other type runs it as "a".
inline const EngineLetter* engineLetters(std::size_t& count) {
  static const EngineLetter all[] = {
      {"a", EngineChoice::Fast, "default: the input type's fast path where it has one, else e (e too for --modulus above 2 but on grids, simplicial and flag complexes)"},
      {"e", EngineChoice::Alternate, "explicit store, coreduction and reduction passes in turn"},
      {"s", EngineChoice::Skip, "explicit store, no reduction"},
      {"r", EngineChoice::Reduce, "explicit store, reduction passes"},
      {"c", EngineChoice::Coreduce, "explicit store, coreduction passes"},
      {"a2", EngineChoice::Fast, "bary: reduction passes first, then as a"},
  };
  count = sizeof all / sizeof all[0];
  return all;
}

inline const EngineLetter* findEngineLetter(const std::string& letter) {
  std::size_t n = 0;
  const EngineLetter* all = engineLetters(n);
  for (std::size_t i = 0; i < n; ++i)
    if (letter == all[i].letter) return &all[i];
  return nullptr;
}

// Letters arrive folded to lower case; an unknown letter is the default (the
// command line refuses one before it gets here).
inline EngineChoice engineFromLetter(const std::string& letter) {
  const EngineLetter* e = findEngineLetter(letter);
  return e == nullptr ? EngineChoice::Fast : e->choice;
}

}  // namespace morsehom
