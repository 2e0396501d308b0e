#pragma once
// A cubical complex read frame by frame: every top cube carries its frame
// number as its birth. Cubes are loaded a window of births at a time; what
// later windows can no longer touch is coreduced before the next window comes.
//
// Window rule. The windows are 4r+1 .. 4r+4 for r = 0 .. R, R = F/3
// truncated (F distinct births), plus the window of that shape around every
// birth outside 1 .. 4(R+1), in ascending order. Between windows the toplex
// keeps only the cells born at the upper bound of the window just read, so
// two cubes that share a face (any face, down to a vertex) with births a <= b
// must lie in the same window, or b in the next window and a equal to the
// upper bound of its own. Before anything is built every pair of cubes that
// share a face is checked, and each pair that breaks the rule merges the
// windows from a's to b's into one. Anchors that are not whole numbers (where
// sharing a face cannot be found by stepping 1 from an anchor) give one
// window for all births. Either way every cube is loaded and no cell is built
// twice, so the complex is the one the whole file describes. The frame kept
// after the last window is coreduced before the reader returns.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "cubical/sparse_toplex.h"
#include "morse/engine.h"

namespace morsehom {

// Which births are loaded together.
class MovieWindowPlan {
 public:
  struct Window {
    int lo;
    int hi;
    bool operator==(const Window& o) const { return lo == o.lo && hi == o.hi; }
  };

  explicit MovieWindowPlan(const std::set<int>& births) {
    const long F = static_cast<long>(births.size());
    last = static_cast<long>(static_cast<double>(F) / 3.0);
    std::set<long> rs;
    for (long r = 0; r <= last; ++r) rs.insert(r);
    const long top = 4 * (last + 1);
    for (int b : births) {
      if (b >= 1 && b <= top) continue;
      rs.insert(floorDiv(static_cast<long>(b) - 1, 4));
      extended = true;
    }
    for (long r : rs) base.push_back(Window{clampInt(4 * r + 1), clampInt(4 * r + 4)});
    joins.assign(base.size(), 0);
  }

  // Cubes born at a and b share a face.
  void shareFace(int a, int b) {
    if (b < a) std::swap(a, b);
    const size_t i = windowOf(a), j = windowOf(b);
    if (i == j) return;
    if (j == i + 1 && a == base[i].hi) return;  // found again among the kept cells
    joins[i] += 1;
    joins[j] -= 1;
    merged = true;
  }

  void mergeAll() {
    if (base.size() < 2) return;
    joins[0] += 1;
    joins[base.size() - 1] -= 1;
    merged = true;
  }

  // False when windows were added or merged.
  bool plainWindows() const { return !extended && !merged; }

  std::vector<Window> windows() const {
    std::vector<Window> out;
    long open = 0;
    for (size_t i = 0; i < base.size(); ++i) {
      if (i > 0 && open > 0)
        out.back().hi = base[i].hi;
      else
        out.push_back(base[i]);
      open += joins[i];
    }
    return out;
  }

 private:
  std::vector<Window> base;
  std::vector<long> joins;  // running sum > 0 after i: window i joins window i + 1
  long last = 0;
  bool extended = false;
  bool merged = false;

  static long floorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

  static int clampInt(long v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
  }

  // Every birth lies in a window by construction.
  size_t windowOf(int b) const {
    size_t lo = 0, hi = base.size();
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (base[mid].lo <= b)
        lo = mid;
      else
        hi = mid;
    }
    return lo;
  }
};

namespace detail {

// Whole numbers whose neighbours at distance 1 are exact.
template <class PS>
bool onLattice(const PS& x) {
  if (std::is_floating_point<PS>::value) {
    const double v = static_cast<double>(x);
    return std::floor(v) == v && std::fabs(v) <= 4503599627370496.0;  // 2^52
  }
  return x > std::numeric_limits<PS>::lowest() + 1 && x < std::numeric_limits<PS>::max() - 1;
}

// Feeds every pair of cubes that share a face (their anchors differ by at most
// 1 on every axis) to the plan, each pair once.
template <class PS, class Records>
void findSharedFaces(const Records& cubes, long N, MovieWindowPlan& plan) {
  for (const auto& e : cubes)
    for (const PS& x : e.first->coords)
      if (!onLattice(x)) {
        plan.mergeAll();
        return;
      }
  // no cube, no offsets: a huge N without records must not size them
  if (N == 0 || cubes.empty()) return;
  std::vector<int> delta(static_cast<size_t>(N));
  Point<PS> probe;
  for (const auto& e : cubes) {
    std::fill(delta.begin(), delta.end(), -1);
    for (;;) {
      // next offset in {-1, 0, 1}^N
      size_t i = 0;
      while (i < delta.size() && delta[i] == 1) delta[i++] = -1;
      if (i == delta.size()) break;
      ++delta[i];
      // the first non-zero entry +1: the other half meets this pair from its partner
      size_t f = 0;
      while (f < delta.size() && delta[f] == 0) ++f;
      if (f == delta.size() || delta[f] != 1) continue;
      probe.coords = e.first->coords;
      for (size_t k = 0; k < delta.size(); ++k) probe.coords[k] += static_cast<PS>(delta[k]);
      auto it = cubes.find(&probe);
      if (it != cubes.end()) plan.shareFace(e.second, it->second);
    }
  }
}

// Coreduces frame b on its own. The frame kept for a next window still holds
// Morse boundaries that name cells of earlier frames; the last one must not
// be left so, or a later pass frees those cells before the boundaries land.
template <class C, class BT>
void coreduceFrame(MComplex<C, BT>& mc, const BT& b) {
  if (mc.frames.find(b) == mc.frames.end()) return;
  const BT other = b > std::numeric_limits<BT>::lowest() ? static_cast<BT>(b - 1) : static_cast<BT>(b + 1);
  mc.scanPos = 0;
  mc.CoredMorsify(b, true, other, false);
  mc.markUncritical_Cored(b);
}

}  // namespace detail

