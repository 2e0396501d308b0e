#pragma once
// An ordered map kept as one sorted vector: the interface of std::map that
// chains use, with a node-free layout. Chains of cells hold a handful of
// terms, where a vector beats a tree in memory and speed alike.
//
// Unlike std::map, inserting or erasing invalidates iterators: never hold
// one across a change of the same map.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "core/small_pool.h"

namespace morsehom {

template <class K, class V, class Less = std::less<K>>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using Storage = std::vector<value_type, PoolAllocator<value_type>>;
  using iterator = typename Storage::iterator;
  using const_iterator = typename Storage::const_iterator;
  using reverse_iterator = typename Storage::reverse_iterator;
  using const_reverse_iterator = typename Storage::const_reverse_iterator;
  using size_type = typename Storage::size_type;
  using key_compare = Less;

  iterator begin() { return data.begin(); }
  iterator end() { return data.end(); }
  const_iterator begin() const { return data.begin(); }
  const_iterator end() const { return data.end(); }
  reverse_iterator rbegin() { return data.rbegin(); }
  reverse_iterator rend() { return data.rend(); }
  const_reverse_iterator rbegin() const { return data.rbegin(); }
  const_reverse_iterator rend() const { return data.rend(); }

  size_type size() const { return data.size(); }
  bool empty() const { return data.empty(); }
  void clear() { data.clear(); }
  void reserve(size_type n) { data.reserve(n); }
  void swap(FlatMap& o) noexcept { data.swap(o.data); }
  key_compare key_comp() const { return Less(); }

  iterator lower_bound(const K& k) {
    return std::lower_bound(data.begin(), data.end(), k, keyLess);
  }
  const_iterator lower_bound(const K& k) const {
    return std::lower_bound(data.begin(), data.end(), k, keyLess);
  }

  iterator find(const K& k) {
    auto it = lower_bound(k);
    return (it != data.end() && !Less()(k, it->first)) ? it : data.end();
  }
  const_iterator find(const K& k) const {
    auto it = lower_bound(k);
    return (it != data.end() && !Less()(k, it->first)) ? it : data.end();
  }
  size_type count(const K& k) const { return find(k) == end() ? 0 : 1; }

  // hint must be lower_bound(k) for a key not yet present.
  iterator emplace_hint(const_iterator hint, const K& k, const V& v) {
    return data.insert(hint, value_type(k, v));
  }

  std::pair<iterator, bool> emplace(const K& k, const V& v) {
    auto it = lower_bound(k);
    if (it != data.end() && !Less()(k, it->first)) return {it, false};
    return {data.insert(it, value_type(k, v)), true};
  }

  V& operator[](const K& k) {
    auto it = lower_bound(k);
    if (it == data.end() || Less()(k, it->first)) it = data.insert(it, value_type(k, V()));
    return it->second;
  }

  iterator erase(const_iterator it) { return data.erase(it); }
  size_type erase(const K& k) {
    auto it = find(k);
    if (it == data.end()) return 0;
    data.erase(it);
    return 1;
  }

  // Removes every entry for which pred(entry) holds; returns how many.
  template <class Pred>
  size_type eraseIf(Pred pred) {
    const size_type before = data.size();
    data.erase(std::remove_if(data.begin(), data.end(), pred), data.end());
    return before - data.size();
  }

  // Replaces the contents by already sorted, key-unique entries.
  void assignSorted(Storage&& sorted) { data = std::move(sorted); }
  const Storage& entries() const { return data; }

  bool operator==(const FlatMap& o) const { return data == o.data; }

 private:
  static bool keyLess(const value_type& e, const K& k) { return Less()(e.first, k); }
  Storage data;
};

}  // namespace morsehom
