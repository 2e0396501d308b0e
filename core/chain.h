#pragma once
// A finite formal sum of cells with integer coefficients.
#include <iostream>
#include <map>
#include <ostream>
#include <vector>

#include "base/type_requirements.h"
#include "core/flat_map.h"
#include "core/small_pool.h"

namespace morsehom {

// The container behind every chain: keyed by cell address, one entry per
// cell, never a zero coefficient (except after scaleMe(0)). Kept behind one
// alias so that another ordered container can replace it.
template <class CellPtr, class C>
using ChainMap = FlatMap<CellPtr, C>;

// Chain<C, CellPtr> names cells but owns none of them.
template <class C, class CellPtr>
class Chain {
  MORSEHOM_CHECK_C(C);

 public:
  using Map = ChainMap<CellPtr, C>;
  Map links;

  MORSEHOM_POOLED_NEW

  Chain() = default;
  Chain(const Chain& o) : links(o.links) {}
  virtual ~Chain() { links.clear(); }

  // Adds c*cell; refuses a null cell, ignores c == 0, drops a term whose
  // coefficient cancels.
  virtual bool addLink(const CellPtr& cell, const C& c) {
    if (cell == nullptr) return false;
    if (c == 0) return true;
    auto it = links.lower_bound(cell);
    if (it != links.end() && !(links.key_comp()(cell, it->first))) {
      it->second += c;
      if (it->second == 0) links.erase(it);
    } else {
      links.emplace_hint(it, cell, c);
    }
    return true;
  }

  virtual Chain& operator=(const Chain& o) {
    if (this == &o) return *this;
    links.clear();
    links = o.links;
    return *this;
  }

  virtual Chain operator+(const Chain& o) const {
    Chain r(*this);
    r += o;
    return r;
  }

  virtual Chain operator-(const Chain& o) const {
    Chain r(*this);
    r -= o;
    return r;
  }

  virtual Chain& operator+=(const Chain& o) {
    if (this == &o) {  // doubling: never walk a map while changing it
      for (auto& t : links) t.second += t.second;
      dropZeros();
      return *this;
    }
    mergeAdd(o, 1, 0);
    return *this;
  }

  virtual Chain& operator-=(const Chain& o) {
    if (this == &o) {  // self-subtraction leaves nothing
      links.clear();
      return *this;
    }
    mergeAdd(o, -1, 0);
    return *this;
  }

  // this += k * o in one merge of the two sorted term lists; with p > 0 the
  // terms of o and the sums are taken modulo p (signed remainders). Terms of
  // this that o does not touch stay as they are, as with repeated addLink.
  void mergeAdd(const Chain& o, C k, long p) {
    if (o.links.empty()) return;
    // Products in 64 bits: two residues modulo p < 2^16 overflow an int.
    auto reduce = [p](long long v) { return static_cast<C>(p > 0 ? v % p : v); };
    if (links.size() > Map::longest() && links.size() > 8 * o.links.size()) {
      // A long chain gains a few terms: add them in place rather than
      // rebuilding every term (the same sums, term by term).
      for (const auto& t : o.links) {
        const C v = reduce(static_cast<long long>(k) * t.second);
        auto it = links.lower_bound(t.first);
        if (it != links.end() && !links.key_comp()(t.first, it->first)) {
          const C w = reduce(static_cast<long long>(it->second) + v);
          if (w == 0) links.erase(it); else it->second = w;
        } else if (v != 0) {
          links.emplace_hint(it, t.first, v);
        }
      }
      return;
    }
    typename Map::Storage out;
    out.reserve(links.size() + o.links.size());
    auto a = links.begin(), ae = links.end();
    auto b = o.links.begin(), be = o.links.end();
    const auto less = links.key_comp();
    while (a != ae || b != be) {
      if (b == be || (a != ae && less(a->first, b->first))) {
        out.push_back(*a++);
      } else if (a == ae || less(b->first, a->first)) {
        const C v = reduce(static_cast<long long>(k) * b->second);
        if (v != 0) out.emplace_back(b->first, v);
        ++b;
      } else {
        const C v = reduce(static_cast<long long>(a->second) + reduce(static_cast<long long>(k) * b->second));
        if (v != 0) out.emplace_back(a->first, v);
        ++a, ++b;
      }
    }
    links.assignSorted(std::move(out));
  }

  virtual Chain scale(const C& k) const {
    Chain r;
    for (const auto& t : links) r.addLink(t.first, k * t.second);
    return r;
  }

  // Multiplies in place; keeps keys even when the product is 0.
  virtual void scaleMe(const C& k) {
    for (auto& t : links) t.second *= k;
  }

  // Signed remainders: for p = 2, 3 -> 1 and -3 -> -1.
  virtual void makeZp(long p) {
    for (auto& t : links) t.second = static_cast<C>(t.second % p);
    dropZeros();
  }

  virtual Chain getBD() const {
    Chain r;
    for (const auto& t : links) r += t.first->getBD().scale(t.second);
    return r;
  }

  virtual Chain getCB() const {
    Chain r;
    for (const auto& t : links) r += t.first->getCB().scale(t.second);
    return r;
  }

  // For chains of persistence cells: removes every unmarked term.
  long removeUnmarked(bool verbose) {
    if (verbose) {
      for (const auto& t : links) {
        std::cout << "\n Check: ";
        t.first->print(std::cout) << " at " << static_cast<const void*>(t.first);
        if (!t.first->marked) {
          std::cout << " UNmarked!!!";
        } else {
          std::cout << " \n marked: ";
          t.first->print(std::cout) << " at " << static_cast<const void*>(t.first);
        }
      }
    }
    return static_cast<long>(
        links.eraseIf([](const typename Map::value_type& t) { return !t.first->marked; }));
  }

  size_t size() const { return links.size(); }
  bool empty() const { return links.empty(); }

  // The coefficient of cell, 0 when absent.
  C coef(const CellPtr& cell) const {
    auto it = links.find(cell);
    return it == links.end() ? C(0) : it->second;
  }

 private:
  void dropZeros() {
    links.eraseIf([](const typename Map::value_type& t) { return t.second == 0; });
  }
};

// Printed form: "(" coefficient ")" cell " + " per term.
template <class C, class CellPtr>
std::ostream& printChain(std::ostream& out, const Chain<C, CellPtr>& ch) {
  for (const auto& t : ch.links) {
    out << "(" << t.second << ")";
    t.first->print(out) << " + ";
  }
  return out;
}

}  // namespace morsehom
