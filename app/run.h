#pragma once
// What a row of the input-type table gets (the run's arguments) and the
// steps every row ends with: the result files, the closing message, the
// statuses. Defined in app/run.cpp and, for the explicit store, in
// app/explicit_tail.cpp, so that a row's file instantiates only its family.
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "morse/engine_letters.h"
#include "persistence/diagram.h"
#include "persistence/store_cell_names.h"
#include "rips/flag_cocycles.h"

namespace morsehom {

template <class C, class BT>
class MComplex;
template <class C, class BT>
class Cell;
class ProgressLine;

// Returned by runMorsehom; the process exits with these modulo 256.
constexpr int kUsage = -1;          // 255
constexpr int kCannotOpen = -2;     // 254
constexpr int kBogus = -3;          // 253
constexpr int kOutputFailed = -4;   // 252
constexpr int kOutOfMemory = -5;    // 251
constexpr int kInternalError = -6;  // 250

// What a family's row reads differently from one type to the next.
enum Variant : unsigned {
  kBirths = 1u << 0,        // simplicial: a birth per top simplex
  kFixedDim = 1u << 1,      // simplicial: every top simplex of one dimension
  kCapped = 1u << 2,        // simplicial, growing balls: a maximum dimension in the file
  kCommonRadius = 1u << 3,  // growing balls: one radius for all
  kWitness = 1u << 4,       // growing balls: the witness complex
  kCorrelation = 1u << 5,   // a correlation matrix, not distances
};

struct Run {
  std::string type, file, outName, engine;
  EngineChoice choice = EngineChoice::Fast;
  unsigned variant = 0;  // the input type's Variant
  // The positional arguments, argv[0] first: ricci and debug read the third.
  int argc = 0;
  const char* const* argv = nullptr;
  Options options;
  ResultForm form;                   // what the result files hold and how
  ProgressLine* progress = nullptr;  // the stage line; owned by the driver
  // Output name "-": the intervals go here (standard output) and the
  // progress to standard error.
  std::streambuf* resultsOut = nullptr;
};

// One row of the input-type table: reads `in` and returns the run's status.
using RowFunction = int (*)(std::istream& in, const Run& run);

// The stage line moves on to the computation, once the input is read.
void computing(const Run& run);

// Bad data in the input file (253), with what a reader found wrong if given.
int bogus(const std::string& file, const std::string& why = "");

// Writes the result files, or the interval lines to standard output; a
// failure is said on standard error.
template <class BT>
bool writeResults(const Diagram<BT>& d, const Run& run);

// writeResults and the closing message: 0 or kOutputFailed.
template <class BT>
int finish(const Diagram<BT>& d, const Run& run);

// As finish, with NAME_1_cocycles.txt written after the result files.
template <class BT>
int finishWithCocycles(const Diagram<BT>& d, const FlagCocycles<BT>& cocycles, const Run& run);

// As finish, with the Betti table on the progress stream first (as the movie
// and experiment rows always printed it).
template <class BT>
int finishWithBetti(const Diagram<BT>& d, const Run& run);

// The explicit store's tail: the engine the letter names, persistence and
// the diagram of the complex as built. dropDim >= 0 leaves out the classes
// of that dimension that never die. Frees the store. `quiet`: no cell count
// and a store that is not lenient, as the ricci row always ran.
template <class BT>
Diagram<BT> explicitDiagram(std::unique_ptr<MComplex<int, BT>>& mc, EngineChoice choice, long dropDim,
                            std::ostream& progress, bool quiet = false);

// explicitDiagram with the representative cycles of the `most` most
// persistent finite intervals of each dimension, their cells as `names` has
// them (filled by the store's builder).
template <class BT>
Diagram<BT> explicitCycleDiagram(std::unique_ptr<MComplex<int, BT>>& mc, EngineChoice choice, long dropDim,
                                 std::ostream& progress, const StoreCellNames<Cell<int, BT>>& names,
                                 std::size_t most);

// The movie row's explicit tail: the window coreductions on the whole store,
// then persistence; the Betti rows and the interval files follow the cubes
// read (births, topDim), not the store the coreductions leave. Frees the store.
Diagram<int> coredMovieDiagram(std::unique_ptr<MComplex<int, int>>& mc, const std::vector<int>& births, long topDim);

// The barycentric row's own engine table, all passes with fraction 0.
void runBaryEngine(std::unique_ptr<MComplex<int, int>>& mc, const std::string& letter);

// The same, as a row's status.
template <class BT>
int explicitTail(std::unique_ptr<MComplex<int, BT>>& mc, const Run& run, long dropDim);

// Back to the start of the input, for a second reader.
bool rewind(std::istream& in);

// True, said on standard error, when the file `name` would be (by any path)
// the input file `input`.
bool isInputFile(const std::string& name, const std::string& input);

// A file a row writes beside its results (under its own fixed name), whole
// or not at all: refused when it would be the input file or when the name is
// held by something other than a regular file (a link, a folder, a pipe).
// False, said on standard error, when it cannot be written.
bool writeSideFile(const std::string& name, const std::string& text, const std::string& input);

// The usage lines of a wrong argument count.
void printUsage();

}  // namespace morsehom
