#pragma once
// The store of a filtered cell complex: cells filed by birth time (frame) and,
// within a frame, by dimension (list). A cell's `ind` is its slot in its list.
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "core/cell.h"

namespace morsehom {

template <class C, class BT>
class Complex {
 public:
  using CellT = Cell<C, BT>;
  using CellList = std::vector<CellT*>;
  using Slot = typename CellList::iterator;
  using DimMap = std::map<long, CellList>;
  using FrameMap = std::map<BT, DimMap>;
  using SizeEntry = std::pair<long, long>;  // (count of live cells, index of last live one)
  using SizeMap = std::map<BT, std::map<long, SizeEntry>>;
  using DimResult = std::pair<long, bool>;

  // Erasing from frames or sizeInfo must be followed by forgetLookups():
  // the last frame looked up is remembered (see findFrame).
  FrameMap frames;   // owns the cells left in its lists
  SizeMap sizeInfo;  // same keys as frames
  long liveTotal = 0;  // live cells of the whole store, kept by insertCell/removeCell
  using DimSizes = typename SizeMap::mapped_type;

  // The engine asks about one frame many times in a row; the last frame
  // found is kept, which tree insertions elsewhere leave valid. Null: absent.
  DimMap* findFrame(const BT& b) const { return lastFrame.find(const_cast<FrameMap&>(frames), b); }
  DimSizes* findSizes(const BT& b) const { return lastSizes.find(const_cast<SizeMap&>(sizeInfo), b); }
  // The same, creating the entry when absent.
  DimMap& frameAt(const BT& b) { return lastFrame.at(frames, b); }
  DimSizes& sizesAt(const BT& b) { return lastSizes.at(sizeInfo, b); }

  void forgetLookups() {
    lastFrame.hit = false;
    lastSizes.hit = false;
  }

  Complex() = default;
  Complex(const Complex&) = delete;
  Complex& operator=(const Complex&) = delete;
  virtual ~Complex() { Destroy(true); }

  // Keeps an object alive for as long as this store (or the store its cells
  // move to) exists: the points that simplices and cubes refer to.
  void adopt(std::shared_ptr<void> resource) {
    if (resource) resources.push_back(std::move(resource));
  }

  virtual void Destroy(bool deleteCells) {
    if (deleteCells) {
      for (auto& f : frames)
        for (auto& l : f.second)
          for (CellT* c : l.second) delete c;
    }
    frames.clear();
    sizeInfo.clear();
    forgetLookups();
    liveTotal = 0;
    if (deleteCells) resources.clear();  // only once nothing refers to them
  }

  bool insertCell(CellT* cell) {
    if (cell == nullptr) return false;
    const BT b = cell->birth;
    const long d = cell->getDim();
    CellList& list = frameAt(b)[d];
    DimSizes& info = sizesAt(b);
    auto it = info.find(d);
    if (it == info.end()) {
      info.emplace(d, SizeEntry(1, 0));
    } else {
      it->second.first += 1;
      it->second.second += 1;
    }
    list.push_back(cell);
    ++liveTotal;
    cell->inComplex = true;
    cell->ind = static_cast<long>(list.size()) - 1;
    return true;
  }

  virtual bool isIn(const CellT* cell, Slot& slot) {
    if (cell == nullptr) return false;
    DimMap* f = findFrame(cell->birth);
    if (f == nullptr) return false;
    auto l = f->find(cell->getDim());
    if (l == f->end()) return false;
    if (cell->ind < 0 || cell->ind >= static_cast<long>(l->second.size())) return false;
    slot = l->second.begin() + cell->ind;
    return cell->inComplex && *slot == cell;
  }

  bool removeCell(CellT* cell, Slot& slot, bool updateCounts, bool detachFromCofaces,
                  bool detachFromFaces) {
    if (cell == nullptr || !isIn(cell, slot)) return false;
    if (updateCounts) {
      cell->inComplex = false;
      --liveTotal;
      SizeEntry& e = sizesAt(cell->birth)[cell->getDim()];
      const long k = e.first;
      e.first = k - 1;
      if (k == 1) {
        e.second = 0;
      } else if (k >= 2 && cell->ind == e.second) {
        // walk back to the previous live slot
        const CellList& list = frameAt(cell->birth)[cell->getDim()];
        long i = cell->ind - 1;
        while (i > 0 && (list[i] == nullptr || !list[i]->inComplex)) --i;
        e.second = i < 0 ? 0 : i;
      }
    }
    if (detachFromCofaces)
      for (const auto& t : cell->cb.links) t.first->bd.links.erase(cell);
    if (detachFromFaces)
      for (const auto& t : cell->bd.links) t.first->cb.links.erase(cell);
    return true;
  }

  long pruneList(const BT& birth, long dim) {
    auto f = frames.find(birth);
    if (f == frames.end()) return 0;
    auto l = f->second.find(dim);
    if (l == f->second.end()) return 0;
    CellList kept;
    long dropped = 0;
    for (CellT* c : l->second) {
      if (c == nullptr) {
        ++dropped;
        continue;
      }
      c->ind = static_cast<long>(kept.size());
      kept.push_back(c);
    }
    kept.shrink_to_fit();
    l->second.swap(kept);
    sizeInfo[birth][dim].second = static_cast<long>(l->second.size()) - 1;
    return dropped;
  }

