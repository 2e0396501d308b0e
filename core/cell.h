#pragma once
// A cell of a filtered complex: dimension, birth time, boundary and coboundary
// chains, and the marks the Morse engine keeps on it.
#include <memory>
#include <ostream>
#include <string>

#include "base/type_requirements.h"
#include "core/chain.h"
#include "core/small_pool.h"

namespace morsehom {

template <class C, class BT>
class Cell {
  MORSEHOM_CHECK_C(C);
  MORSEHOM_CHECK_BT(BT);

 public:
  using ChainT = Chain<C, Cell*>;

  long dim;                  // as constructed; subclasses may compute getDim() otherwise
  long ind;                  // slot in its (birth, dim) list of the store
  ChainT bd;                 // faces with incidences
  ChainT cb;                 // cofaces with incidences
  bool inComplex = false;    // live member of a store
  bool facesAdded = false;   // builder mark: faces generated
  BT birth = 0;
  // A birth read from a file is real even when it is 0; only a cell that no
  // reader and no coface or face has reached yet is unset.
  bool birthSet = false;
  bool critical = false;     // Ace of the running engine pass
  bool queued = false;       // already on the engine's work queue
  std::unique_ptr<ChainT> gpath;  // owned: Morse (co)boundary collected so far
  std::unique_ptr<ChainT> kgen;   // owned: generator chain, only when tracking

  MORSEHOM_POOLED_NEW

  Cell(long d, long i) : dim(d), ind(i) {}
  Cell(const Cell&) = delete;
  virtual ~Cell() { clear(); }

  // Empties the own chains only; neighbours keep their entries for this cell.
  void clear() {
    bd.links.clear();
    cb.links.clear();
    Destroy();
  }

  void Destroy() {
    gpath.reset();
    kgen.reset();
  }

  void setBirth(const BT& b) {
    birth = b;
    birthSet = true;
  }

  virtual std::ostream& print(std::ostream& out) const {
    out << "[" << birth << ";" << getDim() << "," << ind << "]";
    if (critical) out << " (*)";
    return out;
  }
  virtual long getDim() const { return dim; }
  virtual long getInd() const { return ind; }
  virtual const ChainT& getBD() const { return bd; }
  virtual const ChainT& getCB() const { return cb; }
  virtual bool isMarked() const { return false; }
  virtual void showGens(std::ostream&, bool, std::string) const {}

  virtual void setBD(const ChainT& ch, bool mutual) {
    bd = ch;
    if (!mutual) return;
    for (const auto& t : bd.links) t.first->cb.links[this] = t.second;
  }

  virtual void setCB(const ChainT& ch, bool mutual) {
    cb = ch;
    if (!mutual) return;
    for (const auto& t : cb.links) t.first->bd.links[this] = t.second;
  }

  virtual bool operator==(const Cell& o) const {
    return dim == o.dim && ind == o.ind && birth == o.birth;
  }

  // Copies dimension, index and chains; birth, marks and paths stay.
  virtual Cell& operator=(const Cell& o) {
    if (this == &o) return *this;
    dim = o.dim;
    ind = o.ind;
    bd = o.getBD();
    cb = o.getCB();
    return *this;
  }

  // A face is never born later than its coface.
  virtual void addBDLink(Cell* other, const C& c, bool mutual, bool fixBirth) {
    if (c == 0 || other == nullptr) return;
    bd.addLink(other, c);
    if (mutual) other->cb.addLink(this, c);
    if (fixBirth && birthSet && (!other->birthSet || birth < other->birth)) other->setBirth(birth);
  }

  // A coface is never born earlier than its face.
  virtual void addCBLink(Cell* other, const C& c, bool mutual, bool fixBirth) {
    if (c == 0 || other == nullptr) return;
    cb.addLink(other, c);
    if (mutual) other->bd.addLink(this, c);
    if (fixBirth && birthSet && (!other->birthSet || other->birth < birth)) other->setBirth(birth);
  }
};

// The readers' cell and birth types, compiled once (morse/store_*.cpp).
// A chain of plain cells has members that only persistence cells can take:
// the others are instantiated one by one.
#define MORSEHOM_PLAIN_CHAIN_MEMBERS(EXTERN, C, BT)                                            \
  EXTERN template bool Chain<C, Cell<C, BT>*>::addLink(Cell<C, BT>* const&, const C&);         \
  EXTERN template Chain<C, Cell<C, BT>*>& Chain<C, Cell<C, BT>*>::operator=(const Chain&);     \
  EXTERN template Chain<C, Cell<C, BT>*> Chain<C, Cell<C, BT>*>::operator+(const Chain&) const; \
  EXTERN template Chain<C, Cell<C, BT>*> Chain<C, Cell<C, BT>*>::operator-(const Chain&) const; \
  EXTERN template Chain<C, Cell<C, BT>*>& Chain<C, Cell<C, BT>*>::operator+=(const Chain&);    \
  EXTERN template Chain<C, Cell<C, BT>*>& Chain<C, Cell<C, BT>*>::operator-=(const Chain&);    \
  EXTERN template void Chain<C, Cell<C, BT>*>::mergeAdd(const Chain&, C, long);                 \
  EXTERN template Chain<C, Cell<C, BT>*> Chain<C, Cell<C, BT>*>::scale(const C&) const;         \
  EXTERN template void Chain<C, Cell<C, BT>*>::scaleMe(const C&);                               \
  EXTERN template void Chain<C, Cell<C, BT>*>::makeZp(long);                                    \
  EXTERN template Chain<C, Cell<C, BT>*> Chain<C, Cell<C, BT>*>::getBD() const;                 \
  EXTERN template Chain<C, Cell<C, BT>*> Chain<C, Cell<C, BT>*>::getCB() const;               \
  EXTERN template Chain<C, Cell<C, BT>*>::~Chain();
extern template class FlatMap<Cell<int, int>*, int>;
extern template class FlatMap<Cell<int, double>*, int>;
extern template class FlatMap<Cell<long, long>*, long>;
MORSEHOM_PLAIN_CHAIN_MEMBERS(extern, int, int)
MORSEHOM_PLAIN_CHAIN_MEMBERS(extern, int, double)
MORSEHOM_PLAIN_CHAIN_MEMBERS(extern, long, long)
extern template class Cell<int, int>;
extern template class Cell<int, double>;
extern template class Cell<long, long>;

}  // namespace morsehom
