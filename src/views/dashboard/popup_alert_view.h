#pragma once
// The alert bar of the dashboard: one AlertScreen per alert key (a channel's popup alert raised by the
// alert engine, or a pit-to-car message "vantri_<id>" from the logger or the cloud link). The newest alert
// is the visible one. Each alert's source takes its acknowledgement when it is shown and its reply when it
// is answered (buttons, keys K and N, the logger's buttons) or times out; a null source is the alert
// engine, which is sent nothing. The bar grows when an alert arrives, shrinks after the minimise time and
// hides with its last alert. PopupAlertView.qml and AlertScreen.qml draw it; all timing runs on the frame
// clock. GUI thread only (add_alert and remove_alert post themselves there).
#include "alerts/alert_action.h"
#include "api/api_dispatcher.h"
#include "util/clock_animation.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class SystemSettings;
class PopupAlertView;

// The shape of a popup alert as a triangle fan in its message area (origin at the lower left, y up):
// an upright equilateral triangle of side h, or an octagon of 0.9 h, centred; none for other shapes.
std::vector<QPointF> popup_alert_shape(const std::optional<std::string>& shape, double w, double h);

class AlertScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the alert bar")
  Q_PROPERTY(QString key READ qml_key CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(bool is_question READ is_question CONSTANT)
  Q_PROPERTY(bool no_shown READ no_shown NOTIFY setupChanged)
  Q_PROPERTY(QColor background_color READ background_color CONSTANT)
  Q_PROPERTY(QColor shape_color READ shape_color CONSTANT)
  Q_PROPERTY(QVariantList shape_vertices READ qml_shape_vertices NOTIFY shapeChanged)
  Q_PROPERTY(double message_alpha READ message_alpha NOTIFY message_alphaChanged)

 public:
  static constexpr double BLINK_STEP = 0.2;

  AlertScreen(std::string key, std::shared_ptr<PopupAlertAction> action, MessageSource* source, bool high_priority,
              long long msg_id, std::optional<double> timeout, PopupAlertView* bar);
  ~AlertScreen() override;

  const std::string& key() const { return key_; }
  const std::shared_ptr<PopupAlertAction>& popup_alertaction() const { return action_; }
  MessageSource* source() const { return source_; }
  long long msg_id() const { return msg_id_; }
  bool high_priority() const { return high_priority_; }
  std::optional<double> timeout() const { return timeout_; }
  QString message() const { return QString::fromStdString(action_->message); }
  bool is_question() const;
  // The reply word of the OK button: "YES" for a question, "OK" otherwise (set up on the frame after
  // creation).
  const std::string& ack_msg() const { return ack_msg_; }
  bool no_shown() const { return set_up_ && is_question(); }
  QColor background_color() const;
  QColor shape_color() const;
  // The shape in the message area's coordinates, recomputed when the area changes size.
  const std::vector<QPointF>& shape_vertices() const { return vertices_; }
  Q_INVOKABLE void set_message_area(double w, double h);
  double message_alpha() const { return message_alpha_; }
  bool blinking() const { return blinking_; }

  // The buttons, keys and logger buttons.
  Q_INVOKABLE void on_ok_yes();
  Q_INVOKABLE void on_no();
  // The screen became the visible one or was left.
  void entered();
  void left();
  void stop_blinking();

 signals:
  void setupChanged();
  void shapeChanged();
  void message_alphaChanged();

 private:
  QVariantList qml_shape_vertices() const;
  QString qml_key() const { return QString::fromStdString(key_); }
  void set_up();
  void hide();
  void start_blinking();
  void blink_phase(int phase);
  void set_message_alpha(double a);

  std::string key_;
  std::shared_ptr<PopupAlertAction> action_;
  MessageSource* source_;
  bool high_priority_;
  long long msg_id_;
  std::optional<double> timeout_;
  PopupAlertView* bar_;
  std::string ack_msg_ = "OK";
  bool set_up_ = false;
  std::vector<QPointF> vertices_;
  double area_w_ = 0, area_h_ = 0;
  double message_alpha_ = 1.0;
  bool blinking_ = false;
  ClockAnimation blink_;
  ClockEventPtr blink_hold_, timeout_event_;
  bool hidden_ = false;
  Lifeline lifeline_;
};

class PopupAlertView : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(PopupAlertViewBase)
  Q_PROPERTY(double bar_height READ bar_height NOTIFY bar_heightChanged)
  Q_PROPERTY(double bar_width READ bar_width NOTIFY bar_widthChanged)
  Q_PROPERTY(velquist::AlertScreen* current READ current NOTIFY currentChanged)

 public:
  static constexpr int MSG_CHAR_WIDTH = 60;
  static constexpr double MIN_POPUP_WIDTH_DP = 600;
  static constexpr double ALERT_BAR_HEIGHT_URGENT_PCT = 0.8;
  static constexpr double ALERT_BAR_HEIGHT_NORMAL_PCT = 0.25;
  static constexpr double GROW_DURATION = 0.5;
  static constexpr double MINIMIZE_DURATION = 1.0;
  static constexpr double HIDE_DURATION = 0.5;
  static constexpr const char* PREFS_SECTION = "dashboard_preferences";

  explicit PopupAlertView(QQuickItem* parent = nullptr);
  ~PopupAlertView() override;

  // The application's settings; setting them re-reads the display preferences.
  void set_settings(SystemSettings* settings);
  SystemSettings* settings() const { return settings_; }

  // Shows an alert (posted to the GUI thread from elsewhere). A key already shown changes nothing.
  void add_alert(const std::string& key, std::shared_ptr<PopupAlertAction> action, MessageSource* source,
                 bool high_priority = false, long long msg_id = 0, std::optional<double> timeout = std::nullopt);
  void remove_alert(const std::string& key);
  // The shown alerts, in the order they were added.
  std::vector<AlertScreen*> get_active_alerts() const;
  AlertScreen* current() const { return current_; }
  void ok_yes_current_alert();
  void no_current_alert();
  void user_prefs_changed();
  // Start and stop listening to the keyboard.
  void on_enter();
  void on_leave();
  // A key press the bar hears (never consumed): K answers OK/YES, N answers NO.
  void on_key(int key);

  void send_api_alert_msg(MessageSource* source, const std::string& message);
  void send_api_alert_msg_ack(MessageSource* source, long long msg_id);

  double bar_height() const { return bar_height_; }
  double bar_width() const { return bar_width_; }
  double minimize_time() const { return minimize_time_; }
  // The exponential ease in and out of the bar's transitions.
  static double in_out_expo(double t);

 signals:
  void bar_heightChanged();
  void bar_widthChanged();
  void currentChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void do_add(const std::string& key, std::shared_ptr<PopupAlertAction> action, MessageSource* source,
              bool high_priority, long long msg_id, std::optional<double> timeout);
  void do_remove(const std::string& key);
  void set_current(AlertScreen* screen);
  void animate_height(double to, double duration, std::function<void()> done = {});
  void set_bar_height(double h);
  void update_width();
  void minimize();
  bool send(MessageSource* source, const Json& msg);

  SystemSettings* settings_ = nullptr;
  std::vector<std::unique_ptr<AlertScreen>> alerts_;
  AlertScreen* current_ = nullptr;
  // A screen leaving with the hide animation, dropped when it ends.
  std::unique_ptr<AlertScreen> leaving_;
  double bar_height_ = 0;
  double bar_width_;
  double minimize_time_ = 5;
  ClockAnimation height_anim_;
  ClockEventPtr minimize_event_;
  bool listening_ = false;
  Lifeline lifeline_;
};

}  // namespace velquist
