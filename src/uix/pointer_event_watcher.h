#pragma once
// Watches the pointer events of a target item's window without taking them: touch-downs inside and
// outside the target's rectangle and pointer motion over it. Dialogs restart their inactivity timer
// with it and popup menus stay shown while the pointer is over them.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace velquist {

class PointerEventWatcher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE set_target NOTIFY target_changed)
  Q_PROPERTY(bool enabled READ enabled WRITE set_enabled NOTIFY enabled_changed)
  // Touch points currently down that began inside the target (never below 0).
  Q_PROPERTY(int touch_points READ touch_points NOTIFY touch_points_changed)

 public:
  explicit PointerEventWatcher(QObject* parent = nullptr) : QObject(parent) {}
  ~PointerEventWatcher() override;

  QQuickItem* target() const { return target_; }
  void set_target(QQuickItem* item);
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  int touch_points() const { return static_cast<int>(touch_ids_.size()); }

 signals:
  void pressed_inside();
  void pressed_outside();
  // Motion (hover or drag) with the pointer over the target.
  void moved_inside();
  void target_changed();
  void enabled_changed();
  void touch_points_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();
  void detach();
  bool inside(QPointF scene_pos) const;
  QPointer<QQuickItem> target_;
  QPointer<QQuickWindow> window_;
  bool enabled_ = true;
  QSet<int> touch_ids_;
};

}  // namespace velquist
