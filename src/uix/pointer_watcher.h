#pragma once
// Tells its widget about every pointer move in the window: moved(inside) where inside says whether the
// pointer lies over the widget. Declared inside the widget in QML; the subscription ends with the
// widget, or with stop() (for good).
#include <memory>

#include "uix/behaviors/widget_behavior.h"

namespace velquist {

class ItemPointerFollower;
enum class PointerKind;

class PointerWatcher : public WidgetBehavior {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool following READ following NOTIFY followingChanged)
  // Stop for good the first time the widget loses its parent.
  Q_PROPERTY(bool stop_when_removed MEMBER stop_when_removed_ NOTIFY stop_when_removedChanged)

 public:
  explicit PointerWatcher(QObject* parent = nullptr);
  ~PointerWatcher() override;
  bool following() const { return !stopped_ && follower_; }
  Q_INVOKABLE void stop();
  // A pointer event in scene coordinates (public for tests).
  void on_pointer(PointerKind kind, QPointF scene_pos);

 signals:
  void moved(bool inside);
  void followingChanged();
  void stop_when_removedChanged();

 protected:
  void attached() override;

 private:
  std::unique_ptr<ItemPointerFollower> follower_;
  bool stopped_ = false;
  bool stop_when_removed_ = false;
};

}  // namespace velquist
