#pragma once
// The persistence of a grid's critical cells, from what it needs of them:
// their ranks per dimension, each critical edge's two critical vertices,
// each critical facet's two sides in the dual graph, and the Morse chains
// of the dimensions between. The whole grid fills the record in one go, the
// slab path window by window; either way the diagram is found here:
// union-find for H0 and on the dual graph for H(d-1) (component_pairs.h),
// and for the dimensions between a reduction with clearing (Chen and
// Kerber, "Persistent homology computation with a twist", 2011) of the Morse
// boundaries of only the cells those two left over: creating edges, killing
// facets.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/interrupt.h"
#include "persistence/clearing_reduction.h"
#include "persistence/component_pairs.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "persistence/interval_append.h"
#include "persistence/zp_clearing.h"

namespace morsehom {

struct CriticalCells {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  int axes = 0;
  // [k]: the birth ranks of the critical k-cells, in filtration order; a
  // cell is named by its place here.
  std::vector<std::vector<std::uint32_t>> rank;
  std::vector<std::uint32_t> edgeEnds;    // two critical vertices per critical edge
  // Two nodes per critical (d-1)-cell: a critical top cube, or the number of
  // those plus a component of the outside (outsideCount of them).
  std::vector<std::uint32_t> facetSides;
  std::uint32_t outsideCount = 1;
  // The highest dimension asked for: the work for those above is skipped
  // where nothing below needs it (H(d-1) by the dual graph, the reduction's
  // dimensions above upTo + 1). Unset: every dimension.
  int upTo = INT32_MAX;
  // While the reduction runs: per dimension, where each cell went in it
  // (kNone: left out), for a chainOf that finds chains ahead of the asking.
  const std::vector<std::vector<std::uint32_t>>* taken = nullptr;
  // Stored Morse chains, dimensions 2 .. d-1: cell i of dimension k has
  // chain[k][chainStart[k][i] .. chainStart[k][i + 1]), critical (k-1)-cells.
  std::vector<std::vector<std::uint32_t>> chainStart, chain;

  explicit CriticalCells(int d)
      : axes(d),
        rank(static_cast<std::size_t>(d) + 1),
        chainStart(static_cast<std::size_t>(d) + 1, std::vector<std::uint32_t>(1, 0)),
        chain(static_cast<std::size_t>(d) + 1) {}

