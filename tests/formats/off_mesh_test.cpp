// The OFF reader on random meshes against the reference reduction of the
// lower star of their faces, built here from the faces' vertex sets; the
// flat store's path and every engine letter on its explicit store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "simplicial/flat_store.h"
#include "app/format_paths.h"
#include "app/run.h"
#include "formats/off_mesh.h"
#include "formats/reference_complexes.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/owned_gradient.h"

using namespace morsehom;

namespace {

// Every face of every listed face, born at the largest value of its vertices.
std::vector<reftest::Column<double>> lowerStarColumns(const std::vector<double>& value,
                                                      const std::vector<std::vector<int>>& faces) {
  // The key is the sorted vertex set, so a cell shared by several faces is one entry, and a vertex
  // that no face uses still has its own cell.
  std::map<std::vector<int>, double> birth;
  for (int v = 0; v < static_cast<int>(value.size()); ++v) birth[{v}] = value[v];
  // Masks 1 to 2^k - 1 run through the nonempty subsets of a face's k vertices: mask 5 of {4, 1,
  // 6} picks 4 and 6. A subset met again gets the same birth, since that depends on its vertices
  // alone.
  for (const auto& f : faces)
    for (int mask = 1; mask < (1 << f.size()); ++mask) {
      std::vector<int> s;
      double b = -HUGE_VAL;
      for (size_t i = 0; i < f.size(); ++i)
        if (mask >> i & 1) {
          s.push_back(f[i]);
          b = std::max(b, value[f[i]]);
        }
      // Without the sort, {6, 4} and {4, 6} from two faces would count as different cells.
      std::sort(s.begin(), s.end());
      birth[s] = b;
    }
  std::vector<std::pair<std::vector<int>, double>> cells(birth.begin(), birth.end());
  // A cell is never born before its faces, and at equal births the smaller set goes first, so
  // every face has its column index before a larger cell looks it up with at().
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first.size() < b.first.size();
  });
  std::map<std::vector<int>, long> index;
  std::vector<reftest::Column<double>> cols;
  for (const auto& c : cells) {
    reftest::Column<double> col{c.second, static_cast<long>(c.first.size()) - 1, {}};
    if (c.first.size() > 1)
      for (size_t i = 0; i < c.first.size(); ++i) {
        std::vector<int> f = c.first;
        f.erase(f.begin() + static_cast<long>(i));
        col.faces.push_back(index.at(f));
      }
    std::sort(col.faces.begin(), col.faces.end());
    index[c.first] = static_cast<long>(cols.size());
    cols.push_back(col);
  }
  return cols;
}

}  // namespace

TEST(OffReader, RandomMeshesAgreeWithTheReference) {
  std::mt19937 rng(29);
  for (int round = 0; round < 30; ++round) {
    const int nv = 3 + round % 6;
    std::uniform_int_distribution<int> pickValue(0, round % 2 == 0 ? 3 : 100);  // ties now and then
    std::vector<double> value;
    // The bare "OFF" gets its line end below, together with the counts.
    std::string text = round % 3 == 0 ? "# a comment first\nOFF\n" : "OFF";
    std::vector<std::vector<int>> faces;
    const int nf = 1 + static_cast<int>(rng() % 6);
    text += (round % 3 == 0 ? "" : "\n") + std::to_string(nv) + " " + std::to_string(nf) + " 0\n";
    // Plain rows have three numbers, as in "0.5 2 0.75"; the others have a fourth, "0.5 2 7 0.75",
    // and there the last one is the value.
    const bool plain = round % 4 == 3;  // x y z: the height is the value
    for (int v = 0; v < nv; ++v) {
      value.push_back(pickValue(rng) / 4.0);
      text += "0.5 " + std::to_string(v) + (plain ? " " : " 7 ") + fmttest::shortest(value.back()) + "\n";
    }
    for (int f = 0; f < nf; ++f) {
      std::vector<int> all(nv);
      for (int v = 0; v < nv; ++v) all[v] = v;
      std::shuffle(all.begin(), all.end(), rng);
      const int k = 1 + static_cast<int>(rng() % std::min(nv, 4));
      // A prefix of a permutation, so the vertices of a face are distinct. Four of them stand for
      // a full tetrahedron with its 15 cells, not for a quadrilateral.
      faces.emplace_back(all.begin(), all.begin() + k);
      text += std::to_string(k);
      for (int v : faces.back()) text += " " + std::to_string(v);
      text += (f % 2 ? " 255 0 0" : "") + std::string(" # face\n");  // a colour, a comment
    }
    std::istringstream in(text);
    const FlatSimplices<double> s = readOffMesh(in);
    // The reference comes from the numbers in memory, not from the text, so a parsing error shows
    // as a difference in intervals.
    reftest::Persistence<double> want = reftest::reduce(lowerStarColumns(value, faces));
    reftest::QuietCout quiet;
    std::ostringstream progress;
    OwnedGradient g = ownedGradient(s);
    const Diagram<double> fast = flatDiagram(s, g);
    EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(fast), want.intervals)) << text;
    for (EngineChoice c : {EngineChoice::Alternate, EngineChoice::Skip, EngineChoice::Reduce, EngineChoice::Coreduce}) {
      // Each engine letter gets a fresh store filled from the same flat one, so no run sees what
      // an earlier one left behind.
      auto mc = std::make_unique<MComplex<int, double>>();
      buildStoreFromFlat(s, *mc);
      const Diagram<double> d = explicitDiagram(mc, c, -1, progress);
      EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), want.intervals)) << text << " engine " << int(c);
      EXPECT_TRUE(reftest::sameFiles(d, fast)) << text << " engine " << int(c) << " vs default";
    }
  }
}
