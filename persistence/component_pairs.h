#pragma once
// The two ends of a Morse complex settled by union-find alone: components
// (H0) as edges join them, and the top dimension through components of the
// complement, visited in reverse (the dual graph: by Alexander duality the
// classes of dimension d-1 are the components of the complement, born when
// a facet separates them and dying when a top cell fills one; Kaji, Sudo and
// Ahara, 2020, compute cubical H(d-1) so). Shared by the grid paths, which
// know their edges' ends and their facets' sides without boundaries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/work_meter.h"
#include "persistence/diagram.h"
#include "persistence/interval_append.h"
#include "persistence/union_find.h"

namespace morsehom {

// A graph whose nodes and edges are cells in filtration order, each born
// with the value of its rank. Nodes past nodeRank (`unborn` of them) are in
// the graph from the start and never die: the outside of the complex.
template <class BT>
struct RankedGraph {
  const std::vector<BT>& births;               // the value of each rank
  const std::vector<std::uint32_t>& nodeRank;  // per node
  const std::vector<std::uint32_t>& edgeRank;  // per edge
  const std::vector<std::uint32_t>& ends;      // two nodes per edge
  std::size_t unborn = 0;
  // For locations: the value slot giving a node's (an edge's) birth.
  const std::function<std::uint64_t(std::uint32_t)>* nodeSlot = nullptr;
  const std::function<std::uint64_t(std::uint32_t)>* edgeSlot = nullptr;
  // For representative cycles: told of each finite pair as (the node of the
  // class that ends, the other root, the edge).
  const std::function<void(std::uint32_t, std::uint32_t, std::size_t)>* onPair = nullptr;
  std::uint64_t nodeAt(std::uint32_t v) const { return nodeSlot ? (*nodeSlot)(v) : UINT64_MAX; }
  std::uint64_t edgeAt(std::size_t i) const {
    return edgeSlot ? (*edgeSlot)(static_cast<std::uint32_t>(i)) : UINT64_MAX;
  }