  std::uint64_t count() const {
    std::uint64_t n = 0;
    for (const auto& r : rank) n += r.size();
    return n;
  }
  // The stored chain of critical k-cell i through `where` (see criticalPersistence).
  void appendStoredChain(int k, std::uint32_t i, const std::vector<std::uint32_t>& where,
                         std::vector<std::uint32_t>& out) const {
    const std::vector<std::uint32_t>& st = chainStart[static_cast<std::size_t>(k)];
    const std::vector<std::uint32_t>& ch = chain[static_cast<std::size_t>(k)];
    for (std::uint32_t e = st[i]; e < st[i + 1]; ++e)
      if (where[ch[e]] != kNone) out.push_back(where[ch[e]]);
  }
};

namespace critical_detail {

// The critical cells of dimensions 1 .. d-1 that the reduction takes, merged
// by rank (lower dimension first on a tie; each dimension is in filtration
// order already), and per dimension where each cell went (kNone: left out).
struct MiddleOrder {
  std::vector<std::uint8_t> dims;
  std::vector<std::uint32_t> at;  // its place among the critical cells of its dimension
  std::vector<std::vector<std::uint32_t>> where;
};

// Dimensions 1 .. top, top at most d-1 (facetKills is read only with d-1).
inline MiddleOrder middleOrder(const CriticalCells& cc, const std::vector<char>& edgeCreates,
                               const std::vector<char>& facetKills, int top) {
  const int d = cc.axes;
  const auto& rank = cc.rank;
  MiddleOrder m;
  m.where.resize(static_cast<std::size_t>(d));
  std::vector<std::uint32_t> next(static_cast<std::size_t>(d), 0);
  auto wanted = [&](int k, std::uint32_t i) { return !(k == 1 && !edgeCreates[i]) && !(k == d - 1 && !facetKills[i]); };
  auto skip = [&](int k) {
    while (next[k] < rank[k].size() && !wanted(k, next[k])) ++next[k];
  };
  std::size_t total = 0;
  for (int k = 1; k <= top; ++k) {
    m.where[k].assign(rank[k].size(), CriticalCells::kNone);
    for (std::uint32_t i = 0; i < rank[k].size(); ++i) total += wanted(k, i);
    skip(k);
  }
  m.dims.reserve(total);
  m.at.reserve(total);
  for (;;) {
    int best = 0;
    for (int k = 1; k <= top; ++k)
      if (next[k] < rank[k].size() && (best == 0 || rank[k][next[k]] < rank[best][next[best]])) best = k;
    if (best == 0) break;
    m.where[best][next[best]] = static_cast<std::uint32_t>(m.dims.size());
    m.dims.push_back(static_cast<std::uint8_t>(best));
    m.at.push_back(next[best]++);
    skip(best);
  }
  return m;
}

}  // namespace critical_detail

// out arrives with its births and top dimension set; births maps a rank to
// its value. chainOf(k, i, where, col) appends the Morse chain of critical
// k-cell i (2 <= k <= d-1) as the reduction names its cells: where[f] for
// each critical (k-1)-cell f of the chain (once each), none that is kNone
// (edges that kill a component, left out). The record's edge ends and facet
// sides are released once used. With out.located, slotOf(k, i) names the
// value slot that gives critical k-cell i its birth. With `sources`, what
// made each finite interval is kept there too (over Z/p with the
// residues of the reduced columns).
//
// field: Z2Field, or a PrimeField, for which chainOf appends ZpTerms. The
// rest holds over every field: H0's union-find by construction; H(d-1) on
// the dual graph because Alexander duality in R^d (the grid is never
// periodic here) holds over any field, so its pairs are exact over Z/p too,
// as the tests find against the Z/p reference; and leaving out the rows of
// the edges that kill a component, as clearing does, is field-free.
using CriticalSlot = std::function<std::uint64_t(int, std::uint32_t)>;

template <class BT, class ChainOf, class Field = Z2Field>
void criticalPersistence(CriticalCells& cc, const std::vector<BT>& births, ChainOf&& chainOf, Diagram<BT>& out,
                         std::ostream& progress, const CriticalSlot& slotOf = CriticalSlot(),
                         CycleSources* sources = nullptr, const Field& field = Field()) {
  const int d = cc.axes;
  const auto birth = [&](std::uint32_t r) { return births[r]; };
  const std::vector<std::uint32_t>& vertices = cc.rank[0];
  const std::vector<std::uint32_t>& edges = cc.rank[1];
  const bool located = out.located && slotOf;
  using Slot = std::function<std::uint64_t(std::uint32_t)>;
  const auto slotsOf = [&](int k) { return Slot([&slotOf, k](std::uint32_t i) { return slotOf(k, i); }); };
  const Slot vertexAt = slotsOf(0), edgeAt = slotsOf(1), facetAt = slotsOf(d - 1), topAt = slotsOf(d);
  const auto at = [&](int k, std::uint32_t i) { return located ? slotOf(k, i) : Diagram<BT>::kNoSlot; };

  std::vector<char> edgeCreates;
  RankedGraph<BT> lowGraph{births, vertices, edges, cc.edgeEnds};
  if (located) {
    lowGraph.nodeSlot = &vertexAt;
    lowGraph.edgeSlot = &edgeAt;
  }
  using PairSeen = std::function<void(std::uint32_t, std::uint32_t, std::size_t)>;
  const PairSeen lowPair = [&](std::uint32_t younger, std::uint32_t elder, std::size_t e) {
    const std::uint32_t i = static_cast<std::uint32_t>(e);
    sources->add({0, vertices[younger], edges[i], at(0, younger), at(1, i), younger, elder});
  };
  if (sources != nullptr) lowGraph.onPair = &lowPair;
  if (sources != nullptr && d >= 3) sources->edgeEnds = cc.edgeEnds;  // H1 cycles complete their columns with them
  // Below d-2 the facets are not in the reduction, nor the dual graph needed.
  const int top = cc.upTo < d - 2 ? cc.upTo + 1 : d - 1;
  const bool dual = d >= 2 && cc.upTo != 0 && top == d - 1;
  const std::vector<std::uint32_t>& facets = cc.rank[static_cast<std::size_t>(std::max(d - 1, 0))];
  const std::vector<std::uint32_t>& tops = cc.rank[static_cast<std::size_t>(d)];
  RankedGraph<BT> dualGraph{births, tops, facets, cc.facetSides, cc.outsideCount};
  if (located) {
    dualGraph.nodeSlot = &topAt;
    dualGraph.edgeSlot = &facetAt;
  }
  const PairSeen topPair = [&](std::uint32_t top, std::uint32_t, std::size_t f) {
    const std::uint32_t i = static_cast<std::uint32_t>(f);
    sources->add({static_cast<std::uint32_t>(d - 1), facets[i], tops[top], at(d - 1, i), at(d, top), top, i});
  };
  if (sources != nullptr) dualGraph.onPair = &topPair;
  std::vector<char> facetKills;
  // The two union-finds are independent: without cycles to record in their
  // order, the dual graph's runs on a thread of its own beside H0's.
  const bool together = dual && sources == nullptr && threadCount() > 1;
  std::vector<GraphEvent> lowEvents, dualEvents;
  {
    std::optional<WorkStage> stage;
    if (together) stage.emplace("union-find", edges.size() + facets.size(), "cells");
    std::exception_ptr lowFault, dualFault;
    std::thread dualPass;
    if (together)
      dualPass = std::thread([&, flag = detail::lentInterruptFlag] {
        const LentInterruptFlag lend(flag);  // a Ctrl-C stops it as well
        try {
          dualEvents = complementEvents(dualGraph, facetKills, false);
        } catch (...) {
          dualFault = std::current_exception();
        }
      });
    try {
      lowEvents = componentEvents(lowGraph, edgeCreates, !together);
    } catch (...) {
      lowFault = std::current_exception();
    }
    if (dualPass.joinable()) dualPass.join();
    if (lowFault) std::rethrow_exception(lowFault);
    if (dualFault) std::rethrow_exception(dualFault);
  }
  addComponentIntervals(lowGraph, lowEvents, out);
  std::vector<GraphEvent>().swap(lowEvents);
  if (sources != nullptr && d >= 3) sources->edgeCreates = edgeCreates;
  std::vector<std::uint32_t>().swap(cc.edgeEnds);  // what follows needs the room more
  progress << "\nH0 by union-find: " << vertices.size() << " critical vertices, " << edges.size() << " critical edges";
  if (d == 1) {
    for (std::size_t i = 0; i < edgeCreates.size(); ++i)
      if (edgeCreates[i]) out.addEssential(1, birth(edges[i]), at(1, static_cast<std::uint32_t>(i)));
    return;
  }
  if (cc.upTo == 0) return;
  if (dual) {
    if (!together) dualEvents = complementEvents(dualGraph, facetKills);
    addComplementIntervals(d - 1, dualGraph, dualEvents, out);
    std::vector<GraphEvent>().swap(dualEvents);
    std::vector<std::uint32_t>().swap(cc.facetSides);
    progress << "\nH" << d - 1 << " by union-find on the dual graph: " << tops.size() << " critical top cubes, "
             << facets.size() << " critical " << d - 1 << "-cells";
  }
  if (d < 3) return;

  const critical_detail::MiddleOrder m = critical_detail::middleOrder(cc, edgeCreates, facetKills, top);
  cc.taken = &m.where;
  const auto rankOf = [&](std::uint32_t j) { return cc.rank[m.dims[j]][m.at[j]]; };
  const auto boundaryOf = [&](std::uint32_t j, auto& col) {
    const int k = m.dims[j];
    if (k > 1) chainOf(k, m.at[j], m.where[static_cast<std::size_t>(k - 1)], col);  // no vertex is in it
  };
  const PersistencePairs<std::uint32_t> pp =
      pairsWithClearing<std::uint32_t>(m.dims, boundaryOf, field, sources != nullptr ? &sources->reduced : nullptr,
                                       sources != nullptr ? &sources->reducedCoefs : nullptr);
  cc.taken = nullptr;
  const auto middleAt = [&](std::uint32_t j) { return at(m.dims[j], m.at[j]); };
  if (sources != nullptr) {
    for (std::uint32_t& j : sources->reduced.second) j = m.at[j];  // to places among the cells of the dimension
    for (std::size_t p = 0; p < pp.pairs.size(); ++p) {
      const std::uint32_t lo = pp.pairs[p].first, hi = pp.pairs[p].second;
      sources->add({m.dims[lo], rankOf(lo), rankOf(hi), middleAt(lo), middleAt(hi), static_cast<std::uint32_t>(p), 0});
    }
  }
  appendIntervals(out, pp.pairs.size(), [&](std::size_t i) {
    const std::uint32_t lo = pp.pairs[i].first, hi = pp.pairs[i].second;
    return NewInterval<BT>{m.dims[lo], birth(rankOf(lo)), birth(rankOf(hi)), true, middleAt(lo), middleAt(hi)};
  });
  for (std::uint32_t e : pp.essential)
    if (m.dims[e] <= d - 2 && m.dims[e] < top) out.addEssential(m.dims[e], birth(rankOf(e)), middleAt(e));
  progress << "\nH1" << (d > 3 ? ".." + std::to_string(d - 2) : std::string()) << " by reduction with clearing: "
           << m.dims.size() << " critical cells";
}

}  // namespace morsehom
