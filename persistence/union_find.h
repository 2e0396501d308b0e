#pragma once
// Union-find over dense ids, for the persistence of connected components (of
// a complex, or of its complement through the dual graph). The caller keeps
// the elder of two classes as the root by linking the younger under it; with
// ids given in filtration order, joinKeepingLeast does that in one call.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace morsehom {

template <class Id>
class BasicUnionFind {
 public:
  explicit BasicUnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), Id(0)); }

  Id find(Id x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];  // path halving
      x = parent[x];
    }
    return x;
  }
  // Links root `younger` under root `elder`.
  void link(Id younger, Id elder) { parent[younger] = elder; }
  // Joins the classes of a and b under the lesser root; the root it keeps.
  Id joinKeepingLeast(Id a, Id b) {
    a = find(a);
    b = find(b);
    if (b < a) std::swap(a, b);
    parent[b] = a;
    return a;
  }
  // A new singleton class, the next id.
  Id add() {
    const Id x = static_cast<Id>(parent.size());
    if (static_cast<std::size_t>(x) != parent.size()) throw std::length_error("union-find ids exhausted");
    parent.push_back(x);
    return x;
  }
  std::size_t size() const { return parent.size(); }
  bool isRoot(Id x) const { return parent[x] == x; }

 private:
  std::vector<Id> parent;  // sizeof(Id) bytes per id
};

using UnionFind = BasicUnionFind<std::uint32_t>;

}  // namespace morsehom
