#pragma once
// Synthetic pointer and key input for offscreen QML tests (delivered like the platform would).
#include <QPointF>
#include <QString>
#include <Qt>

class QQuickWindow;
class QQuickItem;

namespace velquist::test {

void mouse_press(QQuickWindow* window, QPointF pos);
void mouse_move(QQuickWindow* window, QPointF pos, bool pressed = true);
void mouse_release(QQuickWindow* window, QPointF pos);
void mouse_click(QQuickWindow* window, QPointF pos);
// Clicks the centre of an item.
void click_item(QQuickItem* item);
void key_press(QQuickWindow* window, Qt::Key key, const QString& text = {});
// Types text into the item with the active focus, one character at a time.
void type_text(QQuickWindow* window, const QString& text);
// The centre of an item in window coordinates.
QPointF scene_center(QQuickItem* item);

}  // namespace velquist::test
