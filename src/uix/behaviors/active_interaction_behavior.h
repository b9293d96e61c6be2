#pragma once
// Tells whether the user is interacting with a widget: a touch or a pointer move inside it sets
// active_interaction, which turns false 2 s after the last one (and 2 s after construction when the
// widget is never touched). It starts with no value.
#include <QVariant>
#include <memory>

#include "uix/behaviors/widget_behavior.h"
#include "util/frame_clock.h"

namespace velquist {

class ItemPointerFollower;
enum class PointerKind;

class ActiveInteractionBehavior : public WidgetBehavior {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant active_interaction READ active_interaction NOTIFY active_interactionChanged)
  Q_PROPERTY(bool tracking READ tracking NOTIFY trackingChanged)

 public:
  static constexpr double INTERACTION_TIMEOUT = 2.0;

  explicit ActiveInteractionBehavior(QObject* parent = nullptr);
  ~ActiveInteractionBehavior() override;

  QVariant active_interaction() const { return active_interaction_; }
  bool tracking() const { return tracking_; }
  // Ends tracking for good.
  Q_INVOKABLE void disable_interaction_behavior();
  bool follows_pointer() const;

  // The window's pointer events (scene coordinates); public for tests.
  void on_pointer(PointerKind kind, QPointF scene_pos);

 signals:
  void active_interactionChanged();
  void trackingChanged();

 protected:
  void attached() override;
  void set_active_interaction(const QVariant& value);

 private:
  void interaction();

  QVariant active_interaction_;
  bool tracking_ = true;
  std::shared_ptr<Trigger> timeout_;
  std::unique_ptr<ItemPointerFollower> pointer_;
};

}  // namespace velquist