  BT nodeBirth(std::uint32_t v) const { return births[nodeRank[v]]; }
  BT edgeBirth(std::size_t i) const { return births[edgeRank[i]]; }
};

// What a union-find pass decided, in the order it decided it, for the
// intervals to be added after it on the threads (appendIntervals): the pass
// itself then only finds and links.
struct GraphEvent {
  static constexpr std::uint32_t kNoNode = UINT32_MAX;
  static constexpr std::uint64_t kNoEdge = UINT64_MAX;
  std::uint32_t node;  // the class that ends, or that never does; kNoNode: born by the edge, never dying
  std::uint64_t edge;  // the edge that ends it; kNoEdge: it never ends
};

// H0 of the graph: creates[i] is set for an edge that closes a cycle (it is
// left to the next dimension). staged: the pass is a stage of the live line
// (else it counts into the caller's).
template <class BT>
std::vector<GraphEvent> componentEvents(const RankedGraph<BT>& g, std::vector<char>& creates, bool staged = true) {
  const std::size_t edges = g.edgeRank.size();
  creates.assign(edges, 0);
  UnionFind uf(g.nodeRank.size());
  std::vector<GraphEvent> events;
  events.reserve(g.nodeRank.size());
  std::optional<WorkStage> stage;
  if (staged) stage.emplace("H0 union-find", edges, "edges");
  for (std::size_t i = 0; i < edges; ++i) {
    interruptPoint();
    if ((i & 255) == 0 && !staged) countWork(std::min<std::size_t>(256, edges - i));
    if (staged) countWorkAt(i);
    std::uint32_t r0 = uf.find(g.ends[2 * i]), r1 = uf.find(g.ends[2 * i + 1]);
    if (r0 == r1) {
      creates[i] = 1;
      continue;
    }
    if (r1 < r0) std::swap(r0, r1);  // r1 the younger
    if (g.onPair) (*g.onPair)(r1, r0, i);
    events.push_back({r1, i});
    uf.link(r1, r0);
  }
  for (std::uint32_t v = 0; v < g.nodeRank.size(); ++v)
    if (uf.isRoot(v)) events.push_back({v, GraphEvent::kNoEdge});
  return events;
}

template <class BT>
void addComponentIntervals(const RankedGraph<BT>& g, const std::vector<GraphEvent>& events, Diagram<BT>& out) {
  appendIntervals(out, events.size(), [&](std::size_t k) {
    const GraphEvent& e = events[k];
    if (e.edge == GraphEvent::kNoEdge) return NewInterval<BT>{0, g.nodeBirth(e.node), BT(), false, g.nodeAt(e.node)};
    return NewInterval<BT>{0, g.nodeBirth(e.node), g.edgeBirth(e.edge), true, g.nodeAt(e.node), g.edgeAt(e.edge)};
  });
}

template <class BT>
void componentPairs(const RankedGraph<BT>& g, Diagram<BT>& out, std::vector<char>& creates) {
  addComponentIntervals(g, componentEvents(g, creates), out);
}

// Dimension dim = d-1 of a d-dimensional complex, on its dual graph: nodes
// are the top cells, then the components of the outside (unborn); edges are
// the facets, each joining the two nodes it separates. kills[i] is set for a
// facet that kills a class one dimension down (left to the reduction).
template <class BT>
std::vector<GraphEvent> complementEvents(const RankedGraph<BT>& g, std::vector<char>& kills, bool staged = true) {
  const std::size_t facets = g.edgeRank.size();
  kills.assign(facets, 0);
  const std::uint32_t nT = static_cast<std::uint32_t>(g.nodeRank.size());
  UnionFind uf(g.nodeRank.size() + g.unborn);
  std::vector<GraphEvent> events;
  events.reserve(g.nodeRank.size());
  std::optional<WorkStage> stage;
  if (staged) stage.emplace("dual graph", facets, "facets");
  for (std::size_t i = facets; i-- > 0;) {
    interruptPoint();
    if ((i & 255) == 0 && !staged) countWork(std::min<std::size_t>(256, facets - i));
    if (staged) countWorkAt(facets - i);
    std::uint32_t r0 = uf.find(g.ends[2 * i]), r1 = uf.find(g.ends[2 * i + 1]);
    if (r0 == r1) {
      kills[i] = 1;
      continue;
    }
    const bool out0 = r0 >= nT, out1 = r1 >= nT;
    if (out0 && out1) {  // a cycle that nothing fills: it encloses a hole
      events.push_back({GraphEvent::kNoNode, i});
      uf.link(r0, r1);
      continue;
    }
    // the younger of the two is the one born earlier: killed by its top cell
    if (out0 || (!out1 && r1 < r0)) std::swap(r0, r1);  // r0 the younger
    if (g.onPair) (*g.onPair)(r0, r1, i);
    events.push_back({r0, i});
    uf.link(r0, r1);
  }
  return events;
}

template <class BT>
void addComplementIntervals(long dim, const RankedGraph<BT>& g, const std::vector<GraphEvent>& events,
                            Diagram<BT>& out) {
  appendIntervals(out, events.size(), [&](std::size_t k) {
    const GraphEvent& e = events[k];
    if (e.node == GraphEvent::kNoNode) return NewInterval<BT>{dim, g.edgeBirth(e.edge), BT(), false, g.edgeAt(e.edge)};
    return NewInterval<BT>{dim, g.edgeBirth(e.edge), g.nodeBirth(e.node), true, g.edgeAt(e.edge), g.nodeAt(e.node)};
  });
}

template <class BT>
void complementPairs(long dim, const RankedGraph<BT>& g, Diagram<BT>& out, std::vector<char>& kills) {
  addComplementIntervals(dim, g, complementEvents(g, kills), out);
}

}  // namespace morsehom
