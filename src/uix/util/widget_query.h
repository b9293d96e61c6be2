#pragma once
// Searches through a tree of QQuickItems (children in childItems() order). An attribute is a property
// of the item (declared in C++ or QML, or dynamic); the pseudo-attribute "__class__" is the item's
// exact class name, without namespace and without the suffix the QML engine adds to types defined in
// QML ("Foo_QMLTYPE_3" and "Foo_QML_7" both read "Foo").
#include <QByteArray>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

namespace velquist {

inline constexpr const char* kClassAttribute = "__class__";

// The item's class name as a user writes it: "ChannelNameSpinner", not "ChannelNameSpinner_QMLTYPE_3".
QString widget_class_name(const QMetaObject* meta);
// True when the item's class, or one of its bases, has that name (namespace optional).
bool widget_inherits(const QObject* item, const QString& class_name);

// Depth first, an item before its children: the first item whose attribute equals value; nullptr
// when none does.
QQuickItem* widgetFind(QQuickItem* root, const char* attribute, const QVariant& value);

// Every item of the tree, root included, that is an instance of the class or of a subclass, in the
// same depth-first order.
QList<QQuickItem*> widgetFindClass(QQuickItem* root, const QString& class_name);
template <typename T>
QList<T*> widgetFindClass(QQuickItem* root) {
  QList<T*> out;
  if (!root) return out;
  std::vector<QQuickItem*> stack{root};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (auto* t = qobject_cast<T*>(item)) out.append(t);
    const auto children = item->childItems();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

using WidgetCriterion = std::pair<QByteArray, QVariant>;

// The items of the tree, root included, in breadth-first order, that match at least one criterion
// (attribute, value). Produced lazily: the tree is walked as the sequence is read.
class WidgetQuery {
 public:
  WidgetQuery(QQuickItem* root, std::vector<WidgetCriterion> criteria) : root_(root), criteria_(std::move(criteria)) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = QQuickItem*;
    using difference_type = std::ptrdiff_t;
    using pointer = QQuickItem* const*;
    using reference = QQuickItem* const&;

    iterator() = default;
    reference operator*() const { return current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(const iterator& o) const { return current_ == o.current_; }

   private:
    friend class WidgetQuery;
    iterator(QQuickItem* root, const std::vector<WidgetCriterion>* criteria) : criteria_(criteria) {
      if (root) queue_.push_back(root);
      advance();
    }
    void advance();

    const std::vector<WidgetCriterion>* criteria_ = nullptr;
    std::deque<QQuickItem*> queue_;
    QQuickItem* current_ = nullptr;
  };

  iterator begin() const { return iterator(root_, &criteria_); }
  iterator end() const { return iterator(); }
  // Reads the whole sequence.
  QList<QQuickItem*> toList() const;

 private:
  QQuickItem* root_;
  std::vector<WidgetCriterion> criteria_;
};

WidgetQuery widget_query(QQuickItem* root, std::vector<WidgetCriterion> criteria);

}  // namespace velquist
