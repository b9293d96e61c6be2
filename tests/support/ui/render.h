#pragma once
// Renders QML offscreen for widget tests. When VELQUIST_SCREENSHOTS names a folder, the rendered
// image is also saved there as <name>.png so a person can look at it.
#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

class QQuickView;
class QQuickItem;

namespace velquist::test {

class QmlFixture {
 public:
  // qml: a complete QML document (imports included) whose root is an Item.
  QmlFixture(const QString& qml, QSize size);
  ~QmlFixture();
  QQuickItem* root() const;
  QQuickItem* find(const QString& objectName) const;
  // Renders the current frame; saves it when screenshots are asked for.
  QImage grab(const QString& screenshot_name = {});
  QQuickView* view() const { return view_.get(); }
  QString errors() const { return errors_; }

 private:
  std::unique_ptr<QQuickView> view_;
  QString errors_;
};

// The item of that objectName in the fixture's scene; a test failure (and null) when there is none.
inline QQuickItem* child(QmlFixture& f, const char* name) {
  auto* item = f.find(name);
  EXPECT_TRUE(item) << "no item " << name << ": " << f.errors().toStdString();
  return item;
}

// Every shown item of that objectName under the item, in drawing order (dialogs included when given the
// window's content item); and the first of them, or null.
std::vector<QQuickItem*> shown_items(QQuickItem* root, const QString& name);
QQuickItem* find_shown(QQuickItem* root, const QString& name);

// Saves an image under the screenshot folder when one is set; returns the path or empty.
QString save_screenshot(const QImage& image, const QString& name);

}  // namespace velquist::test
