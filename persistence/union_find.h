#pragma once
// Union-find over dense ids, for the persistence of connected components (of
// a complex, or of its complement through the dual graph). The caller keeps
// the elder of two classes as the root by linking the younger under it.
#include <cstdint>
#include <numeric>
#include <vector>

namespace morsehom {

class UnionFind {
 public:
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::uint32_t(0)); }

  std::uint32_t find(std::uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];  // path halving
      x = parent[x];
    }
    return x;
  }
  // Links root `younger` under root `elder`.
  void link(std::uint32_t younger, std::uint32_t elder) { parent[younger] = elder; }
  std::size_t size() const { return parent.size(); }
  bool isRoot(std::uint32_t x) const { return parent[x] == x; }

 private:
  std::vector<std::uint32_t> parent;  // 4 bytes per id
};

}  // namespace morsehom
