/*
 * Holds the table that turns an input type's name into the function that reads it, together with
 * the options it accepts and the variant bits that let one function serve several names. The table
 * is built on the first call and then shared by every caller, so `findInputType` can hand out
 * pointers into it. `fastPathOverZp` takes one entry and decides from its option bits, then from
 * its row function, whether the fast path also covers odd moduli. A new type therefore needs an
 * entry in the table and, unless it takes cocycles, a look at the list in that second function.
 */
#include "app/input_types.h"

namespace morsehom {

const std::vector<InputType>& inputTypes() {
  // `kOptCocycles` does double duty: besides allowing --cocycles it makes `fastPathOverZp` answer
  // true, so giving the bit to a type also changes which path it takes above modulus 2.
  constexpr unsigned kRips = kOptDim | kOptThreshold | kOptLocations | kOptCocycles | kOptCycles,
                     kGrid = kOptVertices | kOptLocations | kOptCycles, kNone = 0;
  // the complexes whose locations are simplices, named by their vertices
  constexpr unsigned kSimplices = kOptLocations;
  // ... and those on the flat store, which also write cycles
  constexpr unsigned kFlat = kSimplices | kOptCycles;
  // the grids whose values can be cut or turned over before the grid path
  // the flag complexes of the Rips family (their fast path)
  constexpr unsigned kFlag = kSimplices | kOptCocycles | kOptCycles;
  // Added to a grid's own bits, not contained in `kGrid`: npy, image and cubtop take these four
  // options, while tiff or perseus refuse them. The cubtop entry spells out locations and cycles
  // instead of using `kGrid`, which keeps --vertices away from it.
  constexpr unsigned kLimits = kOptDim | kOptThreshold | kOptSuperlevel | kOptPeriodic;
  // Names must be lower case and unique, since the lookup compares them with the folded argument
  // and stops at the first match. Trailing fields left out are 0; raw writes its variant 0
  // explicitly to reach `required`. Options in `kOptEveryType` are not repeated here. Variant bits
  // separate names that share a function: simtop is `kFixedDim | kBirths`, and simtop_static drops
  // `kBirths`.
  static const std::vector<InputType> all = {
      {"points", "point cloud, one point a line (CSV, tabs or blanks; a header line is skipped); births are distances",
       kRips, runPoints},
      {"lower-distance", "lower triangle of a distance matrix, row i holding i distances; births are distances", kRips,
       runLowerDistance},
      {"distance", "full n x n distance matrix, no header; births are distances", kRips, runDistance},
      {"npy", "NumPy .npy array of 1 to 4 axes, a value per top cube (--vertices: per vertex); NaN, inf: absent", kGrid | kLimits,
       runNpy},
      {"image", "grayscale PNG (8 or 16 bits) or PGM, a value per pixel as for npy", kGrid | kLimits, runImage},
      {"sparse-distance", "weighted edges as lines \"i j d\"; births are distances", kRips, runSparseDistance},
      {"dipha-distance", "DIPHA binary distance matrix; births are distances", kRips, runDiphaDistance},
      {"binary-lower-distance", "lower triangle of a distance matrix as 32-bit floats; births are distances", kRips,
       runBinaryLowerDistance},
      {"dipha-image", "DIPHA binary image data, 1 to 4 axes, a value per top cube as for npy", kGrid, runDiphaImage},
      {"perseus", "Perseus dense cubical text, a value per top cube as for npy (-1 absent)", kGrid, runPerseus},
      {"tiff", "grayscale TIFF, 8-32 bit integers or floats; several pages are a volume; a value per pixel as for npy",
       kGrid, runTiff},
      {"off", "OFF mesh, a value per vertex (the last number of its line); the lower star of the faces", kFlat,
       runOff},
      {"raw", "bare values of --shape and --dtype (--byte-order), a value per top cube as for npy",
       kGrid | kOptShape | kOptDtype | kOptByteOrder, runRaw, 0, kOptShape | kOptDtype},
      {"cubtop", "dense cubical grid: axes, extents, an integer birth per top cube (-1 absent)", kLimits | kOptLocations | kOptCycles,
       runCubtop},
      {"scubtop", "sparse cubes: lattice dimension, then anchor coordinates and a birth per cube",
       kOptLocations | kOptCycles, runScubtop},
      {"cubmov", "cubical movie: as scubtop, a cube's birth its frame number", kOptLocations | kOptCycles, runMovie},
      {"simtop", "top simplices of one dimension, with births", kFlat, runSimplicial, kFixedDim | kBirths},
      {"simtop_static", "as simtop without births", kFlat, runSimplicial, kFixedDim},
      {"nmfsimtop", "top simplices of mixed dimension, with births", kFlat, runSimplicial, kBirths},
      {"nmfsimtop_static", "as nmfsimtop without births", kFlat, runSimplicial},
      {"nmfsimtop_capped", "as nmfsimtop with a cap dimension", kFlat, runSimplicial, kBirths | kCapped},
      {"nmfsimtop_static_capped", "as nmfsimtop_static with a cap dimension", kFlat, runSimplicial, kCapped},
      {"rips", "weighted points with radii and births; births are step numbers", kFlag, runRips},
      {"brips", "growing balls with their own radii; births are step numbers", kFlag, runGrowingBalls},
      {"brips_capped", "as brips with a maximum dimension", kFlag, runGrowingBalls, kCapped},
      {"brips2", "growing balls of a common radius", kFlag, runGrowingBalls, kCommonRadius | kCapped},
      {"brips_comrad", "as brips2", kFlag, runGrowingBalls, kCommonRadius | kCapped},
      {"brips_comrad_capped", "as brips2", kFlag, runGrowingBalls, kCommonRadius | kCapped},
      {"brips_capped_comrad", "as brips2", kFlag, runGrowingBalls, kCommonRadius | kCapped},
      {"brips_witness", "witness complex of growing balls", kFlag, runGrowingBalls, kCommonRadius | kCapped | kWitness},
      {"distmat", "distance matrix with scale, step and step count; births are step numbers", kFlag, runDistMatrix},
      {"corrmat", "correlation matrix, as distmat", kFlag, runDistMatrix, kCorrelation},
      {"timeser", "time series as a point cloud of windows; births are step numbers", kFlag, runTimeSeries},
      {"ricci", "labelled tetrahedra; the third argument names the edge-birth file", kFlat, runRicci},
      {"bary", "reads nmfsimtop_static, writes a matrix file named after the input", kNone, runBary},
      {"debug", "random edge-shuffle experiment on n vertices, n the third argument", kNone, runDebug},
  };
  return all;
}

// With the present table only debug gets false: the distance and ball types pass by their cocycle
// bit, the others by their row function.
bool fastPathOverZp(const InputType& t) {
  if ((t.options & kOptCocycles) != 0) return true;  // the flag path
  // Comparing functions instead of names covers a whole family at once, so `runSimplicial` stands
  // for all six simtop and nmfsimtop names. A row function absent from this list falls through to
  // false, which sends its types to the explicit store above modulus 2.
  for (RowFunction r : {runNpy, runImage, runDiphaImage, runPerseus, runTiff, runRaw, runCubtop, runScubtop, runMovie,
                        runSimplicial, runRicci, runOff, runBary})
    if (t.run == r) return true;
  return false;
}

}  // namespace morsehom
