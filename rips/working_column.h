#pragma once
// The working coboundary of a column being reduced: a heap of the entries
// that lie in a window (lo, hi] of the filtration order. A long reduction
// pushes millions of entries and reads only the earliest ones: once the
// heap holds `limit` entries the window closes at its median (hi), the
// later half is dropped, and so is every later push beyond hi. When the
// window's part of the chain comes to zero and entries were dropped, it
// opens past hi (lo = hi) and the reduction pushes the column's whole
// combination again (regenerate()), keeping what falls in the new window:
// below lo the chain stays zero, as each column added later has its pivot
// above lo. Each reopening doubles the limit, so they stay few; most
// columns never close the window.
//
// An entry's name fixes its birth, so equal entries are never split by a
// bound. Over Z/2 (FlagSimplex entries) pairs cancel; over Z/p (FlagTerm)
// coefficients add mod p.
//
// Memory: 16 bytes an entry with double births (24 over Z/p), at most
// `limit` entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "rips/simplex_heap.h"

namespace morsehom {

template <class BT, class Entry = FlagSimplex<BT>>
class WorkingColumn {
 public:
  static constexpr bool kZ2 = std::is_same<Entry, FlagSimplex<BT>>::value;
  // Entries held before the window first closes: below the size at which
  // the heap would cancel pairs on its own.
  static constexpr std::size_t kFirstLimit = std::size_t(1) << 17;

  // Empties the column (its arrays kept for the next one), over Z/p with
  // p = `modulus` (unused over Z/2), with the window closing at `limit`.
  void reset(std::uint32_t modulus, std::size_t limit = kFirstLimit) {
    heap_.clear();
    p_ = modulus;
    limit_ = std::max<std::size_t>(limit, 2);
    hasLo_ = hasHi_ = false;
  }

  std::size_t size() const { return heap_.size(); }
  // Whether entries beyond the window were dropped.
  bool closed() const { return hasHi_; }

  void push(const Entry& e) {
    if ((hasHi_ && earlier(hi_, e)) || (hasLo_ && !earlier(lo_, e))) return;
    heap_.push(e);
    if (heap_.size() >= limit_) close();
  }

  // The earliest entry of the window's part of the chain (its coefficient
  // summed, not zero); it stays in. False when that part is zero.
  bool pivot(Entry& out) {
    while (!heap_.empty()) {
      Entry top = heap_.top();
      heap_.pop();
      std::uint32_t c = add(0, top);
      while (!heap_.empty() && heap_.top().name == top.name) {
        c = add(c, heap_.top());
        heap_.pop();
      }
      if (c == 0) continue;
      setCoef(top, c);
      heap_.push(top);
      out = top;
      return true;
    }
    return false;
  }

  // Opens the window past its end, for the whole combination to be pushed
  // again; only when closed() and the heap is empty.
  void reopen() {
    lo_ = hi_;
    hasLo_ = true;
    hasHi_ = false;
    limit_ *= 2;
  }

 private:
  SimplexHeap<BT, Entry> heap_;
  Entry lo_{}, hi_{};
  bool hasLo_ = false, hasHi_ = false;
  std::size_t limit_ = kFirstLimit;
  std::uint32_t p_ = 2;

  static bool earlier(const Entry& a, const Entry& b) {
    if (a.birth < b.birth) return true;
    if (b.birth < a.birth) return false;
    return a.name < b.name;
  }
  std::uint32_t add(std::uint32_t c, const Entry& e) const {
    if constexpr (kZ2) {
      (void)e;
      return c ^ 1u;
    } else {
      c += e.coef;
      return c >= p_ ? c - p_ : c;
    }
  }
  static void setCoef(Entry& e, std::uint32_t c) {
    if constexpr (kZ2) {
      (void)e;
      (void)c;
    } else {
      e.coef = static_cast<std::uint16_t>(c);
    }
  }

  // Keeps the earlier half of the heap (and the entries equal to its last).
  void close() {
    std::vector<Entry> a;
    heap_.release(a);
    const auto byOrder = [](const Entry& x, const Entry& y) { return earlier(x, y); };
    const std::size_t mid = a.size() / 2;
    std::nth_element(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(mid), a.end(), byOrder);
    const Entry cut = a[mid];
    const auto kept = std::partition(a.begin() + static_cast<std::ptrdiff_t>(mid), a.end(),
                                     [&](const Entry& e) { return !earlier(cut, e); });
    a.erase(kept, a.end());
    hi_ = cut;
    hasHi_ = true;
    if (4 * a.size() > 3 * limit_) limit_ *= 2;  // many entries equal to the cut
    heap_.adopt(std::move(a));
  }
};

}  // namespace morsehom
