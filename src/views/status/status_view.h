#pragma once
// The System Status screen's logic: the section menu, built from the first status message the screen
// sees, and the two-column grid of the selected section, rebuilt from scratch whenever the status
// changes. StatusView.qml draws it. Everything here runs on the GUI thread.
#include "racecalc/track/track_map.h"
#include "util/frame_clock.h"
#include "util/json.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// "H:MM:SS", ".mmm000" when the milliseconds are not zero, and "N day(s), " in front from one day on.
std::string format_status_duration(long long milliseconds);

// The text of a code in a table: the entry for 0 <= code < size, else the default when there is one,
// else the code itself.
std::string status_code_text(const std::vector<std::string>& table, const Json& code,
                             const std::optional<std::string>& default_text = std::nullopt);

// The menu text of a section key ("GPS" -> "GPS", "imu" -> "Accel/Gyro"); an unknown key is its own text.
std::string status_menu_text(const std::string& key);

// One cell of the grid.
struct StatusCell {
  enum class Kind { Title, Value, LogView, VantriIcon, VantriAccount, LoginButton, LogoutButton, Empty };
  Kind kind = Kind::Value;
  std::string text;
  bool light = false;  // RAW_STATUS_BGCOLOR_2 when true, else RAW_STATUS_BGCOLOR_1
  bool operator==(const StatusCell&) const = default;
};

class StatusViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // [{key, text}] in menu order.
  Q_PROPERTY(QVariantList menu READ menu NOTIFY menu_changed)
  Q_PROPERTY(QString selected_key READ selected_key NOTIFY selected_key_changed)
  Q_PROPERTY(QString header READ header NOTIFY cells_changed)
  // [{kind, text, light}]; kind is "title", "value", "logview", "vantri_icon", "vantri_account",
  // "login", "logout" or "empty".
  Q_PROPERTY(QVariantList cells READ cells NOTIFY cells_changed)
  Q_PROPERTY(QColor row_color_1 READ row_color_1 CONSTANT)
  Q_PROPERTY(QColor row_color_2 READ row_color_2 CONSTANT)

 public:
  // Row backgrounds as RGBA from 0 to 1.
  static constexpr double RAW_STATUS_BGCOLOR_1[4] = {0, 0, 0, 0};
  static constexpr double RAW_STATUS_BGCOLOR_2[4] = {1, 1, 1, 0.1};
  static constexpr const char* kWaitingForData = "Waiting for Data";
  static constexpr const char* kNotLoggedIn = "Not logged in";

  // The catalogue's track for a short id, or no value.
  using TrackLookup = std::function<std::optional<TrackMap>(long long short_id)>;
  struct Account {
    std::string username;
    std::string email;
  };

  explicit StatusViewModel(QObject* parent = nullptr);
  ~StatusViewModel() override;

  // ---- wiring by the application ----
  void set_track_lookup(TrackLookup lookup) { track_lookup_ = std::move(lookup); }
  // Where the screen's status listener goes while it is shown (the status pump's add_listener and
  // remove_listener).
  using StatusListener = std::function<void(const Json& message)>;
  struct StatusSource {
    std::function<std::size_t(StatusListener)> add_listener;
    std::function<void(std::size_t)> remove_listener;
  };
  void set_status_source(StatusSource source);
  // The cloud session: the account while a user is logged in, else no value. Redraws on the next frame.
  void set_vantri(std::optional<Account> account);
  void set_clock(FrameClock* clock) { clock_ = clock; }

  // Entering (true) and leaving (false) the screen: the status listener is added and removed.
  Q_INVOKABLE void set_shown(bool shown);
  bool listening() const { return listener_ != 0; }

  // The status pump's listener.
  void status_updated(const Json& message);
  Q_INVOKABLE void select(const QString& key);
  // Redraws the selected section.
  void update();

  // COPY: the application log to the clipboard.
  Q_INVOKABLE void copy_log();
  Q_INVOKABLE void request_login() { emit on_login_request(); }
  Q_INVOKABLE void request_logout() { emit on_logout_request(); }

  // ---- what the view shows ----
  QVariantList menu() const;
  QString selected_key() const { return QString::fromStdString(selected_); }
  QString header() const { return QString::fromStdString(header_); }
  QVariantList cells() const;
  QColor row_color_1() const;
  QColor row_color_2() const;

  const std::vector<std::pair<std::string, std::string>>& menu_entries() const { return menu_; }
  const std::vector<StatusCell>& grid() const { return grid_; }
  const std::optional<Json>& status() const { return status_; }
  std::string vantri_account_message() const;

 signals:
  void menu_changed();
  void selected_key_changed();
  void cells_changed();
  void on_login_request();
  void on_logout_request();
  void on_tracks_updated();
  // A short notice for the user.
  void toast(const QString& text);

 private:
  using Renderer = void (StatusViewModel::*)(const Json& section);
  void add_entry(const std::string& key);
  void add_cell(StatusCell::Kind kind, std::string text);
  void add_row(const std::string& label, std::string value);
  const Json* section(const std::string& key) const;

  void render_app();
  void render_vantri();
  void render_system(const Json& s);
  void render_gps(const Json& s);
  void render_cell(const Json& s);
  void render_bt(const Json& s);
  void render_wifi(const Json& s);
  void render_imu(const Json& s);
  void render_logging(const Json& s);
  void render_telemetry(const Json& s);
  void render_track(const Json& s);
  void render_generic(const Json& s);

  FrameClock& clock() const { return clock_ ? *clock_ : frame_clock(); }

  std::vector<std::pair<std::string, std::string>> menu_;  // key, text
  bool menu_completed_ = false;
  std::string selected_;
  std::string header_ = kWaitingForData;
  std::vector<StatusCell> grid_;
  std::optional<Json> status_;
  std::optional<Account> account_;
  bool logged_in_ = false;
  TrackLookup track_lookup_;
  StatusSource source_;
  bool shown_ = false;
  std::size_t listener_ = 0;
  FrameClock* clock_ = nullptr;
  ClockEventPtr pending_update_;
};

}  // namespace velquist
