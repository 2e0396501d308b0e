#pragma once
// A finite formal sum of cells with integer coefficients.
#include <iostream>
#include <map>
#include <ostream>
#include <vector>

#include "core/type_requirements.h"

namespace morsehom {

// The container behind every chain: keyed by cell address, one entry per
// cell, never a zero coefficient (except after scaleMe(0)). Kept behind one
// alias so that a faster ordered container can replace it.
template <class CellPtr, class C>
using ChainMap = std::map<CellPtr, C>;

// Chain<C, CellPtr> names cells but owns none of them.
template <class C, class CellPtr>
class Chain {
  MORSEHOM_CHECK_C(C);

 public:
  using Map = ChainMap<CellPtr, C>;
  Map links;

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
    for (const auto& t : o.links) addLink(t.first, t.second);
    return *this;
  }

  virtual Chain& operator-=(const Chain& o) {
    if (this == &o) {  // self-subtraction leaves nothing
      links.clear();
      return *this;
    }
    for (const auto& t : o.links) addLink(t.first, -t.second);
    return *this;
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
    std::vector<typename Map::iterator> gone;
    for (auto it = links.begin(); it != links.end(); ++it) {
      if (verbose) {
        std::cout << "\n Check: ";
        it->first->print(std::cout) << " at " << static_cast<const void*>(it->first);
      }
      if (!it->first->marked) {
        if (verbose) std::cout << " UNmarked!!!";
        gone.push_back(it);
      } else if (verbose) {
        std::cout << " \n marked: ";
        it->first->print(std::cout) << " at " << static_cast<const void*>(it->first);
      }
    }
    for (auto it : gone) links.erase(it);
    return static_cast<long>(gone.size());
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
    for (auto it = links.begin(); it != links.end();) {
      if (it->second == 0)
        it = links.erase(it);
      else
        ++it;
    }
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
