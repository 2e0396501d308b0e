#pragma once
// Persistence pairs over Z/2 of cells given in their linear order, by
// reduction with clearing. The pairs of a fixed order are unique, and the
// reduction of the coboundary matrix finds the same ones as that of the
// boundary matrix, so this reduces coboundaries, which is much cheaper on
// flag and simplicial complexes: dimensions go up from 0, each column is
// reduced from the latest cell down, its pivot is its earliest coface, and a
// cell that is already the pivot of a column one dimension down is skipped
// (clearing: it destroys a class, so its own column reduces to zero).
// A column whose pivot no other column holds yet pairs at once and is kept
// as it stands, in the matrix; only the columns that took additions are
// copied, into one pool. The lowest dimension goes by union-find where it
// can (see pairsByUnionFind).
//
// Bytes, beside the matrix: sizeof(Index) and a bit per cell (owner, paired),
// 3 * sizeof(Index) more per cell during the union-find, 16 per pair,
// sizeof(Index) per entry of a column that took additions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/parallel.h"
#include "base/work_meter.h"
#include "persistence/boundaries_ahead.h"
#include "persistence/coboundary_matrix.h"
#include "persistence/union_find.h"

namespace morsehom {

template <class Index>
struct PersistencePairs {
  std::vector<std::pair<Index, Index>> pairs;  // (creator, destroyer) positions
  std::vector<Index> essential;                // creators that nothing destroys, in order
};

namespace detail {

// out = a + b over Z/2; both sorted, both start with the same pivot.
template <class Index>
void addColumns(const std::vector<Index>& a, const Index* b, const Index* be, std::vector<Index>& out) {
  out.resize(a.size() + static_cast<std::size_t>(be - b));
  auto x = a.begin() + 1, xe = a.end();
  ++b;
  Index* o = out.data();
  while (x != xe && b != be) {
    if (*x < *b) *o++ = *x++;
    else if (*b < *x) *o++ = *b++;
    else ++x, ++b;
  }
  o = std::copy(x, xe, o);
  o = std::copy(b, be, o);
  out.resize(static_cast<std::size_t>(o - out.data()));
}

// The pairs of the lowest grade g by union-find, when every cell one grade up
// has 0 or 2 faces of grade g (an edge and its two vertices): each
// such cell in position order either joins two components, and the younger
// root (the later of the two oldest cells) pairs with it, or it does not. These
// are the pairs the reduction finds, without column additions, which pile
// up on grids where the lowest grade is large. False when some cell has one
// face of grade g, or more than two: the reduction then does that grade.
template <class Index>
bool pairsByUnionFind(const CoboundaryMatrix<Index>& m, std::uint8_t g, std::vector<Index>& owner,
                      std::vector<std::pair<Index, Index>>& pairs) {
  constexpr Index none = std::numeric_limits<Index>::max();
  const std::size_t n = m.size();
  std::vector<Index> endA(n, none), endB(n, none);  // the faces of grade g, the earlier first
  for (std::size_t v = 0; v < n; ++v) {
    if (m.grades[v] != g) continue;
    for (const Index* e = m.begin(v); e != m.end(v); ++e) {
      if (endA[*e] == none) endA[*e] = static_cast<Index>(v);
      else if (endB[*e] == none) endB[*e] = static_cast<Index>(v);
      else return false;
    }
  }
  for (std::size_t e = 0; e < n; ++e)
    if (endA[e] != none && endB[e] == none) return false;
  BasicUnionFind<Index> uf(n);  // roots: the oldest cell of their component
  for (std::size_t e = 0; e < n; ++e) {
    if (endA[e] == none) continue;
    const Index a = uf.find(endA[e]), b = uf.find(endB[e]);
    if (a == b) continue;  // closes a cycle: no pair here
    const Index younger = std::max(a, b);
    uf.link(younger, std::min(a, b));
    owner[e] = static_cast<Index>(pairs.size());
    pairs.emplace_back(younger, static_cast<Index>(e));
  }
  return true;
}

}  // namespace detail

// Pairs of the cells of m, in the order they are found: grade by grade
// upwards, creators from the latest down (the lowest grade by union-find
// where it applies). Essential cells in position order.
template <class Index>
PersistencePairs<Index> pairsOfCoboundaries(const CoboundaryMatrix<Index>& m) {
  constexpr Index none = std::numeric_limits<Index>::max();
  constexpr std::size_t pooled = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);
  const std::size_t n = m.size();
  std::uint8_t top = 0, bottom = std::numeric_limits<std::uint8_t>::max();
  for (std::uint8_t g : m.grades) top = std::max(top, g), bottom = std::min(bottom, g);

