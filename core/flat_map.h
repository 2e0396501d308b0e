#pragma once
// An ordered map with the interface of std::map that chains use. Short maps
// (nearly every chain) are one sorted vector: no nodes, no per-entry header.
// A map that grows past chainLengths().treeFrom entries moves into a balanced tree, so that
// inserting into or erasing from a chain of a hundred thousand terms (Morse
// boundaries of a Rips complex reach that) stays logarithmic instead of
// moving the whole vector each time.
//
// Unlike std::map, inserting or erasing invalidates iterators: never hold
// one across a change of the same map.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/compact_vector.h"
#include "core/small_pool.h"

namespace morsehom {

// Lengths at which chains change their handling: a map moves into its tree
// past `treeFrom` entries; a frame being closed batches the entries of chains
// of at least `batchFrom`. Settings, not constants, so that tests can run
// small complexes through the long-chain code; change them only while no
// frame is being closed.
struct ChainLengths {
  std::size_t treeFrom = 256;
  std::size_t batchFrom = 64;
};
inline ChainLengths& chainLengths() {
  static ChainLengths lengths;
  return lengths;
}

template <class K, class V, class Less = std::less<K>>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using Storage = CompactVector<value_type>;
  using size_type = std::size_t;
  using key_compare = Less;

 private:
  struct EntryLess {
    using is_transparent = void;
    bool operator()(const value_type& a, const value_type& b) const { return Less()(a.first, b.first); }
    bool operator()(const value_type& a, const K& k) const { return Less()(a.first, k); }
    bool operator()(const K& k, const value_type& b) const { return Less()(k, b.first); }
  };
  // Entries are ordered by key only, so the mapped value of a tree entry may
  // change in place.
  using Tree = std::set<value_type, EntryLess, PoolAllocator<value_type>>;

  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = FlatMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = typename std::conditional<Const, const value_type&, value_type&>::type;
    using pointer = typename std::conditional<Const, const value_type*, value_type*>::type;
    using VecIt = typename std::conditional<Const, typename Storage::const_iterator,
                                            typename Storage::iterator>::type;
    using TreeIt = typename Tree::const_iterator;

    Iter() = default;
    explicit Iter(VecIt v) : vec(v) {}
    explicit Iter(TreeIt t) : tree(t), inTree(true) {}
    template <bool C2, class = typename std::enable_if<Const && !C2>::type>
    Iter(const Iter<C2>& o) : vec(o.vec), tree(o.tree), inTree(o.inTree) {}

    reference operator*() const { return inTree ? const_cast<reference>(*tree) : *vec; }
    pointer operator->() const { return &**this; }
    Iter& operator++() {
      if (inTree) ++tree; else ++vec;
      return *this;
    }
    Iter operator++(int) {
      Iter r = *this;
      ++*this;
      return r;
    }
    Iter& operator--() {
      if (inTree) --tree; else --vec;
      return *this;
    }
    Iter operator--(int) {
      Iter r = *this;
      --*this;
      return r;
    }
    bool operator==(const Iter& o) const { return inTree ? tree == o.tree : vec == o.vec; }
    bool operator!=(const Iter& o) const { return !(*this == o); }

