#pragma once
// morsehom as a library: the persistence diagram of a grid of values, a point
// cloud, a distance matrix or a list of simplices, held in memory, and any
// input file of the command line. The same fast paths as the program, and
// the same intervals as its result files.
//
// Link with find_package(morsehom) and target_link_libraries(... morsehom::morsehom).
// Every function may be called from several threads at once; run() takes
// turns with other run() calls (it borrows the program's standard streams).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace morsehom {
namespace api {

// The library's version, as `morsehom --version` prints it.
const char* version();

// Element types of an array, as NumPy names them.
enum class DType { Bool, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64, Float32, Float64 };

// A borrowed contiguous array (nothing is copied; it must outlive the call).
// C order: last axis fastest; Fortran order: first axis fastest.
struct ArrayRef {
  const void* data = nullptr;
  DType dtype = DType::Float64;
  std::vector<std::int64_t> shape;
  bool fortranOrder = false;
};

// A distance matrix with only some entries (scipy.sparse's coordinate form):
// an entry not listed leaves its two points unjoined; an entry on the
// diagonal is that point's birth (default 0). Of an entry listed twice, or as
// both (i, j) and (j, i), the least counts.
struct SparseDistances {
  std::int64_t points = 0;
  std::vector<std::int64_t> rows, cols;
  std::vector<double> values;
};

// Simplices by vertex ids (any non-negative integers), simplex k holding
// vertices[starts[k] .. starts[k + 1]), with a birth each. Every face of a
// listed simplex is in the complex, born with the least birth of the listed
// simplices it lies in (as the simplicial input files are read).
struct SimplexList {
  std::vector<std::int64_t> vertices;
  std::vector<std::size_t> starts;  // count + 1 entries, starts[0] == 0
  std::vector<double> births;       // one per simplex
};

// The command line's options as one struct. Every field is taken by every
// function that can honour it; a field set where a function cannot is
// refused with InputError, never ignored.
struct Options {
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  // Rips: report H0 .. H(maxDim) (-1: 1), the complex built to maxDim + 1.
  // Simplices: the complex is built to maxDim + 1 (-1: all of it). Grids
  // (the command line's --dim): H0 .. H(maxDim) only (-1: all); the whole
  // grid is computed. Results hold every dimension of the complex as built,
  // up to maxDim, as the result files do.
  long maxDim = -1;
  // Rips: no edge longer than this. Grids: no cube born after this (a class
  // alive then never dies); with superlevel, no cube below it.
  double threshold = kNone;
  // Grids: a value per vertex, a cell born at the largest of its vertices
  // (default: a value per top cube, a face born at the least of its cofaces).
  bool vertices = false;
  // Grids: the filtration by decreasing values (a face born with the largest
  // of its top cubes; with vertices, a cell with the least of its vertices).
  // Births and deaths are the values themselves: a finite interval has
  // birth > death. The array is still read where it lies.
  bool superlevel = false;
  // Grids: per axis, in the array's axis order (shape[0] first), whether its
  // last cubes meet its first (the command line's --periodic); empty: none.
  // A wrapping grid takes the explicit store.
  std::vector<bool> periodic;
  bool periodicEvery = false;  // every axis wraps (--periodic alone)
  // Grids: the cell whose value is each birth and each death
  // (Result::locations); Rips and simplices: the simplices giving them
  // (Result::vertexLocations); --locations, over any field. Not with
  // periodic, as on the command line.
  bool locations = false;
  // Grids: a representative cycle of each finite interval, or with
  // mostPersistent > 0 of that many of the longest of each dimension
  // (--cycles [K]), in Result::cycles, over any modulus (the coefficients
  // in each Chain). Not with periodic, as on the command line. Simplices:
  // the same, each a chain of simplices by the caller's vertex ids. Rips: a
  // representative co-cycle of each H1 interval (--cocycles), over any
  // modulus, on the flag path.
  bool cycles = false;
  // Rips: a representative cycle of each finite interval, or of the
  // mostPersistent longest of each dimension (--cycles [K]), in
  // Result::ripsCycles; over any modulus, beside the co-cycles or not.
  bool ripsCycles = false;
  std::size_t mostPersistent = 0;
  // The coefficient field Z/p, p a prime below 2^16 (--modulus). Above 2 a
  // wrapped grid takes the explicit store, as the command line's engine a
  // does; the other paths compute over Z/p at about the cost of Z/2.
  int modulus = 2;
  // Worker threads of this call, 1 to 1024; 0: MORSEHOM_THREADS from the
  // environment, else the cores this process may use. Every count gives
  // the same answer. The count belongs to the call (its thread and the
  // workers it starts), so calls at once with other counts do not meet.
  int threads = 0;
  // Fill Result::betti (a row per birth of the complex: large for grids).
  bool betti = false;
  // Fill Result::births (with betti: always). A Rips call without them
  // keeps no births past the enclosing radius, and bettiFileText of its
  // result has no rows.
  bool births = true;
  // run(): the engine letter (a, e, r, c, s) and, for ricci, the edge-birth
  // file.
  std::string engine = "a";
  std::string edgeFile;
  // run(): the command line's --betti (every, changes, none) and --infinity
  // (inf, -1); empty: the input type's default. The result holds what the
  // files hold, a class that never dies with death +inf whatever its marker.
  std::string bettiRows;
  std::string infinity;
  // Progress lines, as the program prints them (null: none).
  std::ostream* progress = nullptr;
  // Set by another thread: the computation stops soon, throwing Interrupted.
  const std::atomic<bool>* interrupt = nullptr;
};

// One persistence interval; death is +inf for a class that never dies.
struct Interval {
  double birth;
  double death;
};

// A chain: `width` numbers name each cell (a simplex's vertices; a grid
// cell's coordinates in the doubled lattice, 2i for a vertex coordinate and
// 2i + 1 along an axis the cell spans, in the array's axis order),
// cells[width * i ..] with coefficients[i] in Z/p; the cycle of interval
// `interval` of its dimension.
struct Chain {
  std::size_t interval = 0;
  std::size_t width = 0;
  std::vector<std::int64_t> cells;
  std::vector<std::int64_t> coefficients;
};

struct Result {
  // Intervals per dimension, in the result files' order: finite ones by
  // death, then birth; then those that never die, by birth. One list per
  // dimension 0 .. topDim (empty ones included).
  std::vector<std::vector<Interval>> intervals;
  long topDim = -1;  // of the complex; -1 when empty
  // The persistent Betti numbers: for births[r] (every birth of the complex;
  // from run(), the rows its Betti file holds,
  // increasing), betti[r][k] classes of dimension k alive.
  std::vector<double> births;
  std::vector<std::vector<long>> betti;
  // A superlevel run: the values are shown as given, computed on their
  // negation, so births decrease down the Betti rows.
  bool superlevel = false;
  // With Options::locations (grids): per dimension, per interval i, the
  // coordinates of the cell giving its birth at locations[k][2 * axes * i ..]
  // then of the one giving its death (-1 for a class that never dies), in
  // the array's axis order (shape[0] first): the NAME_k_locations.txt files
  // of the command line on the same array saved with numpy.save.
  std::size_t locationAxes = 0;
  std::vector<std::vector<std::int64_t>> locations;
  // With Options::locations (Rips, simplices): per dimension k, per
  // interval, the k + 1 vertices (row numbers; for simplices the caller's
  // ids, increasing) of the simplex giving its birth, then the k + 2 of the
  // one giving its death (-1 for a class that never dies).
  std::vector<std::vector<std::vector<std::int64_t>>> vertexLocations;
  // With Options::cycles (grids): per dimension, the cycles found, by
  // increasing interval; the NAME_k_cycles.txt files of the command line.
  // Simplices: width k + 1, each simplex by the caller's ids, increasing
  // (its coefficient for that order), the simplices in increasing order.
  // Rips: cycles[1] holds a co-cycle per H1 interval, in order, its edges
  // (width 2, sorted) with coefficients in [1, p): NAME_1_cocycles.txt.
  std::vector<std::vector<Chain>> cycles;
  // With Options::ripsCycles: per dimension, the cycles found, by increasing
  // interval, width k + 1, each simplex's row numbers increasing and the
  // simplices increasing: NAME_k_cycles.txt of the command line.
  std::vector<std::vector<Chain>> ripsCycles;
};

// Bad input: the message says what and where, as the program's does.
class InputError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An input file that cannot be opened (run()).
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The complex needs more memory than this machine has (cells: 0 where unknown).
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::uint64_t cellsNeeded);
  const char* what() const noexcept override { return message_.c_str(); }
  std::uint64_t cells;

 private:
  std::string message_;
};

