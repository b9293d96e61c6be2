#pragma once
// The side menu's behaviour: its open/close states, the slide animation driven by the frame clock, the
// automatic close 10 s after opening, the Escape key and the item events. NavigationDrawer.qml draws it.
#include "util/frame_clock.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velquist {

class NavigationDrawerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString state READ state NOTIFY state_changed)
  Q_PROPERTY(double x_anim_progress READ x_anim_progress NOTIFY x_anim_progress_changed)
  Q_PROPERTY(bool esc_handler_bound READ esc_handler_bound NOTIFY esc_handler_bound_changed)
  Q_PROPERTY(QVariantList items READ items CONSTANT)
  Q_PROPERTY(QVariantMap exit_item READ exit_item CONSTANT)

 public:
  static constexpr double AUTO_DISMISS_TIMEOUT = 10.0;  // s after an opening completes
  static constexpr double ANIMATION_DURATION = 0.25;    // s
  static constexpr double ANIMATION_STEP = 0.025;       // s between animation updates
  static constexpr double PANEL_WIDTH_DP = 230;

  explicit NavigationDrawerController(QObject* parent = nullptr);
  ~NavigationDrawerController() override;

  QString state() const { return state_; }
  double x_anim_progress() const { return x_anim_progress_; }
  bool esc_handler_bound() const { return esc_bound_; }
  // The four screen entries ({"icon", "glyph", "description", "value"}), top to bottom.
  QVariantList items() const;
  QVariantMap exit_item() const;

  Q_INVOKABLE void open();
  Q_INVOKABLE void close();
  // An item was released: raises on_nav_drawer_item with its value.
  Q_INVOKABLE void select_item(const QString& value);
  // Escape while bound: closes and reports the key as handled.
  Q_INVOKABLE bool on_esc_pressed();
  // Circular ease-in-out, t from 0 to 1.
  static double in_out_circ(double t);

 signals:
  void state_changed();
  void x_anim_progress_changed();
  void esc_handler_bound_changed();
  void on_nav_drawer_item(const QString& value);

 private:
  void set_state(const QString& s);
  void set_progress(double p);
  void set_esc_bound(bool bound);
  void cancel_animation();
  void animate_to(double target, bool opening);

  QString state_ = QStringLiteral("close");
  double x_anim_progress_ = -1;
  bool esc_bound_ = false;
  ClockEventPtr animation_;
  std::shared_ptr<Trigger> auto_close_;
  // Guards callbacks that the clock may still hold after this object is gone.
  std::shared_ptr<NavigationDrawerController*> self_;
};

}  // namespace velquist
