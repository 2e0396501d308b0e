#pragma once
// Representative cycles on an explicit store, whatever engine letter ran.
// The engine's passes each pair cells of the complex they find (a discrete
// gradient) and leave the critical ones with their Morse boundaries; the
// trail keeps each pass's complex (cells, boundaries) and its pairs. Once
// persistence is known, the reduced column of an interval's destroyer is a
// cycle of the final store's cells; each pass's complex then lifts it into
// the one before: every face of the chain paired upwards takes its pair in,
// in a topological order of the gradient paths, until no such face is left
// (the chain map of the gradient, which keeps the classes and the births),
// down to the store as built, whose cells are named as the input names them.
//
// Costs nothing unless cycles are asked for; then per pass about 60 bytes a
// cell and 8 a boundary term, the names (about 50 bytes a cell), and the
// final store's reduction with its columns kept: about 180 bytes a cell of
// the store as built in all on a grid.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/modulus.h"
#include "core/pair_trail.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "persistence/store_cell_names.h"
#include "persistence/store_diagram.h"

namespace morsehom {

template <class C, class BT>
class StoreTrail : public PairTrail<C, BT> {
 public:
  using CellT = Cell<C, BT>;
  using Term = std::pair<std::uint32_t, std::uint32_t>;  // (cell, residue in [1, p))
  static constexpr std::uint32_t kNone = UINT32_MAX;

  StoreTrail(const StoreCellNames<CellT>& cellNames, std::uint32_t p) : names(cellNames), field{p} {}

  void passBegins(const Complex<C, BT>& store) override {
    if (!levels.empty() && !pairedSince) return;  // the same complex as the last pass's
    pairedSince = false;
    levels.emplace_back();
    Level& lv = levels.back();
    std::unordered_map<const CellT*, std::uint32_t> ids;
    std::vector<const CellT*> cells;
    for (const auto& f : store.frames)
      for (const auto& l : f.second)
        for (const CellT* c : l.second)
          if (c != nullptr && c->inComplex) {
            ids.emplace(c, static_cast<std::uint32_t>(cells.size()));
            cells.push_back(c);
          }
    if (cells.size() >= kNone) throw std::length_error("too many cells for the cycles of the explicit store");
    lv.dim.resize(cells.size());
    lv.below.resize(cells.size());
    lv.partner.assign(cells.size(), kNone);
    lv.bdFirst.push_back(0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const CellT* c = cells[i];
      lv.dim[i] = static_cast<std::uint32_t>(c->getDim());
      if (levels.size() == 1) {
        auto n = names.first.find(c);
        if (n == names.first.end()) throw std::logic_error("a cell of the store has no name in its input");
        lv.below[i] = static_cast<std::uint32_t>(i);
        nameAt.push_back(n->second);
      } else {
        auto b = idOf.find(c);
        if (b == idOf.end()) throw std::logic_error("a pass found a cell the one before did not leave");
        lv.below[i] = b->second;
      }
      for (const auto& t : c->getBD().links) {
        const std::uint32_t v = field.of(static_cast<long long>(t.second));
        auto face = ids.find(t.first);
        if (v == 0 || face == ids.end()) continue;
        lv.bdFace.push_back(face->second);
        lv.bdCoef.push_back(v);
      }
      lv.bdFirst.push_back(lv.bdFace.size());
    }
    idOf.swap(ids);
  }

  void paired(const CellT* a, const CellT* b) override {
    Level& lv = levels.back();
    const std::uint32_t x = idOf.at(a), y = idOf.at(b);
    lv.partner[x] = y;
    lv.partner[y] = x;
    pairedSince = true;
  }

  // A chain of the final store's cells (by the store's own cells) as a
  // chain of the store as built: its cells' name words, then residues.
  std::vector<Term> lift(const std::vector<std::pair<const CellT*, std::uint32_t>>& chain) const {
    std::vector<Term> z;
    for (const auto& t : chain) z.push_back({idOf.at(t.first), t.second});
    for (std::size_t l = levels.size(); l-- > 0;) {
      z = liftIn(levels[l], z);
      for (Term& t : z) t.first = levels[l].below[t.first];
    }
    return z;
  }

  std::uint64_t nameOf(std::uint32_t cell) const { return nameAt[cell]; }
  const PrimeField& prime() const { return field; }

 private:
  struct Level {
    std::vector<std::uint32_t> dim, below, partner;
    std::vector<std::size_t> bdFirst;
    std::vector<std::uint32_t> bdFace, bdCoef;
  };

