/*
 * Builds Qt mouse and key events and sends them straight to a window. sendEvent delivers before it
 * returns, so a test can check the direct outcome on its next line. Positions are in window
 * coordinates, which centre_of supplies for an item.
 */
#pragma once
// Synthetic pointer and key input for widgets rendered in a QmlFixture's window.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>

namespace velquist::test {

inline void mouse(QQuickWindow* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons = Qt::NoButton) {
  // No button causes a move. buttons is the state after the event, so click passes the left button
  // for the press and none for the release.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, pos, pos, w->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
  QGuiApplication::sendEvent(w, &e);
}
inline void move_to(QQuickWindow* w, QPointF pos) {
  mouse(w, QEvent::MouseMove, pos);
}
inline void click(QQuickWindow* w, QPointF pos) {
  mouse(w, QEvent::MouseMove, pos);
  mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, pos);
}
// Centre of an item in window coordinates.
inline QPointF centre_of(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

inline void key(QQuickWindow* w, int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, mods, text);
  QGuiApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, mods, text);
  QGuiApplication::sendEvent(w, &release);
}
inline void type(QQuickWindow* w, const QString& s) {
  // Qt's letter key codes equal the capitals: 'a' goes out as Key_A (0x41), with the text still
  // "a".
  for (QChar c : s) key(w, c.unicode() >= 'a' && c.unicode() <= 'z' ? c.toUpper().unicode() : c.unicode(), QString(c));
}

}  // namespace velquist::test
