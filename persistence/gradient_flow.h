#pragma once
// The flow of a chain along a discrete gradient, over Z/2: cells are taken
// from a heap in a topological order of the gradient paths (latest first),
// so every path into a cell has arrived before the cell is taken, and the
// copies of a cell cancel in pairs there. What an odd cell passes on, it
// pushes. An acyclic gradient takes each cell once; more takes than the
// complex has cells is a broken gradient, a fault.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/modulus.h"

namespace morsehom {

template <class Entry>
class GradientFlow {
 public:
  void clear() { heap.clear(); }
  void push(const Entry& e) {
    heap.push_back(e);
    std::push_heap(heap.begin(), heap.end());
  }
  // Takes cells greatest first until none is left; go(entry) for each one
  // found an odd number of times. same(a, b): a and b are one cell.
  template <class Same, class Go>
  void run(std::uint64_t cells, Same&& same, Go&& go) {
    for (std::uint64_t taken = 0; !heap.empty(); ++taken) {
      if (taken == cells) throw std::logic_error("a gradient path does not end");
      std::pop_heap(heap.begin(), heap.end());
      const Entry e = heap.back();
      heap.pop_back();
      bool odd = true;
      while (!heap.empty() && same(heap.front(), e)) {
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
        odd = !odd;
      }
      if (odd) go(e);
    }
  }

 private:
  std::vector<Entry> heap;  // a max-heap
};

// The same flow over Z/p: each copy of a cell carries a residue, the copies
// met at one take add theirs up, and go(entry, sum) is called where the sum
// is not zero.
template <class Entry>
class CoefficientFlow {
 public:
  explicit CoefficientFlow(PrimeField f) : field(f) {}
  void clear() { heap.clear(); }
  void push(const Entry& e, std::uint32_t coef) {
    heap.push_back({e, coef});
    std::push_heap(heap.begin(), heap.end());
  }
  template <class Same, class Go>
  void run(std::uint64_t cells, Same&& same, Go&& go) {
    for (std::uint64_t taken = 0; !heap.empty(); ++taken) {
      if (taken == cells) throw std::logic_error("a gradient path does not end");
      std::pop_heap(heap.begin(), heap.end());
      const Item top = heap.back();
      heap.pop_back();
      std::uint32_t sum = top.coef;
      while (!heap.empty() && same(heap.front().e, top.e)) {
        sum = (sum + heap.front().coef) % field.p;
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
      }
      if (sum != 0) go(top.e, sum);
    }
  }
  const PrimeField& prime() const { return field; }

 private:
  struct Item {
    Entry e;
    std::uint32_t coef;
    bool operator<(const Item& o) const { return e < o.e; }
  };
  PrimeField field;
  std::vector<Item> heap;  // a max-heap by entry
};

}  // namespace morsehom
