#pragma once
// A set of distinct items that remembers the order in which they were first added.
#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace velquist {

template <typename T>
class OrderedSet {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> items) {
    for (const auto& item : items) add(item);
  }
  explicit OrderedSet(const std::vector<T>& items) {
    for (const auto& item : items) add(item);
  }

  // Appends the item when absent; an item already present keeps its place.
  void add(const T& item) {
    if (!contains(item)) items_.push_back(item);
  }
  // Throws std::out_of_range when the item is absent.
  void remove(const T& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) throw std::out_of_range("OrderedSet: item not present");
    items_.erase(it);
  }
  bool contains(const T& item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }
  // Reorders the items by their natural order.
  void sort() { std::sort(items_.begin(), items_.end()); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<T>& items() const { return items_; }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  bool operator==(const OrderedSet& other) const { return items_ == other.items_; }

 private:
  std::vector<T> items_;
};

}  // namespace velquist
