#pragma once
// The pit-stop stopwatch of the dashboard: watches the live 'Speed' and 'CurrentLap' channels; once the car
// has raced (above the exit speed on a lap above 0) and then slows below the trigger speed, a popup opens
// and times the stop; moving off shows the speed against the pit-lane limit; above the exit speed the final
// time flashes and the popup closes. Elapsed time comes from the frame clock, which is monotonic, so a step
// of the wall clock cannot corrupt a stop's time. PitstopTimerView.qml draws it. The check and every timer
// run on the GUI thread; channel values arrive on the data thread and are posted there.
#include "databus/databus.h"
#include "settings/settings_listener.h"
#include "util/color.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velquist {

inline constexpr const char* STOPWATCH_SPEED_CHANNEL = "Speed";
inline constexpr const char* STOPWATCH_CURRENT_LAP = "CurrentLap";
inline constexpr const char* STOPWATCH_NULL_TIME = "";

class PitstopTimerView : public QQuickItem, public SettingsListener {
  Q_OBJECT
  QML_NAMED_ELEMENT(PitstopTimerViewBase)
  Q_INTERFACES(velquist::SettingsListener)
  Q_PROPERTY(QString title READ title WRITE set_title NOTIFY titleChanged)
  Q_PROPERTY(QString current_time READ current_time NOTIFY current_timeChanged)
  Q_PROPERTY(QString exit_speed READ exit_speed NOTIFY exit_speedChanged)
  Q_PROPERTY(QColor exit_speed_color READ qml_exit_speed_color NOTIFY exit_speed_colorChanged)
  Q_PROPERTY(QColor speed_rect_color READ qml_speed_rect_color NOTIFY speed_rect_colorChanged)
  Q_PROPERTY(bool exit_speed_shown READ exit_speed_shown NOTIFY exit_speed_shownChanged)
  Q_PROPERTY(bool popup_open READ popup_open NOTIFY popup_openChanged)
  Q_PROPERTY(double current_speed READ current_speed NOTIFY current_speedChanged)
  Q_PROPERTY(double current_lap READ current_lap NOTIFY current_lapChanged)

 public:
  static constexpr double STOPWATCH_TICK = 0.1;
  static constexpr double FLASH_INTERVAL = 0.25;
  static constexpr int FLASH_COUNT = 10;
  static constexpr double SPEED_ALERT_THRESHOLD = 0.85;
  static constexpr double POPUP_SIZE_HINT_X = 0.75;
  static constexpr double POPUP_SIZE_HINT_Y = 0.8;
  static constexpr const char* PREFS_SECTION = "dashboard_preferences";

  explicit PitstopTimerView(QQuickItem* parent = nullptr);
  ~PitstopTimerView() override;

  // Registers the channel listeners on the bus (the dashboard calls it once).
  void set_databus(DataBus* databus);

  void user_preferences_updated(VelquistUserPrefs& user_prefs) override;
  // The close button: closes the popup and stops the stopwatch.
  Q_INVOKABLE void dismiss();
  // The logger was lost: what the car did until it is back is unknown, so it must race again before a stop
  // counts (a logger plugged in again at a standstill opens nothing), and the last values are forgotten, so
  // none of them counts with the first new one. A stop being timed goes on.
  void link_lost();

  // New channel values, on the GUI thread; each runs the check.
  void set_current_speed(double speed);
  void set_current_lap(double lap);

  QString title() const { return title_; }
  void set_title(const QString& t);
  QString current_time() const { return current_time_; }
  QString exit_speed() const { return exit_speed_; }
  const Rgba& exit_speed_color() const { return exit_speed_color_; }
  const Rgba& speed_rect_color() const { return speed_rect_color_; }
  bool exit_speed_shown() const { return exit_speed_shown_; }
  bool popup_open() const { return popup_open_; }
  double current_speed() const { return current_speed_; }
  double current_lap() const { return current_lap_; }
  bool currently_racing() const { return racing_; }
  bool enabled_by_prefs() const { return enabled_; }
  bool flashing() const { return flashing_; }

 signals:
  void titleChanged();
  void current_timeChanged();
  void exit_speedChanged();
  void exit_speed_colorChanged();
  void speed_rect_colorChanged();
  void exit_speed_shownChanged();
  void popup_openChanged();
  void current_speedChanged();
  void current_lapChanged();

 private:
  QColor qml_exit_speed_color() const { return QColor::fromRgbF(exit_speed_color_[0], exit_speed_color_[1], exit_speed_color_[2], exit_speed_color_[3]); }
  QColor qml_speed_rect_color() const { return QColor::fromRgbF(speed_rect_color_[0], speed_rect_color_[1], speed_rect_color_[2], speed_rect_color_[3]); }
  void check();
  void start();
  void tick();
  void finish();
  void flash();
  void stop_ticking();
  void set_popup_open(bool open);
  void set_current_time(const QString& t);
  void set_exit_speed(const QString& t);
  void set_exit_speed_color(const Rgba& c);
  void set_speed_rect_color(const Rgba& c);
  void set_exit_speed_shown(bool shown);

  QString title_ = QStringLiteral("Pit Stop");
  QString current_time_;
  QString exit_speed_;
  Rgba exit_speed_color_;
  Rgba speed_rect_color_;
  bool exit_speed_shown_ = false;
  bool popup_open_ = false;
  double current_speed_ = 0;
  double current_lap_ = 0;
  bool enabled_ = false;
  long long trigger_speed_ = 0, exit_speed_limit_ = 0, alert_speed_ = 0;
  bool racing_ = false;
  bool flashing_ = false;
  double start_time_ = 0, elapsed_ = 0;
  int flash_count_ = 0;
  ClockEventPtr tick_event_, flash_event_;
  DataBus* databus_ = nullptr;
  ListenerHandle speed_listener_ = 0, lap_listener_ = 0;
  Lifeline lifeline_;
};

}  // namespace velquist
