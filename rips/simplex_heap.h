#pragma once
// The working coboundary of a column being reduced: a 4-ary min-heap of
// simplices in filtration order. A reduction can gather millions of
// entries; four children a node halve the levels a removal walks, and the
// four are adjacent in memory.
//
// Over Z/p an entry carries its coefficient: a FlagTerm, 16 bits beside the
// name and birth (in their padding with int births, so 16 bytes still).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rips/flag_cofacets.h"

namespace morsehom {

template <class BT>
struct FlagTerm {
  SimplexName name;
  BT birth;
  std::uint16_t coef;  // in [0, p)
};

template <class BT, class Entry = FlagSimplex<BT>>
class SimplexHeap {
 public:
  using Simplex = Entry;

  bool empty() const { return a_.empty(); }
  std::size_t size() const { return a_.size(); }
  void clear() { a_.clear(); }
  const Simplex& top() const { return a_.front(); }

  void push(const Simplex& s) {
    std::size_t i = a_.size();
    a_.push_back(s);
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (!filtrationLess(s, a_[parent])) break;
      a_[i] = a_[parent];
      i = parent;
    }
    a_[i] = s;
  }

  void pop() {
    const Simplex last = a_.back();
    a_.pop_back();
    const std::size_t n = a_.size();
    if (n == 0) return;
    std::size_t i = 0;
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = first + 4 < n ? first + 4 : n;
      for (std::size_t c = first + 1; c < end; ++c)
        if (filtrationLess(a_[c], a_[best])) best = c;
      if (!filtrationLess(a_[best], last)) break;
      a_[i] = a_[best];
      i = best;
    }
    a_[i] = last;
  }

 private:
  std::vector<Simplex> a_;

  // Filtration order: birth, then name.
  static bool filtrationLess(const Entry& a, const Entry& b) {
    if (a.birth < b.birth) return true;
    if (b.birth < a.birth) return false;
    return a.name < b.name;
  }
};

}  // namespace morsehom