  PersistencePairs<Index> out;
  std::vector<Index> owner(n, none);  // row -> the pair whose reduced column has it as pivot
  // Where each pair's reduced column lies: [from, to) of the matrix's rows,
  // or of the pool when from carries the `pooled` bit.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  std::vector<Index> pool, work, sum;
  std::size_t first = bottom;
  if (n > 0 && detail::pairsByUnionFind(m, bottom, owner, out.pairs)) {
    kept.resize(out.pairs.size());  // columns of the lowest grade are never added
    ++first;
  }
  for (std::size_t g = first; g <= top && n > 0; ++g) {
    for (std::size_t i = n; i-- > 0;) {
      interruptPoint();
      if (m.grades[i] != g || owner[i] != none) continue;  // other grade, or cleared
      const Index* b = m.begin(i);
      const Index* e = m.end(i);
      if (b == e) continue;
      if (owner[*b] == none) {  // pairs as it stands
        owner[*b] = static_cast<Index>(out.pairs.size());
        out.pairs.emplace_back(static_cast<Index>(i), *b);
        kept.emplace_back(m.start[i], m.start[i + 1]);
        continue;
      }
      work.assign(b, e);
      while (!work.empty()) {
        const Index k = owner[work.front()];
        if (k == none) break;
        const auto& o = kept[k];
        const Index* ob = (o.first & pooled) ? pool.data() + (o.first & ~pooled) : m.rows.data() + o.first;
        detail::addColumns(work, ob, ob + (o.second - (o.first & ~pooled)), sum);
        work.swap(sum);
      }
      if (work.empty()) continue;
      owner[work.front()] = static_cast<Index>(out.pairs.size());
      out.pairs.emplace_back(static_cast<Index>(i), work.front());
      kept.emplace_back(pool.size() | pooled, pool.size() + work.size());
      pool.insert(pool.end(), work.begin(), work.end());
    }
  }
  std::vector<bool> paired(n, false);
  for (const auto& p : out.pairs) paired[p.first] = paired[p.second] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (!paired[i]) out.essential.push_back(static_cast<Index>(i));
  return out;
}

// A boundary that the reduction may also make on the threads: make() gives
// a callable of its own for one task (boundaries costly to find, such as
// Morse boundaries by gradient paths, are then found in parallel, a batch
// at a time); called as it is, it answers on the calling thread.
template <class Make>
class BoundaryPerTask {
 public:
  using Task = decltype(std::declval<const Make&>()());
  explicit BoundaryPerTask(Make make) : make_(std::move(make)), serial_(make_()) {}
  Task make() const { return make_(); }
  template <class Index, class Out>
  void operator()(Index i, Out& out) {
    serial_(i, out);
  }

 private:
  Make make_;
  Task serial_;
};

template <class B>
struct IsBoundaryPerTask : std::false_type {};
template <class Make>
struct IsBoundaryPerTask<BoundaryPerTask<Make>> : std::true_type {};