  // z + the pairs of the faces paired upwards, so that no such face is left
  // in the boundary.
  std::vector<Term> liftIn(const Level& lv, const std::vector<Term>& z) const {
    const auto pairedUp = [&lv](std::uint32_t f) {
      const std::uint32_t t = lv.partner[f];
      return t != kNone && lv.dim[t] > lv.dim[f];
    };
    // The faces reached, in reverse postorder of the gradient paths: every
    // path into a face is taken before the face.
    std::unordered_map<std::uint32_t, char> state;  // 1 on the path, 2 done
    std::vector<std::uint32_t> post;
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;
    const auto visit = [&](std::uint32_t root) {
      if (state.count(root) != 0) return;
      state[root] = 1;
      stack.push_back({root, lv.bdFirst[lv.partner[root]]});
      while (!stack.empty()) {
        auto& top = stack.back();
        const std::uint32_t tau = lv.partner[top.first];
        if (top.second == lv.bdFirst[tau + 1]) {
          state[top.first] = 2;
          post.push_back(top.first);
          stack.pop_back();
          continue;
        }
        const std::uint32_t g = lv.bdFace[top.second++];
        if (g == top.first || !pairedUp(g)) continue;
        auto s = state.find(g);
        if (s != state.end()) {
          if (s->second == 1) throw std::logic_error("a gradient path of the explicit store closes on itself");
          continue;
        }
        state[g] = 1;
        stack.push_back({g, lv.bdFirst[lv.partner[g]]});
      }
    };
    std::unordered_map<std::uint32_t, std::uint32_t> bd, x;
    for (const Term& t : z) {
      x[t.first] = t.second;
      for (std::size_t e = lv.bdFirst[t.first]; e < lv.bdFirst[t.first + 1]; ++e) {
        const std::uint32_t f = lv.bdFace[e];
        if (!pairedUp(f)) continue;
        visit(f);
        bd[f] = (bd[f] + field.mul(t.second, lv.bdCoef[e])) % field.p;
      }
    }
    for (std::size_t i = post.size(); i-- > 0;) {
      const std::uint32_t sigma = post[i];
      const std::uint32_t a = bd[sigma];
      if (a == 0) continue;
      const std::uint32_t tau = lv.partner[sigma];
      std::uint32_t k = 0;
      for (std::size_t e = lv.bdFirst[tau]; e < lv.bdFirst[tau + 1]; ++e)
        if (lv.bdFace[e] == sigma) k = lv.bdCoef[e];
      if (k == 0) throw std::logic_error("a pair of the explicit store is not a face and its coface");
      const std::uint32_t lambda = field.neg(field.mul(a, field.inverse(k)));
      x[tau] = (x[tau] + lambda) % field.p;
      for (std::size_t e = lv.bdFirst[tau]; e < lv.bdFirst[tau + 1]; ++e) {
        const std::uint32_t g = lv.bdFace[e];
        if (pairedUp(g)) bd[g] = (bd[g] + field.mul(lambda, lv.bdCoef[e])) % field.p;
      }
    }
    std::vector<Term> out;
    for (const auto& t : x)
      if (t.second != 0) out.push_back(t);
    std::sort(out.begin(), out.end());
    return out;
  }

  const StoreCellNames<CellT>& names;
  PrimeField field;
  std::vector<Level> levels;
  std::vector<std::uint64_t> nameAt;                      // level 0's cells: where their words start
  std::unordered_map<const CellT*, std::uint32_t> idOf;  // the last level's cells
  bool pairedSince = false;
};

namespace detail {

// The persistence pairs of the store's linear order (as the diagram's) by
// the homology reduction, with clearing from the top dimension down; the
// reduced column of each destroyer kept, by positions of the order.
template <class C, class BT>
struct StoreReduction {
  using CellT = Cell<C, BT>;
  std::vector<const CellT*> sources;
  std::vector<std::uint32_t> pivotColumn;  // row -> its destroyer (UINT32_MAX: none)
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> reduced;  // destroyer -> column