  SizeEntry getSizeInfo(const BT& birth, const long& dim) const {
    const DimSizes* f = findSizes(birth);
    if (f == nullptr) return SizeEntry(0, 0);
    auto l = f->find(dim);
    return l == f->end() ? SizeEntry(0, 0) : l->second;
  }

  long lsize(BT birth, long dim) const { return getSizeInfo(birth, dim).first; }

  long fsize(BT birth) const {
    const DimSizes* f = findSizes(birth);
    if (f == nullptr) return 0;
    long n = 0;
    for (const auto& l : *f) n += l.second.first;
    return n;
  }

  // Live cells of the whole store: the sum of fsize over all frames.
  long totalSize() const { return liveTotal; }

  virtual DimResult getTopDim(const BT& birth) const {
    const DimSizes* f = findSizes(birth);
    if (f == nullptr) return DimResult(0, false);
    for (auto l = f->rbegin(); l != f->rend(); ++l)
      if (l->second.first > 0) return DimResult(l->first, true);
    return DimResult(0, false);
  }

  virtual DimResult getTopDim() const {
    long top = 0;
    for (const auto& f : sizeInfo) {
      DimResult r = getTopDim(f.first);
      if (r.first > top) top = r.first;
    }
    return DimResult(top, !sizeInfo.empty());
  }

  virtual DimResult getBotDim(const BT& birth) const {
    const DimSizes* f = findSizes(birth);
    if (f == nullptr) return DimResult(0, false);
    for (const auto& l : *f)
      if (l.second.first > 0) return DimResult(l.first, true);
    return DimResult(0, false);
  }

  virtual DimResult getBotDim() const {
    bool any = false;
    long bot = 0;
    for (const auto& f : sizeInfo) {
      DimResult r = getBotDim(f.first);
      if (!r.second) continue;
      if (!any || r.first < bot) bot = r.first;
      any = true;
    }
    return DimResult(any ? bot : 0, !sizeInfo.empty());
  }

  virtual std::ostream& print(std::ostream& out) {
    out << "\n\n ::::Complex:::: [" << frames.size() << "]\n";
    for (const auto& f : frames) {
      printFrame(f.first, out);
      out << "\n*****************************\n";
    }
    return out;
  }

  std::ostream& printFrame(const BT& birth, std::ostream& out) const {
    auto f = frames.find(birth);
    if (f == frames.end()) return out << "\n***Frame " << birth << " is empty!!";
    out << "\n     >>>***BIRTH " << birth << ", #Dims: [" << f->second.size() << "] ***<<<";
    for (const auto& l : f->second) printList(birth, l.first, out);
    return out << "---------------------------\n";
  }

  std::ostream& printList(const BT& birth, long dim, std::ostream& out) const {
    auto f = frames.find(birth);
    if (f == frames.end()) return out << "\n***Frame " << birth << " is empty!!";
    auto l = f->second.find(dim);
    if (l == f->second.end())
      return out << "\n*** List for dim " << dim << " empty in frame " << birth
                 << "\n*****************************\n";
    out << "\n*** Frame " << birth << ", Dim: " << dim << "  [" << lsize(birth, dim) << "]\n";
    for (const CellT* c : l->second) {
      if (c == nullptr || !c->inComplex) continue;
      out << "\n   #" << c->ind << ". ";
      c->print(out) << "\n            bd: ";
      printChain(out, c->bd);
    }
    return out << "\n*****************************\n";
  }

 protected:
  // Hands the kept-alive resources to another store.
  void passResourcesTo(Complex& target) {
    for (auto& r : resources) target.resources.push_back(std::move(r));
    resources.clear();
  }

 private:
  std::vector<std::shared_ptr<void>> resources;
  // One remembered entry of a map keyed by birth.
  template <class Map>
  struct LastFound {
    bool hit = false;
    BT key{};
    typename Map::mapped_type* found = nullptr;

    typename Map::mapped_type* find(Map& m, const BT& b) {
      if (hit && !(key < b) && !(b < key)) return found;
      auto f = m.find(b);
      if (f == m.end()) return nullptr;
      remember(b, f->second);
      return found;
    }
    typename Map::mapped_type& at(Map& m, const BT& b) {
      if (auto* f = find(m, b)) return *f;
      remember(b, m[b]);
      return *found;
    }
    void remember(const BT& b, typename Map::mapped_type& v) {
      hit = true;
      key = b;
      found = &v;
    }
  };
  mutable LastFound<FrameMap> lastFrame;
  mutable LastFound<SizeMap> lastSizes;
};

// The readers' cell and birth types, compiled once (morse/store_*.cpp).
extern template class Complex<int, int>;
extern template class Complex<int, double>;
extern template class Complex<long, long>;

}  // namespace morsehom