// dims[i]: dimension of the cell at position i. boundaryOf(i, out) appends
// the positions of the faces of cell i with an odd coefficient, each once,
// in any order (out arrives empty). Boundaries are asked for lazily, as a
// boundary reduction from the top dimension down needs them: at most once
// per cell, never for a cell already cleared. That suits boundaries that are
// costly to find (Morse boundaries by gradient paths). Pairs come by the
// destroyer's dimension downwards, then by the destroyer's position.
//
// Bytes: 2 * sizeof(Index) and a bit per cell, and sizeof(Index) per entry
// of every reduced column that destroys a class.
// With `reduced`, pair p's reduced column (the destroyer's boundary, as
// reduced) is handed over as reduced->second[reduced->first[p] ..
// reduced->first[p + 1]), increasing positions.
template <class Index, class Boundary>
PersistencePairs<Index> reduceWithClearing(
    const std::vector<std::uint8_t>& dims, Boundary&& boundaryOf,
    std::pair<std::vector<std::size_t>, std::vector<Index>>* reduced = nullptr) {
  constexpr Index none = std::numeric_limits<Index>::max();
  const std::size_t n = dims.size();
  std::uint8_t top = 0;
  for (std::uint8_t d : dims) top = std::max(top, d);
  std::vector<std::vector<Index>> byDim(static_cast<std::size_t>(top) + 1);
  for (std::size_t i = 0; i < n; ++i) byDim[dims[i]].push_back(static_cast<Index>(i));

  std::vector<Index> ownerOfLow(n, none);  // column whose youngest face is i
  std::vector<Index> slotOf(n, none);      // which kept column is column i's reduced form
  // kept reduced columns, end to end: column k is pool[from[k], from[k + 1])
  std::vector<Index> pool;
  std::vector<std::size_t> from(1, 0);
  std::vector<bool> isLow(n, false);
  std::vector<Index> col, sum;

  PersistencePairs<Index> out;
  const WorkStage stage("reduction", n, "columns");
  std::size_t seen = 0;
  // On the threads, the columns go by batches: each column of a batch is
  // first reduced in parallel by the columns kept before the batch, which
  // none of the batch can change, then on in order as the serial reduction
  // goes. A column meets the same additions in the same order either way
  // (a pivot, once held, is held by one column for good), so the pairs and
  // the kept columns are the serial ones.
  const bool batched = threadCount() > 1;
  const std::size_t batch = batched ? cappedGrain(std::size_t(1) << 14) : 1;
  std::vector<std::vector<Index>> ahead, next;
  constexpr bool perTask = IsBoundaryPerTask<std::decay_t<Boundary>>::value;
  BoundariesAhead<Index, std::decay_t<Boundary>> nextBoundaries;
  const auto addKept = [&](std::vector<Index>& c, std::vector<Index>& scratch, std::size_t k) {
    scratch.clear();
    std::set_symmetric_difference(c.begin(), c.end(), pool.begin() + static_cast<std::ptrdiff_t>(from[k]),
                                  pool.begin() + static_cast<std::ptrdiff_t>(from[k + 1]), std::back_inserter(scratch));
    c.swap(scratch);
  };
  for (std::size_t d = top; d >= 1; --d) {
    const std::vector<Index>& cells = byDim[d];
    bool made = false;  // the batch's boundaries made while the batch before was reduced
    for (std::size_t b0 = 0; b0 < cells.size(); b0 += batch) {
      const std::size_t b1 = std::min(cells.size(), b0 + batch);
      if (made) {
        parallelRanges(b1 - b0, 64, [&](std::size_t from0, std::size_t to0) {
          std::vector<Index> scratch;
          for (std::size_t s = from0; s < to0; ++s) {
            std::vector<Index>& c = ahead[s];
            Index owner;
            while (!c.empty() && (owner = ownerOfLow[c.back()]) != none) addKept(c, scratch, slotOf[owner]);
          }
        });
      } else if (batched) {
        // The batch's clearing is known: every column one dimension up is done.
        ahead.resize(b1 - b0);
        if constexpr (!perTask) {
          for (std::size_t s = b0; s < b1; ++s) {
            std::vector<Index>& c = ahead[s - b0];
            c.clear();
            if (isLow[cells[s]]) continue;
            boundaryOf(cells[s], c);
          }
        }
        parallelRanges(b1 - b0, 64, [&](std::size_t from0, std::size_t to0) {
          std::vector<Index> scratch;
          [[maybe_unused]] auto task = [&] {
            if constexpr (perTask) return boundaryOf.make();
            else return 0;
          }();
          for (std::size_t s = from0; s < to0; ++s) {
            std::vector<Index>& c = ahead[s];
            if constexpr (perTask) {
              c.clear();
              if (isLow[cells[b0 + s]]) continue;
              task(cells[b0 + s], c);
            }
            std::sort(c.begin(), c.end());
            Index owner;
            while (!c.empty() && (owner = ownerOfLow[c.back()]) != none) addKept(c, scratch, slotOf[owner]);
          }
        });
      }
      // The next batch of this dimension (its clearing known as well) made
      // on the other threads while this one is reduced in order.
      made = false;
      if constexpr (perTask) {
        if (batched && b1 < cells.size()) {
          const std::size_t b2 = std::min(cells.size(), b1 + batch);
          std::vector<std::uint8_t> skip(b2 - b1);
          for (std::size_t s = b1; s < b2; ++s) skip[s - b1] = isLow[cells[s]];
          nextBoundaries.start(boundaryOf, cells.data() + b1, std::move(skip), next, threadCount() - 1);
          made = true;
        }
      }
      for (std::size_t s = b0; s < b1; ++s) {
        const Index j = cells[s];
        interruptPoint();
        countWorkAt(seen++);
        if (isLow[j]) continue;  // cleared: its column reduces to zero
        if (batched) {
          col.swap(ahead[s - b0]);
        } else {
          col.clear();
          boundaryOf(j, col);
          std::sort(col.begin(), col.end());
        }
        while (!col.empty()) {
          const Index owner = ownerOfLow[col.back()];
          if (owner == none) break;
          addKept(col, sum, slotOf[owner]);
        }
        if (col.empty()) continue;
        const Index low = col.back();
        ownerOfLow[low] = j;
        isLow[low] = true;
        slotOf[j] = static_cast<Index>(from.size() - 1);
        pool.insert(pool.end(), col.begin(), col.end());
        from.push_back(pool.size());
        out.pairs.emplace_back(low, j);
      }
      if constexpr (perTask) {
        if (made) {
          nextBoundaries.finish();
          ahead.swap(next);
        }
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!isLow[i] && slotOf[i] == none) out.essential.push_back(static_cast<Index>(i));
  if (reduced != nullptr) {
    reduced->first.swap(from);
    reduced->second.swap(pool);
  }
  return out;
}

// Both index widths, compiled once (persistence/reductions.cpp).
extern template PersistencePairs<std::uint32_t> pairsOfCoboundaries<std::uint32_t>(
    const CoboundaryMatrix<std::uint32_t>&);
extern template PersistencePairs<std::uint64_t> pairsOfCoboundaries<std::uint64_t>(
    const CoboundaryMatrix<std::uint64_t>&);

}  // namespace morsehom
