#pragma once
// A cell that also knows its vertex set; it does not own the points.
#include <set>

#include "base/point.h"
#include "core/cell.h"
#include "core/small_pool.h"

namespace morsehom {

template <class C, class PS, class BT>
class Simplex : public Cell<C, BT> {
 public:
  // Set nodes from the pool: every face made is a fresh set.
  using VertexSet = std::set<Point<PS>*, ptcomp<PS>, PoolAllocator<Point<PS>*>>;
  VertexSet verts;

  explicit Simplex(const VertexSet& vs)
      : Cell<C, BT>(static_cast<long>(vs.size()) - 1, 0), verts(vs) {}
  explicit Simplex(const Point<PS>* p) : Cell<C, BT>(0, 0) { verts.insert(const_cast<Point<PS>*>(p)); }
  ~Simplex() override { verts.clear(); }

  long getDim() const override { return static_cast<long>(verts.size()) - 1; }
};

}  // namespace morsehom
