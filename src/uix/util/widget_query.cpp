/*
 * Finds items in a visual tree by class name or by property value. widgetFind() and
 * widgetFindClass() walk it depth first on an explicit stack, while a WidgetQuery iterator walks
 * it breadth first from a queue and moves on by one match at each advance(). Class names on both
 * sides of a comparison go through bare_name(), so namespaces and engine suffixes do not affect
 * the result.
 */
#include "uix/util/widget_query.h"

#include <QRegularExpression>

namespace velquist {

namespace {

// "velquist::Foo_QMLTYPE_12" loses its suffix first, then everything up to the last "::", which
// leaves "Foo".
QString bare_name(QString name) {
  static const QRegularExpression qml_suffix(QStringLiteral("_QML(TYPE)?_\\d+$"));
  name.remove(qml_suffix);
  qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
  if (colons >= 0) name = name.mid(colons + 2);
  return name;
}

bool matches(QQuickItem* item, const QByteArray& attribute, const QVariant& value) {
  if (attribute == kClassAttribute) return widget_class_name(item->metaObject()) == bare_name(value.toString());
  QVariant v = item->property(attribute.constData());
  // A property the item lacks reads as an invalid QVariant and must not match, even when the value
  // looked for is invalid too.
  return v.isValid() && v == value;
}

}  // namespace

QString widget_class_name(const QMetaObject* meta) { return meta ? bare_name(QString::fromLatin1(meta->className())) : QString(); }

bool widget_inherits(const QObject* item, const QString& class_name) {
  const QString wanted = bare_name(class_name);
  for (const QMetaObject* m = item ? item->metaObject() : nullptr; m; m = m->superClass()) {
    if (widget_class_name(m) == wanted) return true;
  }
  return false;
}

QQuickItem* widgetFind(QQuickItem* root, const char* attribute, const QVariant& value) {
  if (!root) return nullptr;
  const QByteArray name(attribute);
  std::vector<QQuickItem*> stack{root};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (matches(item, name, value)) return item;
    const auto children = item->childItems();
    // Pushed last to first, so that the first child is popped next and childItems() order holds.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

QList<QQuickItem*> widgetFindClass(QQuickItem* root, const QString& class_name) {
  QList<QQuickItem*> out;
  if (!root) return out;
  std::vector<QQuickItem*> stack{root};
  while (!stack.empty()) {
    QQuickItem* item = stack.back();
    stack.pop_back();
    if (widget_inherits(item, class_name)) out.append(item);
    const auto children = item->childItems();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

void WidgetQuery::iterator::advance() {
  current_ = nullptr;
  while (!queue_.empty()) {
    QQuickItem* item = queue_.front();
    queue_.pop_front();
    // Queued before the test: a match returns at once, and the next call must still reach this
    // item's children.
    for (QQuickItem* child : item->childItems()) queue_.push_back(child);
    for (const auto& [attribute, value] : *criteria_) {
      if (matches(item, attribute, value)) {
        current_ = item;
        return;
      }
    }
  }
}

QList<QQuickItem*> WidgetQuery::toList() const {
  QList<QQuickItem*> out;
  for (QQuickItem* item : *this) out.append(item);
  return out;
}

WidgetQuery widget_query(QQuickItem* root, std::vector<WidgetCriterion> criteria) {
  return WidgetQuery(root, std::move(criteria));
}

}  // namespace velquist
