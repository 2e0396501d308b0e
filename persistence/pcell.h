#pragma once
// A cell of the linear order that the interval algorithm works on.
#include <memory>
#include <ostream>

#include "core/cell.h"
#include "core/chain.h"

namespace morsehom {

template <class C, class BT>
class PCell {
 public:
  using ChainT = Chain<C, PCell*>;

  bool marked = false;  // its reduced boundary is empty: it creates a class
  long dim = 0;
  BT birth = 0;
  ChainT bd;                                     // boundary modulo 2
  std::unique_ptr<ChainT> tlist{new ChainT()};   // owned; never null
  long ind = 0;                                  // position in the linear order
  const typename Cell<C, BT>::ChainT* kgen = nullptr;  // not owned; nothing here reads it

  std::ostream& print(std::ostream& out) const {
    out << "<" << birth << ";" << dim << "," << ind << ">";
    if (marked) out << "(*)";
    return out;
  }

  const ChainT& getBD() const { return bd; }
  // Persistence cells keep no coboundary.
  const ChainT& getCB() const {
    static const ChainT none;
    return none;
  }
};

// The readers' cell and birth types, compiled once (morse/store_*.cpp).
extern template class FlatMap<PCell<int, int>*, int>;
extern template class FlatMap<PCell<int, double>*, int>;
extern template class FlatMap<PCell<long, long>*, long>;
extern template class Chain<int, PCell<int, int>*>;
extern template class PCell<int, int>;
extern template class Chain<int, PCell<int, double>*>;
extern template class PCell<int, double>;
extern template class Chain<long, PCell<long, long>*>;
extern template class PCell<long, long>;

}  // namespace morsehom
