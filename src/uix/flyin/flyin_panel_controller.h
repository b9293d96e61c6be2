#pragma once
// The behaviour of FlyinPanel (FlyinPanel.qml): a panel at the right edge of a screen that slides in over
// the screen and out again, leaving only its handle visible when hidden. The slides run on the frame
// clock; a scheduled hide waits SESSION_HIDE_DELAY and is cancelled by the pointer coming onto the
// sliding part; Escape hides the panel while it is shown on the current screen. GUI thread only.
#include "uix/util/esc_key_handler.h"
#include "util/clock_animation.h"
#include "util/frame_clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velquist {

class FlyinPanelException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FlyinPanelController : public QObject, public EscKeyHandlerBehavior {
  Q_OBJECT
  QML_ELEMENT
  // The panel (clips its children to its rectangle), its sliding part, the content box and the handle box.
  Q_PROPERTY(QQuickItem* panel READ panel WRITE set_panel NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* flyin READ flyin WRITE set_flyin NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* content READ content WRITE set_content NOTIFY partsChanged)
  Q_PROPERTY(QQuickItem* handle READ handle WRITE set_handle NOTIFY partsChanged)
  // The widgets declared in the panel: the content widget first, the handle widget second.
  Q_PROPERTY(QQmlListProperty<QQuickItem> widgets READ widgets)
  Q_PROPERTY(bool is_hidden READ is_hidden NOTIFY is_hiddenChanged)
  Q_PROPERTY(bool esc_handler_bound READ esc_handler_bound NOTIFY esc_handler_boundChanged)
  Q_PROPERTY(double handle_width READ handle_width CONSTANT)

 public:
  static constexpr double SESSION_HIDE_DELAY = 1.0;  // s, delay of the scheduled hide
  static constexpr double MINIMUM_OPEN_TIME = 0.5;   // s, a scheduled hide is refused this soon after showing
  static constexpr const char* TRANSITION_STYLE = "in_out_cubic";
  static constexpr double ANIMATION_DURATION = 0.5;     // s, duration of a slide
  static constexpr double FLYING_HANDLE_WIDTH_DP = 20;  // the part that stays visible when hidden
  static constexpr const char* kTooManyWidgets =
      "Can only add one content widget and one handle widget to FlyinPanel";

  explicit FlyinPanelController(QObject* parent = nullptr);
  ~FlyinPanelController() override;

  QQuickItem* panel() const { return panel_; }
  QQuickItem* flyin() const { return flyin_; }
  QQuickItem* content() const { return content_; }
  QQuickItem* handle() const { return handle_; }
  void set_panel(QQuickItem* item);
  void set_flyin(QQuickItem* item);
  void set_content(QQuickItem* item);
  void set_handle(QQuickItem* item);
  QQmlListProperty<QQuickItem> widgets();

  bool is_hidden() const { return hidden_; }
  double handle_width() const;

  // The content box takes the first widget, the handle the second; a third throws FlyinPanelException.
  void add_widget(QQuickItem* widget);
  // The same for QML: a third widget raises a JS error with the message.
  Q_INVOKABLE void add_widget_qml(QQuickItem* widget);

  Q_INVOKABLE void show();
  Q_INVOKABLE void hide(bool now = false);
  Q_INVOKABLE void toggle();
  Q_INVOKABLE void schedule_hide();
  Q_INVOKABLE void cancel_hide();
  Q_INVOKABLE bool hide_scheduled() const;
  // Whether the point (panel coordinates) lies on the sliding part, as opposed to the area it has left.
  Q_INVOKABLE bool flyin_collide_point(double x, double y) const;

  bool on_esc_pressed(QWindow* window, int key, Qt::KeyboardModifiers modifiers) override;

  // Easing of the slides: cubic in and out, t from 0 to 1.
  static double in_out_cubic(double t);

 signals:
  void partsChanged();
  void is_hiddenChanged();
  void esc_handler_boundChanged();

 private:
  void set_hidden(bool hidden);
  void slide_to(double x, bool hidden_at_end);
  // The sliding part's x (panel coordinates) for a right edge of the drawable area at scene x `right`.
  double local_x(double scene_x) const;
  double drawable_right() const;
  void on_right_edge_moved();
  // Escape is wanted by show()/hide(); it is taken only while the panel is also visible in a window.
  void set_esc_wanted(bool wanted);
  void update_esc_binding();
  void fit(QQuickItem* child, QQuickItem* box);

  static void list_append(QQmlListProperty<QQuickItem>* list, QQuickItem* item);
  static qsizetype list_count(QQmlListProperty<QQuickItem>* list);
  static QQuickItem* list_at(QQmlListProperty<QQuickItem>* list, qsizetype index);

  QPointer<QQuickItem> panel_, flyin_, content_, handle_;
  QPointer<QQuickItem> content_widget_, handle_widget_;
  std::vector<QPointer<QQuickItem>> widgets_;
  bool hidden_ = false;
  bool esc_wanted_ = false;
  std::optional<double> last_show_;
  ClockAnimation slide_;
  std::shared_ptr<Trigger> hide_timer_;
  // Guards callbacks the clock may still hold after this object is gone.
  std::shared_ptr<FlyinPanelController*> self_;
};

}  // namespace velquist
