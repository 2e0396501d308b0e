#pragma once
// The working coboundary of a column being reduced: a 4-ary min-heap of
// simplices in filtration order. A reduction can gather millions of
// entries; four children a node halve the levels a removal walks, and the
// four are adjacent in memory.
//
// Over Z/p an entry carries its coefficient: a FlagTerm, 16 bits beside the
// name and birth (in their padding with int births, so 16 bytes still).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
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
  void clear() {
    a_.clear();
    compactAt_ = kFirstCompaction;
  }
  const Simplex& top() const { return a_.front(); }

  // Hands the array over, entries in heap order, and is left empty.
  void release(std::vector<Simplex>& out) {
    out = std::move(a_);
    a_ = std::vector<Simplex>();
    clear();
  }
  // Takes `entries` (in any order) as the heap.
  void adopt(std::vector<Simplex>&& entries) {
    a_ = std::move(entries);
    entries = std::vector<Simplex>();
    compactAt_ = kFirstCompaction;
    const std::size_t n = a_.size();
    for (std::size_t i = n / 4 + 1; i-- > 0;)
      if (i < n) siftDown(i, a_[i]);
  }

  void push(const Simplex& s) {
    // Before the array grows.
    // Over Z/p (FlagTerm entries) equal entries add up rather than cancel:
    // they are summed as they reach the top only.
    if constexpr (std::is_same<Entry, FlagSimplex<BT>>::value)
      if (a_.size() == a_.capacity() && a_.size() >= compactAt_) compact();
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
    if (!a_.empty()) siftDown(0, last);
  }

 private:
  // Entries (16 MB with double births) held before pairs are first
  // cancelled in bulk, as the array would grow; few columns reach it.
  static constexpr std::size_t kFirstCompaction = std::size_t(1) << 20;
  std::vector<Simplex> a_;
  std::size_t compactAt_ = kFirstCompaction;

  // Places s at i or below it, the entries below i being heaps.
  void siftDown(std::size_t i, const Simplex s) {
    const std::size_t n = a_.size();
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = first + 4 < n ? first + 4 : n;
      for (std::size_t c = first + 1; c < end; ++c)
        if (filtrationLess(a_[c], a_[best])) best = c;
      if (!filtrationLess(a_[best], s)) break;
      a_[i] = a_[best];
      i = best;
    }
    a_[i] = s;
  }

  // Cancels every pair of equal entries: over Z/2 the heap stands for the
  // same chain, so every later pivot is the same. A long reduction piles up
  // entries that would only cancel once they reach the top; most of its
  // heap can be such pairs. Sorted by name (equal entries are equal names),
  // then made a heap again.
  void compact() {
    std::sort(a_.begin(), a_.end(), [](const Simplex& x, const Simplex& y) { return x.name < y.name; });
    std::size_t out = 0;
    for (std::size_t k = 0; k < a_.size();) {
      std::size_t run = k + 1;
      while (run < a_.size() && a_[run].name == a_[k].name) ++run;
      if ((run - k) % 2 == 1) a_[out++] = a_[k];
      k = run;
    }
    a_.resize(out);
    for (std::size_t i = out / 4 + 1; i-- > 0;)
      if (i < out) siftDown(i, a_[i]);
    // Grown when less than a quarter cancelled, and then not compacted
    // before it is full again.
    compactAt_ = 4 * out > 3 * a_.capacity() ? a_.capacity() + 1 : kFirstCompaction;
  }

  // Filtration order: birth, then name.
  static bool filtrationLess(const Entry& a, const Entry& b) {
    if (a.birth < b.birth) return true;
    if (b.birth < a.birth) return false;
    return a.name < b.name;
  }
};

}  // namespace morsehom