// Options::interrupt was set.
class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

// A grid of 1 to 4 axes, a value per top cube (or per vertex). NaN and +inf
// are absent cells; -inf is refused. The array is read where it lies.
Result cubical(const ArrayRef& values, const Options& options);

// Euclidean Vietoris-Rips complex of points: an (n, d) Float64 array.
Result rips(const ArrayRef& points, const Options& options);

// Vietoris-Rips complex of an n x n Float64 distance matrix: symmetric, 0 on
// the diagonal, no entry negative or NaN; +inf leaves two points unjoined.
Result ripsFromDistances(const ArrayRef& matrix, const Options& options);
Result ripsFromDistances(const SparseDistances& matrix, const Options& options);

// A simplicial complex from simplices and births, on the flat store.
Result simplicial(const SimplexList& simplices, const Options& options);
// The same, the lists taken over: freed once the complex is built from them.
Result simplicial(SimplexList&& simplices, const Options& options);

// Any input type of the command line on a file: what its result files hold.
Result run(const std::string& inputType, const std::string& path, const Options& options);

// The text of the result files: `dim`'s interval file and the Betti table,
// byte for byte as the program writes them for `inputType` by default (its
// never-dies marker and Betti rows; empty: the program's own types' form).
std::string intervalFileText(const Result& result, long dim, const std::string& inputType = std::string());
std::string bettiFileText(const Result& result, const std::string& inputType = std::string());

}  // namespace api
}  // namespace morsehom
