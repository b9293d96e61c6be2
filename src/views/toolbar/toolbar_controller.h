#pragma once
// The toolbar's state: connection and activity texts with their decays, command-sequence progress, and
// the logging, GPS, telemetry-uplink and data-receive indicators. It decides nothing itself: the status
// pump hands it every logger status message and the application reports texts, progress, received
// messages and the uplink state. ToolbarView.qml draws it. Every call comes on the GUI thread.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "racecalc/track/track_map.h"
#include "util/color.h"
#include "util/frame_clock.h"
#include "util/json.h"

namespace velquist {

class StatusMessage;
class StatusPump;

class ToolbarController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString status_text READ status_text NOTIFY status_text_changed)
  Q_PROPERTY(QString current_status READ current_status NOTIFY current_status_changed)
  // Unset (invalid) until the first on_status: the label then keeps the theme's text colour.
  Q_PROPERTY(QColor status_text_color READ status_text_color NOTIFY status_text_color_changed)
  Q_PROPERTY(double progress_value READ progress_value NOTIFY progress_value_changed)
  Q_PROPERTY(QString track_text READ track_text NOTIFY track_text_changed)
  Q_PROPERTY(QColor logging_color READ logging_color NOTIFY logging_color_changed)
  Q_PROPERTY(QColor gps_color READ gps_color NOTIFY gps_color_changed)
  Q_PROPERTY(QColor telemetry_color READ telemetry_color NOTIFY telemetry_color_changed)
  Q_PROPERTY(QColor data_rx_color READ data_rx_color NOTIFY data_rx_color_changed)
  Q_PROPERTY(bool narrow READ narrow NOTIFY narrow_changed)
  Q_PROPERTY(double toolbar_height READ toolbar_height NOTIFY narrow_changed)

 public:
  // Uplink states, as the application's telemetry events give them.
  static constexpr int TELEMETRY_IDLE = 0;
  static constexpr int TELEMETRY_ACTIVE = 1;
  static constexpr int TELEMETRY_CONNECTING = 2;
  static constexpr int TELEMETRY_ERROR = 3;
  // Data receive.
  static constexpr int DATA_NO_RX = 0;
  static constexpr int DATA_RX = 1;
  // The toolbar's own GPS states; the logger's quality codes map onto them.
  static constexpr int GPS_NO_DATA = 0;
  static constexpr int GPS_NO_LOCK = 1;
  static constexpr int GPS_MARGINAL = 2;
  static constexpr int GPS_HIGH_QUALITY = 3;
  // The logger's logging status codes.
  static constexpr int LOGGING_IDLE = 0;
  static constexpr int LOGGING_ACTIVE = 1;
  static constexpr int LOGGING_ERROR = 2;
  static constexpr int LOGGING_ERROR_SD_NOT_PRESENT = 3;
  static constexpr int LOGGING_ERROR_OTHER = 4;

  static constexpr double TOOLBAR_DATA_RX_DURATION = 0.1;           // s the receive icon stays bright
  static constexpr double STATUS_LINGER_DURATION = 2.0;             // s until the GPS icon greys out
  static constexpr double ACTIVITY_MESSAGE_LINGER_DURATION = 7.5;   // s until an activity text gives way
  static constexpr double PROGRESS_COMPLETE_LINGER_DURATION = 7.0;  // s until a completed progress clears
  static constexpr double TOOLBAR_HEIGHT_DP = 40;
  static constexpr double NARROW_WIDTH_THRESHOLD_DP = 700;

  // Colours of the indicators before their first state arrives.
  static constexpr Rgba LOGGING_START_COLOR{0.0, 1.0, 0.0, 0.2};
  static constexpr Rgba GPS_START_COLOR{0.3, 0.3, 0.3, 0.2};
  static constexpr Rgba TELEMETRY_START_COLOR{0.0, 1.0, 1.0, 0.2};
  static constexpr Rgba DATA_RX_START_COLOR{0.0, 0.8, 1.0, 0.2};

  // The colour of each state; no value for a state outside the table.
  static std::optional<Rgba> telemetry_state_color(int state);
  static std::optional<Rgba> data_rx_state_color(int state);
  static std::optional<Rgba> gps_state_color(int state);
  static std::optional<Rgba> logging_state_color(int state);
  // The logger's GPS quality code as a toolbar GPS state (no code: GPS_NO_DATA).
  static int gps_state_from_quality(std::optional<long long> qual);

  // The track catalogue's lookup by short id; no value for an id it lacks. May throw.
  using TrackLookup = std::function<std::optional<TrackMap>(long long short_id)>;

  explicit ToolbarController(QObject* parent = nullptr);
  ~ToolbarController() override;

  // Registers on_vq_status_updated with the pump for good; a message that comes after the toolbar is
  // gone is dropped.
  void set_status_pump(StatusPump& pump);
  // The status-pump listener: the whole {"status": {...}} message; updates the track text, then the GPS
  // icon, then the logging icon.
  void on_vq_status_updated(const Json& message);
  void set_track_manager(TrackLookup lookup) { track_lookup_ = std::move(lookup); }

  QString status_text() const { return status_text_; }
  QString current_status() const { return current_status_; }
  QColor status_text_color() const { return status_text_color_; }
  double progress_value() const { return progress_value_; }
  QString track_text() const { return track_text_; }
  QColor logging_color() const { return to_qcolor(logging_); }
  QColor gps_color() const { return to_qcolor(gps_); }
  QColor telemetry_color() const { return to_qcolor(telemetry_); }
  QColor data_rx_color() const { return to_qcolor(data_rx_); }
  const Rgba& logging_rgba() const { return logging_; }
  const Rgba& gps_rgba() const { return gps_; }
  const Rgba& telemetry_rgba() const { return telemetry_; }
  const Rgba& data_rx_rgba() const { return data_rx_; }
  bool narrow() const { return narrow_.value_or(false); }
  // No value until the toolbar first learned its width.
  std::optional<bool> narrow_state() const { return narrow_; }
  double toolbar_height() const;

  // Raises on_main_menu; the application opens or closes the side menu.
  Q_INVOKABLE void mainMenu();
  // The lasting status text; an alert is drawn in the alert colour until the next status.
  Q_INVOKABLE void on_status(const QString& msg, bool isAlert);
  // A passing activity text; the status text returns 7.5 s after the first one since it last did.
  Q_INVOKABLE void on_activity(const QString& msg);
  // The work an activity text announced has ended. An outcome takes the activity's place and stays the whole
  // linger from now; with none, the status text returns at once while `activity` is still the text shown.
  // A fill short of 100 (the work stopped part way) goes at once.
  Q_INVOKABLE void end_activity(const QString& activity, const QString& outcome = {});
  // Percent of the current command sequence; exactly 100 clears the fill 7.0 s later.
  Q_INVOKABLE void on_progress(double value);
  // A message arrived (true): the receive icon is bright for 0.1 s after the latest one.
  Q_INVOKABLE void on_data_rx(bool value);
  Q_INVOKABLE void on_tele_status(int status);
  // The toolbar's width changed (or the window's size): works out the narrow layout.
  Q_INVOKABLE void on_width(double width, double window_width, double window_height);

 signals:
  void on_main_menu();
  void status_text_changed();
  void current_status_changed();
  void status_text_color_changed();
  void progress_value_changed();
  void track_text_changed();
  void logging_color_changed();
  void gps_color_changed();
  void telemetry_color_changed();
  void data_rx_color_changed();
  void narrow_changed();

 private:
  static QColor to_qcolor(const Rgba& c);
  void set_status_text(const QString& text);
  void set_progress_value(double value);
  void set_track_text(const QString& text);
  void set_color(Rgba& field, const Rgba& value, void (ToolbarController::*changed)());
  void update_track(const StatusMessage& message);
  void update_gps(const StatusMessage& message);
  void update_logging(const StatusMessage& message);

  QString status_text_;
  QString current_status_;
  QColor status_text_color_;
  double progress_value_ = 0;
  QString track_text_;
  Rgba logging_ = LOGGING_START_COLOR;
  Rgba gps_ = GPS_START_COLOR;
  Rgba telemetry_ = TELEMETRY_START_COLOR;
  Rgba data_rx_ = DATA_RX_START_COLOR;
  std::optional<bool> narrow_;
  TrackLookup track_lookup_;

  std::shared_ptr<Trigger> data_rx_trigger_;
  std::shared_ptr<Trigger> gps_trigger_;
  std::shared_ptr<Trigger> activity_trigger_;
  std::shared_ptr<Trigger> progress_trigger_;
};

}  // namespace velquist
