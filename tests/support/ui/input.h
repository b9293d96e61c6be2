#pragma once
// Synthetic pointer and key input for offscreen QML tests (delivered like the platform would).
#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>

class QQuickWindow;
class QQuickItem;

namespace velquist::test {

void mouse_press(QQuickWindow* window, QPointF pos);
void mouse_move(QQuickWindow* window, QPointF pos, bool pressed = true);
void mouse_release(QQuickWindow* window, QPointF pos);
void mouse_click(QQuickWindow* window, QPointF pos);
// Clicks the centre of an item, where the window shows it: a change not laid out yet (positioners and
// layouts place their children at the next frame) is laid out first, as a user only taps what is drawn.
void click_item(QQuickItem* item);
// Returns once the window has laid out what changed (at once when nothing is pending or it is not shown).
void wait_laid_out(QQuickWindow* window);
void key_press(QQuickWindow* window, Qt::Key key, const QString& text = {},
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types text into the item with the active focus, one character at a time.
void type_text(QQuickWindow* window, const QString& text);
// Touch-screen fingers, by id; every call delivers one touch event.
void touch_press(QQuickWindow* window, int id, QPointF pos);
void touch_move(QQuickWindow* window, int id, QPointF pos);
void touch_release(QQuickWindow* window, int id, QPointF pos);
// Two fingers moving in one event.
void touch_move2(QQuickWindow* window, QPointF pos0, QPointF pos1);
// One notch of a mouse wheel: up (away from the user) or down, with the keyboard modifiers held.
void wheel(QQuickWindow* window, QPointF pos, bool up, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The centre of an item in window coordinates.
QPointF scene_center(QQuickItem* item);
// The item's bounds in window coordinates.
QRectF scene_rect(QQuickItem* item);

}  // namespace velquist::test
