/*
 * Feeds synthetic mouse, wheel, key and touch input to a Qt Quick window. Mouse, wheel and key
 * events are sent straight to the window, so they have been handled when the helper returns. Touch
 * goes through Qt Test and the event loop, and touch moves also wait for a frame. Clicking an item
 * first lets pending layout finish, because the click position is computed from the item's
 * geometry.
 */
#include "support/ui/input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include "support/wait.h"

namespace velquist::test {

namespace {
// In milliseconds, shared by the mouse helpers so that time rises across calls: a first click is
// pressed at 1020 and released at 1040.
ulong g_timestamp = 1000;

void send_mouse(QQuickWindow* window, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent ev(type, pos, pos, window->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  g_timestamp += 20;
  ev.setTimestamp(g_timestamp);
  QCoreApplication::sendEvent(window, &ev);
}
}  // namespace

void mouse_press(QQuickWindow* window, QPointF pos) {
  send_mouse(window, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void mouse_move(QQuickWindow* window, QPointF pos, bool pressed) {
  send_mouse(window, QEvent::MouseMove, pos, Qt::NoButton, pressed ? Qt::LeftButton : Qt::NoButton);
}

void mouse_release(QQuickWindow* window, QPointF pos) {
  send_mouse(window, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void mouse_click(QQuickWindow* window, QPointF pos) {
  mouse_press(window, pos);
  mouse_release(window, pos);
}

namespace {
QPointingDevice* touch_device() {
  // Created once and kept, so that a press, its moves and its release come from the same device
  // and form one gesture.
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}
}  // namespace

// Touch events go through the window system's queue; each helper returns once its event was delivered.
// Qt Quick holds touch moves back until its next frame, so the move helpers wait for one.
static void wait_touch_frame(QQuickWindow* window) {
  // The slot writes to this local, so the connection must be cut before returning, after a timeout
  // too. The update request is needed because an idle window draws no frame.
  bool swapped = false;
  auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  window->update();
  wait_until([&] { return swapped; }, std::chrono::seconds(5), "a frame that delivers the touch");
  QObject::disconnect(c);
}

void touch_press(QQuickWindow* window, int id, QPointF pos) {
  QTest::touchEvent(window, touch_device()).press(id, pos.toPoint(), window);
  QCoreApplication::processEvents();
}

void touch_move(QQuickWindow* window, int id, QPointF pos) {
  QTest::touchEvent(window, touch_device()).move(id, pos.toPoint(), window);
  QCoreApplication::processEvents();
  wait_touch_frame(window);
}

void touch_release(QQuickWindow* window, int id, QPointF pos) {
  QTest::touchEvent(window, touch_device()).release(id, pos.toPoint(), window);
  QCoreApplication::processEvents();
}

void touch_move2(QQuickWindow* window, QPointF pos0, QPointF pos1) {
  // Both points travel in one event, as a pinch needs; ids 0 and 1 must have been pressed before.
  QTest::touchEvent(window, touch_device()).move(0, pos0.toPoint(), window).move(1, pos1.toPoint(), window);
  QCoreApplication::processEvents();
  wait_touch_frame(window);
}

void wheel(QQuickWindow* window, QPointF pos, bool up, Qt::KeyboardModifiers modifiers) {
  // Angle deltas count eighths of a degree, so 120 is one 15-degree notch.
  QWheelEvent ev(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, modifiers,
                 Qt::NoScrollPhase, false);
  // Turns a user makes are apart in time: a flickable takes turns stamped at one instant as one.
  static ulong stamp = 0;
  stamp += 100;
  ev.setTimestamp(stamp);
  QCoreApplication::sendEvent(window, &ev);
}

QPointF scene_center(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

QRectF scene_rect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

void wait_laid_out(QQuickWindow* window) {
  // An unexposed window draws no frames, so waiting on it would only run into the timeout.
  if (!window || !window->isExposed() || !QQuickTest::qIsPolishScheduled(window)) return;
  // The next frame lays out everything pending before it draws.
  bool swapped = false;
  auto c = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  window->update();
  wait_until([&] { return swapped; }, std::chrono::seconds(5), "a frame that lays out the window");
  QObject::disconnect(c);
}

void click_item(QQuickItem* item) {
  // Must precede the centre's calculation, or the click could land where the item used to be.
  wait_laid_out(item->window());
  mouse_click(item->window(), scene_center(item));
}

void key_press(QQuickWindow* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QCoreApplication::sendEvent(window, &release);
}

void type_text(QQuickWindow* window, const QString& text) {
  for (QChar c : text) {
    // Qt's codes for A to Z and 0 to 9 equal the upper-case character codes: "a" is sent as Key_A
    // with the text "a". Other characters, such as a space, arrive through their text alone.
    Qt::Key key = c.isLetterOrNumber() ? static_cast<Qt::Key>(c.toUpper().unicode()) : Qt::Key_unknown;
    key_press(window, key, QString(c));
  }
}

}  // namespace velquist::test