   private:
    friend class FlatMap;
    template <bool>
    friend class Iter;
    VecIt vec{};
    TreeIt tree{};
    bool inTree = false;
  };

 public:
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  FlatMap() = default;
  FlatMap(const FlatMap& o) : data(o.data), tree(o.tree ? new Tree(*o.tree) : nullptr) {}
  FlatMap(FlatMap&& o) noexcept = default;
  FlatMap& operator=(const FlatMap& o) {
    if (this == &o) return *this;
    data = o.data;
    tree.reset(o.tree ? new Tree(*o.tree) : nullptr);
    return *this;
  }
  FlatMap& operator=(FlatMap&& o) noexcept = default;

  iterator begin() { return tree ? iterator(tree->begin()) : iterator(data.begin()); }
  iterator end() { return tree ? iterator(tree->end()) : iterator(data.end()); }
  const_iterator begin() const { return tree ? const_iterator(tree->cbegin()) : const_iterator(data.cbegin()); }
  const_iterator end() const { return tree ? const_iterator(tree->cend()) : const_iterator(data.cend()); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  size_type size() const { return tree ? tree->size() : data.size(); }
  bool empty() const { return size() == 0; }
  void clear() {
    data.clear();
    tree.reset();
  }
  void reserve(size_type n) {
    if (!tree && n <= longest()) data.reserve(n);
  }
  void swap(FlatMap& o) noexcept {
    data.swap(o.data);
    tree.swap(o.tree);
  }
  key_compare key_comp() const { return Less(); }

  iterator lower_bound(const K& k) {
    if (tree) return iterator(tree->lower_bound(k));
    return iterator(std::lower_bound(data.begin(), data.end(), k, keyLess));
  }
  const_iterator lower_bound(const K& k) const {
    if (tree) return const_iterator(tree->lower_bound(k));
    return const_iterator(std::lower_bound(data.begin(), data.end(), k, keyLess));
  }

  iterator find(const K& k) {
    auto it = lower_bound(k);
    return (it != end() && !Less()(k, it->first)) ? it : end();
  }
  const_iterator find(const K& k) const {
    auto it = lower_bound(k);
    return (it != end() && !Less()(k, it->first)) ? it : end();
  }
  size_type count(const K& k) const { return find(k) == end() ? 0 : 1; }

  // hint must be lower_bound(k) for a key not yet present.
  iterator emplace_hint(const_iterator hint, const K& k, const V& v) {
    if (tree) return iterator(tree->emplace_hint(hint.tree, k, v));
    if (data.size() >= longest()) {
      toTree();
      return iterator(tree->emplace(k, v).first);
    }
    return iterator(data.insert(hint.vec, value_type(k, v)));
  }

  std::pair<iterator, bool> emplace(const K& k, const V& v) {
    auto it = lower_bound(k);
    if (it != end() && !Less()(k, it->first)) return {it, false};
    return {emplace_hint(it, k, v), true};
  }

  V& operator[](const K& k) {
    auto it = lower_bound(k);
    if (it == end() || Less()(k, it->first)) it = emplace_hint(it, k, V());
    return it->second;
  }

  iterator erase(const_iterator it) {
    if (tree) return iterator(tree->erase(it.tree));
    return iterator(data.erase(it.vec));
  }
  size_type erase(const K& k) {
    auto it = find(k);
    if (it == end()) return 0;
    erase(const_iterator(it));
    return 1;
  }

  // Removes every entry for which pred(entry) holds; returns how many.
  template <class Pred>
  size_type eraseIf(Pred pred) {
    const size_type before = size();
    if (tree) {
      for (auto it = tree->begin(); it != tree->end();) it = pred(*it) ? tree->erase(it) : std::next(it);
    } else {
      data.erase(std::remove_if(data.begin(), data.end(), pred), data.end());
    }
    return before - size();
  }

  // Adds an entry at the end, out of order: a batch of such additions must
  // be followed by restoreOrder() before the map is used as a map again.
  // Inserting one by one into a long sorted vector costs its length each time.
  // A long map takes the entry in place: the tree has no such cost.
  void appendUnordered(const K& k, const V& v) {
    if (tree) {
      (*this)[k] = v;
    } else {
      data.emplace_back(k, v);
    }
  }

  // Sorts what appendUnordered added; for a key added more than once, or
  // already present, the last addition wins, as with operator[].
  void restoreOrder() {
    if (tree) return;
    auto tail = std::is_sorted_until(data.begin(), data.end(), entryLess);
    if (tail != data.end()) {
      std::stable_sort(tail, data.end(), entryLess);
      std::inplace_merge(data.begin(), tail, data.end(), entryLess);
    }
    keepLastOfEqual();
    if (data.size() > longest()) toTree();
  }

  // Replaces the contents by already sorted, key-unique entries.
  void assignSorted(Storage&& sorted) {
    if (sorted.size() > longest()) {
      data.clear();
      data.shrink_to_fit();
      tree.reset(new Tree());
      for (value_type& e : sorted) tree->emplace_hint(tree->end(), std::move(e));
      return;
    }
    tree.reset();
    data = std::move(sorted);
  }

  bool operator==(const FlatMap& o) const {
    return size() == o.size() && std::equal(begin(), end(), o.begin());
  }

 // The length past which a map keeps a tree.
  static size_type longest() { return chainLengths().treeFrom; }

 private:
  static bool keyLess(const value_type& e, const K& k) { return Less()(e.first, k); }
  static bool entryLess(const value_type& a, const value_type& b) { return Less()(a.first, b.first); }

  void toTree() {
    tree.reset(new Tree());
    for (value_type& e : data) tree->emplace_hint(tree->end(), std::move(e));
    data.clear();
    data.shrink_to_fit();
  }

  // Equal keys are adjacent and in the order they were added.
  void keepLastOfEqual() {
    if (data.size() < 2) return;
    auto out = data.begin();
    for (auto it = data.begin(); it != data.end(); ++it) {
      auto next = std::next(it);
      if (next != data.end() && !Less()(it->first, next->first)) continue;  // a later one wins
      if (out != it) *out = std::move(*it);
      ++out;
    }
    data.erase(out, data.end());
  }

  Storage data;                // the entries while the map is short
  std::unique_ptr<Tree> tree;  // the entries once it has grown long
};

}  // namespace morsehom