// What the result files of a movie depend on, read off its records as the
// movie reader reads them (the first record of an anchor keeps its birth):
// the distinct births of its cubes, and the top dimension.
struct MovieShape {
  std::vector<int> births;
  long topDim = 0;
};

template <class PS>
MovieShape movieShapeOf(std::istream& in) {
  MovieShape shape;
  long N = 0;
  if (!(in >> N) || N < 0) return shape;
  std::set<std::vector<PS>> anchors;
  std::set<int> births;
  std::vector<PS> p;
  while (in.good()) {
    p.clear();
    bool complete = true;
    for (long i = 0; i < N && complete; ++i) {
      PS x;
      if (in >> x)
        p.push_back(x);
      else
        complete = false;
    }
    int birth = 0;
    if (!complete || !(in >> birth)) break;
    if (birth == -1) continue;
    if (anchors.insert(p).second) births.insert(birth);
  }
  shape.births.assign(births.begin(), births.end());
  shape.topDim = births.empty() ? 0 : N;
  return shape;
}

template <class C, class PS, class BT>
MComplex<C, BT>* CToplex<C, PS, BT>::readMovie(std::istream& in) {
  long N = 0;
  CubeRecords cubes;
  const ReadResult r = readFileInfo(in, N, cubes);
  if (!r.second) return nullptr;
  requireCubeFits(N, r.first);
  std::cout << "\n Read " << r.first << " top dimensional cubes from file!";

  std::set<int> frameBirths;
  for (const auto& e : cubes) frameBirths.insert(e.second);
  MovieWindowPlan plan(frameBirths);
  detail::findSharedFaces<PS>(cubes, N, plan);
  const std::vector<MovieWindowPlan::Window> windows = plan.windows();
  if (!plan.plainWindows()) std::cout << "\n Windows adjusted to load every cube and keep shared faces together";

  // equal births keep the coordinate order
  std::multimap<int, PointHandle> byBirth;
  while (!cubes.empty()) {
    auto node = cubes.extract(cubes.begin());
    byBirth.emplace(node.mapped(), std::move(node.key()));
  }

  // ours until returned, so that a window refused for memory frees what came before
  std::unique_ptr<MComplex<C, BT>> mc(new MComplex<C, BT>());
  const long R = static_cast<long>(windows.size()) - 1;
  int prevHi = 0;
  for (long k = 0; k <= R; ++k) {
    const int lo = windows[k].lo, hi = windows[k].hi;
    std::cout << "\n Iteration Number: " << k << " of " << R;
    std::cout << "\n from " << lo << " to " << hi;
    // the cells of earlier windows are coreduced away: only what is kept counts
    this->plan.restart(static_cast<std::uint64_t>(mc->totalSize()), cellBytes(N));
    std::vector<PointHandle> anchors;
    std::vector<int> births;
    while (!byBirth.empty() && byBirth.begin()->first <= hi) {
      births.push_back(byBirth.begin()->first);
      anchors.push_back(std::move(byBirth.begin()->second));
      byBirth.erase(byBirth.begin());
    }
    buildTopCubeMap(N, std::move(anchors), &births);
    addCubeFaces();
    // the cells born at prevHi were kept from the last window and are in mc already
    writeCells(*mc, k > 0, static_cast<BT>(prevHi), false);
    std::cout << "\n------ Complex Size: " << mc->totalSize();
    removeAllBut(static_cast<BT>(hi));
    mc->MorseCoreduceExcept(static_cast<BT>(k > 0 ? prevHi : lo), static_cast<BT>(hi), false);
    if (k == R) detail::coreduceFrame(*mc, static_cast<BT>(hi));
    std::unique_ptr<MComplex<C, BT>> mc2(new MComplex<C, BT>());
    mc->moveOver_Sort(*mc2, false);
    mc->Destroy(false);
    mc = std::move(mc2);
    std::cout << "\n------ Reduced Size: " << mc->totalSize();
    prevHi = hi;
  }
  return mc.release();
}

template <class C, class PS, class BT>
void CToplex<C, PS, BT>::writeComplexExcept(MComplex<C, BT>& mc, const BT& skipBirth, bool release) {
  writeCells(mc, true, skipBirth, release);
}

template <class C, class PS, class BT>
void CToplex<C, PS, BT>::writeCells(MComplex<C, BT>& mc, bool skipping, const BT& skipBirth,
                                    bool release) {
  for (auto pos = cubeMap.begin(); pos != cubeMap.end(); ++pos) {
    for (auto& e : pos->second) {
      CellT* c = e.second;
      if (c == nullptr || (skipping && c->birth == skipBirth)) continue;
      mc.insertCell(c);
    }
    if (release) pos->second.clear();
  }
  if (release) cubeMap.clear();
  if (skipping)
    keepUnwrittenBornAt(skipBirth);
  else
    unwritten.clear();
}

// The anchors go; the cells stay with the complex they were handed to.
template <class C, class PS, class BT>
void CToplex<C, PS, BT>::removeAllBut(const BT& keepBirth) {
  for (auto& pos : cubeMap) {
    Table& t = pos.second;
    for (auto it = t.begin(); it != t.end();) {
      if (it->second == nullptr || it->second->birth != keepBirth)
        it = t.erase(it);
      else
        ++it;
    }
  }
}

}  // namespace morsehom
