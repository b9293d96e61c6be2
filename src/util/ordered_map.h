/*
 * Keeps the pairs in a vector, in insertion order, and a hash index from each key to its position
 * there. Lookups go through the index, while iteration, size and comparison use the vector alone.
 * Both change together, so insertion and erasure must leave each key's index equal to its place in
 * the vector. The mutable iterators expose the key too; changing it there would leave the index on
 * the old key.
 */
#pragma once
// A map that keeps insertion order; assigning an existing key keeps its position.
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velquist {

template <typename K, typename V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // A missing key gets a value-initialised V at the end; its index is the vector's size before the
  // append. That append may reallocate, so references, pointers and iterators taken earlier can
  // dangle.
  V& operator[](const K& key) {
    auto it = index_.find(key);
    if (it != index_.end()) return items_[it->second].second;
    index_.emplace(key, items_.size());
    items_.emplace_back(key, V{});
    return items_.back().second;
  }
  void set(const K& key, V value) { (*this)[key] = std::move(value); }
  bool contains(const K& key) const { return index_.count(key) != 0; }
  const V& at(const K& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) throw std::out_of_range("OrderedMap: no such key");
    return items_[it->second].second;
  }
  V& at(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) throw std::out_of_range("OrderedMap: no such key");
    return items_[it->second].second;
  }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t pos = it->second;
    items_.erase(items_.begin() + static_cast<long>(pos));
    index_.erase(it);
    // Pairs behind the gap moved down one place, so their indices follow: erasing b from a, b, c
    // (0, 1, 2) leaves a at 0 and takes c from 2 to 1. This makes erasure linear in the map's
    // size.
    for (auto& [k, i] : index_) {
      if (i > pos) --i;
    }
    return true;
  }
  void clear() {
    items_.clear();
    index_.clear();
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(items_.size());
    for (auto& [k, v] : items_) out.push_back(k);
    return out;
  }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // Order counts: the same pairs inserted in another order compare unequal.
  bool operator==(const OrderedMap& o) const { return items_ == o.items_; }

 private:
  std::vector<value_type> items_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace velquist
