#pragma once
// Renders QML offscreen for widget tests. When VELQUIST_SCREENSHOTS names a folder, the rendered
// image is also saved there as <name>.png so a person can look at it.
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSize>
#include <QString>

#include <QColor>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class QQuickView;
class QSignalSpy;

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

// The shown items of a type with an area, inside the window (pages beside the current one are not), in
// drawing order.
template <typename T>
std::vector<T*> shown_of(QQuickWindow* window) {
  std::vector<T*> out;
  const QRectF area(0, 0, window->width(), window->height());
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (auto* t = qobject_cast<T*>(item)) {
      const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      if (r.intersects(area) && r.width() > 0 && r.height() > 0) out.push_back(t);
    }
    for (QQuickItem* c : item->childItems()) walk(c);
  };
  walk(window->contentItem());
  return out;
}

// What moves where nothing is shown: the running QML animations and repeating timers (Timer, ClockTimer) of
// the items under `root` that are not shown (a hidden screen, a bar's buttons set aside), each named by its
// item and class. Every step of one has the window draw a frame for nothing.
std::vector<std::string> moving_unseen(QQuickItem* root);

// Saves an image under the screenshot folder when one is set; returns the path or empty.
QString save_screenshot(const QImage& image, const QString& name);

// Pixels within `box` that stand out as text must (3:1) from every ground given: the face, and what lies
// beside it where the drawing may reach past the face.
int ink(const QImage& picture, const QRectF& box, std::initializer_list<QColor> grounds);

// How often a text item (a QML Text or Label) is laid out: it tells each line of each layout, and the
// texts counted are one line.
class TextLayoutCounter {
 public:
  explicit TextLayoutCounter(QQuickItem* text);
  ~TextLayoutCounter();
  // The layouts since the counter was made or last taken.
  int take();

 private:
  std::unique_ptr<QSignalSpy> spy_;
};

}  // namespace velquist::test