  StoreReduction(const Complex<C, BT>& store, const PrimeField& field) {
    PComplex<C, BT> pc;
    typename PComplex<C, BT>::LinearOrder order = pc.linearOrder(store, false);
    sources = order.sources;
    const std::size_t n = sources.size();
    pivotColumn.assign(n, UINT32_MAX);
    long top = 0;
    for (const CellT* c : sources) top = std::max(top, c->getDim());
    std::vector<char> cleared(n, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> col, sum;
    for (long d = top; d >= 1; --d) {
      for (std::size_t j = 0; j < n; ++j) {
        if (sources[j]->getDim() != d || cleared[j]) continue;
        col.clear();
        for (const auto& t : sources[j]->getBD().links) {
          const std::uint32_t v = field.of(static_cast<long long>(t.second));
          const long f = order.index.find(t.first);
          if (v != 0 && f >= 0) col.push_back({static_cast<std::uint32_t>(f), v});
        }
        std::sort(col.begin(), col.end());
        while (!col.empty()) {
          const std::uint32_t low = col.back().first;
          const std::uint32_t by = pivotColumn[low];
          if (by == UINT32_MAX) break;
          const auto& other = reduced.at(by);
          const std::uint32_t k = field.mul(col.back().second, field.inverse(other.back().second));
          sum.clear();
          std::size_t a = 0, b = 0;
          while (a < col.size() || b < other.size()) {
            if (b == other.size() || (a < col.size() && col[a].first < other[b].first)) {
              sum.push_back(col[a++]);
            } else if (a == col.size() || other[b].first < col[a].first) {
              sum.push_back({other[b].first, field.neg(field.mul(k, other[b].second))});
              ++b;
            } else {
              const std::uint32_t v = field.subMul(col[a].second, k, other[b].second);
              if (v != 0) sum.push_back({col[a].first, v});
              ++a, ++b;
            }
          }
          col.swap(sum);
        }
        if (col.empty()) continue;
        pivotColumn[col.back().first] = static_cast<std::uint32_t>(j);
        cleared[col.back().first] = 1;
        reduced.emplace(static_cast<std::uint32_t>(j), col);
      }
    }
  }
};

}  // namespace detail

// The diagram of a store after its engine ran (as storeDiagram), with the
// cycles of the `most` most persistent finite intervals of each dimension
// lifted along the trail to the cells as built; frees the store.
template <class C, class BT, template <class, class> class Store>
Diagram<BT> storeCycleDiagram(std::unique_ptr<Store<C, BT>>& store, const BuiltShape<BT>& shape, long dropDim,
                              const StoreTrail<C, BT>& trail, const StoreCellNames<Cell<C, BT>>& names,
                              std::size_t most) {
  Diagram<BT> d;
  {
    PComplex<C, BT> pc;
    pc.dropNeverDyingInDim = dropDim;
    pc.modulus = coefficientModulus();
    pc.COMPUTE_INTERVALS(*store, false, false);
    d = diagramOf(pc, shape);
  }
  const PrimeField& field = trail.prime();
  const detail::StoreReduction<C, BT> red(*store, field);
  // The destroyers of each (dimension, birth, death), in order: equal lines
  // are one to the file, so each takes the next.
  std::map<std::tuple<long, BT, BT>, std::vector<std::uint32_t>> byLine;
  for (std::size_t i = 0; i < red.pivotColumn.size(); ++i) {
    const std::uint32_t j = red.pivotColumn[i];
    if (j == UINT32_MAX || !(red.sources[i]->birth < red.sources[j]->birth)) continue;
    byLine[std::make_tuple(red.sources[i]->getDim(), red.sources[i]->birth, red.sources[j]->birth)].push_back(j);
  }
  d.withCycles = true;
  d.cycleAxes = names.axes;
  d.cycleModulus = field.p;
  d.cycles.assign(d.intervals.size(), {});
  std::vector<std::pair<const Cell<C, BT>*, std::uint32_t>> chain;
  std::vector<std::vector<std::uint64_t>> cells;
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    for (const std::size_t i : mostPersistent(d.intervals[k], most)) {
      const auto& iv = d.intervals[k][i];
      auto line = byLine.find(std::make_tuple(static_cast<long>(k), iv.birth, iv.death));
      if (line == byLine.end() || line->second.empty())
        throw std::logic_error("an interval of the explicit store has no destroyer");
      const std::uint32_t j = line->second.back();
      line->second.pop_back();
      chain.clear();
      for (const auto& t : red.reduced.at(j)) chain.push_back({red.sources[t.first], t.second});
      const std::size_t n = names.axes == 0 ? k + 1 : static_cast<std::size_t>(names.axes);
      cells.clear();
      for (const auto& t : trail.lift(chain)) {
        const std::uint64_t* w = names.words.data() + trail.nameOf(t.first);
        cells.emplace_back(w, w + n);
        cells.back().push_back(t.second);
      }
      std::sort(cells.begin(), cells.end());
      typename Diagram<BT>::Cycle c;
      c.interval = i;
      for (const auto& x : cells) {
        c.cells.insert(c.cells.end(), x.begin(), x.end() - 1);
        if (field.p != 2) c.coefs.push_back(static_cast<std::uint32_t>(x.back()));
      }
      d.cycles[k].push_back(std::move(c));
    }
  }
  store.reset();
  return d;
}

}  // namespace morsehom
