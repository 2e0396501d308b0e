#pragma once
// The input-type table: every type's name, its line in --help, the options
// it takes and the row that runs it (app/input_types.cpp).
#include <string>
#include <vector>

#include "app/run.h"

namespace morsehom {

struct InputType {
  const char* name;      // as typed, folded to lower case
  const char* about;     // its line in --help
  unsigned options;      // OptionBit of the options it takes
  RowFunction run;
  unsigned variant = 0;  // Variant: how the family's row reads this type
  unsigned required = 0;  // OptionBit of the options it cannot run without
};

const std::vector<InputType>& inputTypes();

inline const InputType* findInputType(const std::string& folded) {
  for (const InputType& t : inputTypes())
    if (folded == t.name) return &t;
  return nullptr;
}

// Whether the type's fast path computes over Z/p too (the grids, the flat
// simplicial store and the flag path); the others take the explicit store
// at p > 2.
bool fastPathOverZp(const InputType& t);

// The rows, one function per input type or family, in the files of their
// family (app/rows_*.cpp).
int runCubtop(std::istream& in, const Run& run);
int runScubtop(std::istream& in, const Run& run);
int runMovie(std::istream& in, const Run& run);
int runNpy(std::istream& in, const Run& run);
int runImage(std::istream& in, const Run& run);
int runSparseDistance(std::istream& in, const Run& run);
int runDiphaDistance(std::istream& in, const Run& run);
int runBinaryLowerDistance(std::istream& in, const Run& run);
int runDiphaImage(std::istream& in, const Run& run);
int runPerseus(std::istream& in, const Run& run);
int runTiff(std::istream& in, const Run& run);
int runOff(std::istream& in, const Run& run);
int runRaw(std::istream& in, const Run& run);
int runPoints(std::istream& in, const Run& run);
int runLowerDistance(std::istream& in, const Run& run);
int runDistance(std::istream& in, const Run& run);
int runRips(std::istream& in, const Run& run);
int runGrowingBalls(std::istream& in, const Run& run);
int runDistMatrix(std::istream& in, const Run& run);
int runTimeSeries(std::istream& in, const Run& run);
int runSimplicial(std::istream& in, const Run& run);
int runRicci(std::istream& in, const Run& run);
int runBary(std::istream& in, const Run& run);
int runDebug(std::istream& in, const Run& run);

// The name of bary's matrix file, beside its input.
std::string baryName(const std::string& file);

}  // namespace morsehom
