/*
 * Turns the logger's status messages into a section menu and a two-column grid of text cells for
 * the selected section. A message reaches status_updated through the listener that set_shown
 * registers; it is stored if it differs from the last one, and update() then empties the grid and
 * lets one render method refill it. The app and vantri pages draw from local state instead, so
 * they work before a message has come. Render methods read optional JSON fields through small
 * helpers that turn missing or odd values into text rather than failing. menu() and cells() repack
 * the results for QML after the change signals.
 */
#include "views/status/status_view.h"

#include "status/status_message.h"
#include "uix/util/window_util.h"
#include "util/whole_number.h"
#include "util/log.h"
#include "version.h"

#include <QVariantMap>

#include <algorithm>
#include <cctype>
#include <map>

namespace velquist {

namespace {

using Table = std::vector<std::string>;

// In these tables the position of a text is the code it stands for, so entries must keep their
// order and new ones go at the end. The table's size is also the upper bound that status_code_text
// checks.
const Table kInitTable{"Not initialized", "Initialized", "Error initializing"};
const Table kGpsQuality{"No fix", "Weak", "Acceptable", "Strong"};
const Table kCellBuffering{"No", "Yes"};
const Table kCellInit{"Not initialized", "Initialized", "Searching", "Denied", "Registered"};
const Table kWifiInit{"Not initialized", "Initialized"};
const Table kLoggingStatus{"Not logging", "Logging", "Error logging", "SD card not present", "Overflow"};
const Table kTrackStatus{"Searching", "Fixed start/finish", "Detected", "Manually Set"};
const Table kTelemetryStatus{
    "Idle",
    "Connected",
    "Connection terminated",
    "Streaming Key rejected",
    "Data connection failed. SIM card is valid, either no data plan is associated or the plan has expired.",
    "Failed to connect to server",
    "Data connection failed. APN settings possibly wrong.",
    "Unable to join network"};

// Has 31 entries, built once on first use: 0 is Unknown, 1 to 9 Marginal, 10 to 14 OK, 15 to 19
// Good and 20 to 30 Excellent.
const Table& cell_signal_table() {
  static const Table table = [] {
    Table t{"Unknown"};
    for (int i = 1; i <= 30; ++i) {
      t.push_back(i <= 9 ? "Marginal" : i <= 14 ? "OK" : i <= 19 ? "Good" : "Excellent");
    }
    return t;
  }();
  return table;
}

// The text of a value as the status screen shows it: texts as they are, anything else in its JSON form.
std::string value_text(const Json* v) {
  if (!v || v->is_null()) return "";
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

// The pointer returned points into the section, so it is good only while that JSON value stays
// unchanged. A key that is present with a null value gives a non-null pointer.
const Json* field(const Json& section, const char* key) {
  auto it = section.find(key);
  return it == section.end() ? nullptr : &*it;
}

// Reals cut toward zero; a number no long long holds is no value, and the row shows it as unreadable.
std::optional<long long> as_integer(const Json* v) {
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  return json::as_whole_toward_zero(*v);
}

// Null, arrays and objects count as false, even when they hold something. A string counts as true
// as soon as it is not empty, whatever it says.
bool truthy(const Json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return false;
}

// A missing or unreadable duration leaves the value empty, while a real zero shows as 0:00:00.
std::string duration_text(const Json* v) {
  auto ms = as_integer(v);
  return ms ? format_status_duration(*ms) : "";
}

std::string enabled_text(bool enabled) { return enabled ? "Enabled" : "Disabled"; }

}  // namespace

std::string format_status_duration(long long milliseconds) {
  // Days may be negative; the rest of the day never is.
  constexpr long long kDay = 86'400'000;
  // Division cuts toward zero, so a negative time leaves a negative rest that has to borrow a day.
  // For -1 ms, days is 0 and rest is -1; after the correction they are -1 and 86399999, which
  // prints as "-1 day, 23:59:59.999000".
  long long days = milliseconds / kDay;
  long long rest = milliseconds % kDay;
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  // Example: 90061001 ms is 1 day with a rest of 3661001, giving hour 1, minute 61 % 60 = 1,
  // second 3661 % 60 = 1 and 1 ms, so "1 day, 1:01:01.001000".
  const long long hours = rest / 3'600'000;
  const long long minutes = rest / 60'000 % 60;
  const long long seconds = rest / 1000 % 60;
  const long long millis = rest % 1000;
  std::string text;
  if (days != 0) text = fmt::format("{} day{}, ", days, (days == 1 || days == -1) ? "" : "s");
  text += fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
  if (millis != 0) text += fmt::format(".{:03}000", millis);
  return text;
}

std::string status_code_text(const std::vector<std::string>& table, const Json& code,
                             const std::optional<std::string>& default_text) {
  auto n = as_integer(&code);
  // Only JSON integers index the table. as_integer would also accept true or 2.7, and the
  // is_number_integer test keeps those out, so they reach the default or show as themselves. The
  // lower bound must be tested before the cast to an unsigned index.
  if (n && code.is_number_integer() && *n >= 0 && *n < static_cast<long long>(table.size())) {
    return table[static_cast<std::size_t>(*n)];
  }
  if (default_text) return *default_text;
  return value_text(&code);
}

std::string status_menu_text(const std::string& key) {
  static const std::map<std::string, std::string> names{
      {"app", "Application"}, {"system", "Device"},  {"GPS", "GPS"},         {"cell", "Cellular"},
      {"bt", "Bluetooth"},    {"logging", "Logging"}, {"track", "Track"},     {"telemetry", "Telemetry"},
      {"wifi", "WiFi"},       {"imu", "Accel/Gyro"},  {"vantri", "Vantri"}};
  auto it = names.find(key);
  return it == names.end() ? key : it->second;
}

// The two fixed entries go in first and so stay ahead of the sections added later. select() draws
// the app page at once, which needs neither a source nor a clock.
StatusViewModel::StatusViewModel(QObject* parent) : QObject(parent) {
  add_entry("app");
  add_entry("vantri");
  select("app");
}

// Both the pending frame callback and the status listener capture this, so both must be gone
// before the object is.
StatusViewModel::~StatusViewModel() {
  if (pending_update_) pending_update_->cancel();
  set_shown(false);
}

void StatusViewModel::set_status_source(StatusSource source) {
  // The handle in listener_ belongs to the old source, so it has to be removed through that source
  // before the new one is stored. Restoring the shown state then registers with the new source if
  // the screen is open.
  const bool shown = shown_;
  set_shown(false);
  source_ = std::move(source);
  set_shown(shown);
}

void StatusViewModel::set_shown(bool shown) {
  shown_ = shown;
  // Handle 0 means not listening, so a source must hand out other numbers. Repeated calls with
  // true add no second listener. Without a source the shown state is still remembered, and
  // set_status_source registers later.
  if (shown && listener_ == 0 && source_.add_listener) {
    // The pump calls its listeners on the GUI thread, where the removal happens too.
    listener_ = source_.add_listener([this](const Json& message) { status_updated(message); });
  } else if (!shown && listener_ != 0) {
    const auto handle = listener_;
    // Cleared before the call, so a removal that throws still leaves the model not listening.
    // Exceptions are caught here because the destructor also comes this way, and one escaping from
    // it would end the program.
    listener_ = 0;
    try {
      if (source_.remove_listener) source_.remove_listener(handle);
    } catch (...) {
      vlog::log_exception(spdlog::level::warn, "StatusView: removing the status listener failed: ");
    }
  }
}

void StatusViewModel::set_vantri(std::optional<Account> account) {
  logged_in_ = account.has_value();
  account_ = std::move(account);
  // Dropping the earlier request means several account changes within one frame cause a single
  // redraw.
  if (pending_update_) pending_update_->cancel();
  pending_update_ = clock().next_frame([this](double) { update(); });
}

std::string StatusViewModel::vantri_account_message() const {
  if (!logged_in_ || !account_) return kNotLoggedIn;
  return account_->username + " (" + account_->email + ")";
}

void StatusViewModel::add_entry(const std::string& key) { menu_.emplace_back(key, status_menu_text(key)); }

void StatusViewModel::status_updated(const Json& message) {
  auto it = message.find("status");
  if (it == message.end() || !it->is_object()) return;
  const Json& status = *it;
  // The first message with a status object fixes the menu; sections that first turn up in later
  // messages get no entry.
  if (!menu_completed_) {
    menu_completed_ = true;
    std::string names;
    for (const auto& [key, value] : status.items()) {
      add_entry(key);
      names += (names.empty() ? "" : ", ") + status_menu_text(key);
    }
    vlog::info("StatusView: sections {}", names);
    emit menu_changed();
  }
  // An unchanged status stops here, so the grid is not rebuilt and the view is not notified for
  // nothing.
  if (status_ && *status_ == status) return;
  status_ = status;
  update();
}

// The key is not checked against the menu. One without data in the status gives a header over an
// empty grid.
void StatusViewModel::select(const QString& key) {
  selected_ = key.toStdString();
  emit selected_key_changed();
  update();
}

// Null covers four cases alike: no message yet, key absent, value not an object, and empty object.
// The pointer leads into status_ and is stale once the next status is stored.
const Json* StatusViewModel::section(const std::string& key) const {
  if (!status_) return nullptr;
  auto it = status_->find(key);
  if (it == status_->end() || !it->is_object() || it->empty()) return nullptr;
  return &*it;
}

void StatusViewModel::update() {
  header_ = status_menu_text(selected_);
  grid_.clear();
  if (selected_ == "app") {
    render_app();
  } else if (selected_ == "vantri") {
    render_vantri();
  } else {
    static const std::map<std::string, Renderer> renderers{
        {"system", &StatusViewModel::render_system},       {"gps", &StatusViewModel::render_gps},
        {"cell", &StatusViewModel::render_cell},           {"bt", &StatusViewModel::render_bt},
        {"wifi", &StatusViewModel::render_wifi},           {"imu", &StatusViewModel::render_imu},
        {"logging", &StatusViewModel::render_logging},     {"telemetry", &StatusViewModel::render_telemetry},
        {"track", &StatusViewModel::render_track}};
    // The data is looked up under the key as sent, the renderer under its lower-case form: "GPS"
    // finds the status section "GPS" and the renderer "gps". A section without a renderer of its
    // own goes to render_generic.
    std::string lower = selected_;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (const Json* s = section(selected_)) {
      auto it = renderers.find(lower);
      (this->*(it == renderers.end() ? &StatusViewModel::render_generic : it->second))(*s);
    }
  }
  // Sent even when no section was found, so that the view drops the previous section's cells.
  emit cells_changed();
}

void StatusViewModel::add_cell(StatusCell::Kind kind, std::string text) {
  grid_.push_back(StatusCell{kind, std::move(text), false});
}

void StatusViewModel::add_row(const std::string& label, std::string value) {
  add_cell(StatusCell::Kind::Title, label);
  add_cell(StatusCell::Kind::Value, std::move(value));
  // Half the cell count is the number of the row just added, counted from 1, and even rows are
  // light. This holds only while cells are added in pairs. On the app page the log pair is row 1,
  // so the version row brings the size to 4, 4 / 2 = 2, and is light.
  const bool light = (grid_.size() / 2) % 2 == 0;
  grid_[grid_.size() - 1].light = light;
  grid_[grid_.size() - 2].light = light;
}

void StatusViewModel::render_app() {
  add_cell(StatusCell::Kind::Title, "Application Log");
  add_cell(StatusCell::Kind::LogView, "COPY");
  add_row("Application Version", version_string());
}

void StatusViewModel::render_vantri() {
  add_cell(StatusCell::Kind::VantriIcon, "");
  add_cell(StatusCell::Kind::VantriAccount, vantri_account_message());
  if (logged_in_) {
    add_cell(StatusCell::Kind::LogoutButton, "LOGOUT");
  } else {
    add_cell(StatusCell::Kind::LoginButton, "LOGIN");
  }
  // Fills the second column beside the button, keeping the grid in whole rows.
  add_cell(StatusCell::Kind::Empty, "");
}

void StatusViewModel::render_system(const Json& s) {
  std::string version;
  // git_info wins whenever the key is present; otherwise the parts are joined, so 2, 9 and 1 give
  // "2.9.1".
  if (const Json* git = field(s, "git_info")) {
    version = value_text(git);
  } else {
    version = value_text(field(s, "ver_major")) + "." + value_text(field(s, "ver_minor")) + "." +
              value_text(field(s, "ver_bugfix"));
  }
  add_row("Version", version);
  add_row("Serial Number", value_text(field(s, "serial")));
  add_row("Uptime", duration_text(field(s, "uptime")));
}

void StatusViewModel::render_gps(const Json& s) {
  auto code = [&](const char* key, const Table& table) {
    const Json* v = field(s, key);
    return v ? status_code_text(table, *v) : "";
  };
  add_row("Status", code("init", kInitTable));
  add_row("GPS Quality", code("qual", kGpsQuality));
  add_row("Location", value_text(field(s, "lat")) + ", " + value_text(field(s, "lon")));
  add_row("Satellites", value_text(field(s, "sats")));
  add_row("Dilution of precision", value_text(field(s, "DOP")));
}

void StatusViewModel::render_cell(const Json& s) {
  const Json* init = field(s, "init");
  add_row("Status", init ? status_code_text(kCellInit, *init) : "");
  add_row("IMEI", value_text(field(s, "IMEI")));
  // Rebuilding the value as an integer lets a boolean use the table: true becomes 1 and then
  // "Yes". A missing or unreadable value becomes 0, "No", and a code beyond the table also falls
  // to "No".
  add_row("Buffering", status_code_text(kCellBuffering, Json(as_integer(field(s, "buff")).value_or(0)), "No"));
  const Json* sig = field(s, "sig_str");
  // A missing signal is passed as JSON null, which matches no entry and so takes the default, as
  // does a code of 31 or more. A code of 17 reads "Good".
  add_row("Signal strength", status_code_text(cell_signal_table(), sig ? *sig : Json(), "Unknown"));
  add_row("Phone Number", value_text(field(s, "number")));
  std::string state = value_text(field(s, "state"));
  // Only the first letter stays a capital: "SEARCHING" becomes "Searching". The unsigned char is
  // needed because toupper and tolower are undefined for negative values.
  for (std::size_t i = 0; i < state.size(); ++i) {
    const auto c = static_cast<unsigned char>(state[i]);
    state[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  add_row("Network Status", state);
}

void StatusViewModel::render_bt(const Json& s) {
  const Json* init = field(s, "init");
  add_row("Status", init ? status_code_text(kInitTable, *init) : "");
}

void StatusViewModel::render_wifi(const Json& s) {
  auto initialized = as_integer(field(s, "initialized"));
  // Wrapping the converted number again lets a boolean true count as code 1, "Initialized".
  add_row("Status", initialized ? status_code_text(kWifiInit, Json(*initialized)) : "");
  const Json* ap = field(s, "ap");
  add_row("Access Point", enabled_text(ap && ap->is_object() && truthy(field(*ap, "active"))));
  const Json* client = field(s, "client");
  const bool client_on = client && client->is_object() && truthy(field(*client, "active"));
  std::string text = enabled_text(client_on) + " ";
  // client may be null, and is dereferenced here only because client_on already proves it is an
  // object.
  if (client_on) text += truthy(field(*client, "connected")) ? "(Connected)" : "(Disconnected)";
  add_row("Client", text);
}

void StatusViewModel::render_imu(const Json& s) {
  // Unlike the GPS, cellular and Bluetooth pages, a missing init reads "Not initialized" here
  // instead of leaving the value empty.
  add_row("Status", truthy(field(s, "init")) ? "Initialized" : "Not initialized");
}

void StatusViewModel::render_logging(const Json& s) {
  const Json* status = field(s, "status");
  add_row("Status", status ? status_code_text(kLoggingStatus, *status) : "");
  add_row("Logging for", duration_text(field(s, "dur")));
}

void StatusViewModel::render_telemetry(const Json& s) {
  const Json* status = field(s, "status");
  add_row("Status", status ? status_code_text(kTelemetryStatus, *status) : "");
  add_row("Connected for", duration_text(field(s, "dur")));
}

void StatusViewModel::render_track(const Json& s) {
  const Json* status = field(s, "status");
  add_row("Status", status ? status_code_text(kTrackStatus, *status) : "");
  // The same state the toolbar words: a track the logger holds but the catalogue lacks is unknown there too.
  const long long code = as_integer(status).value_or(-1);
  const long long track_id = as_integer(field(s, "trackId")).value_or(0);
  std::optional<TrackMap> found;
  // The catalogue is asked only for a nonzero id, outside the searching state, and when a lookup
  // was set. The Known case below reads found, so it relies on track_detection returning Known
  // only when its last argument is true.
  if (track_id != 0 && code != track_code::SEARCHING && track_lookup_) found = track_lookup_(track_id);
  std::string track;
  switch (track_detection(code, track_id, found.has_value())) {
    case TrackDetection::Known:
      track = found->name;
      if (!found->configuration.empty()) track += " (" + found->configuration + ")";
      break;
    case TrackDetection::UserDefined: track = "User defined"; break;
    case TrackDetection::Unknown: track = "(Unknown Track)"; break;
    case TrackDetection::Searching:
    case TrackDetection::None: track = "No track detected"; break;
  }
  add_row("Track", track);
  // An empty optional never equals 1, so a missing or unreadable flag reads "No", as does a number
  // other than 1. A boolean true converts to 1 and reads "Yes".
  add_row("In lap", as_integer(field(s, "inLap")) == 1 ? "Yes" : "No");
  add_row("Armed", as_integer(field(s, "armed")) == 1 ? "Yes" : "No");
}

void StatusViewModel::render_generic(const Json& s) {
  // Nested objects and arrays appear as JSON text in a single value cell.
  for (const auto& [key, value] : s.items()) add_row(key, value_text(&value));
}

void StatusViewModel::copy_log() {
  try {
    std::string text;
    for (const auto& line : vlog::recent_lines()) text += line + "\r\n";
    paste_clipboard(QString::fromStdString(text));
    emit toast(QStringLiteral("Application log copied to clipboard"));
  } catch (const std::exception& e) {
    vlog::error("ApplicationLogView: Error copying app log to clipboard: {}", e.what());
    emit toast(QStringLiteral("Unable to copy to clipboard\n") + QString::fromUtf8(e.what()));
  }
}

QVariantList StatusViewModel::menu() const {
  QVariantList out;
  for (const auto& [key, text] : menu_) {
    out.append(QVariantMap{{"key", QString::fromStdString(key)}, {"text", QString::fromStdString(text)}});
  }
  return out;
}

QVariantList StatusViewModel::cells() const {
  // Indexed by the numeric value of StatusCell::Kind, so the order must match the enum: VantriIcon
  // is 3 and gives "vantri_icon". A new kind needs its name at the same position here.
  static const char* const kinds[] = {"title", "value", "logview", "vantri_icon", "vantri_account", "login", "logout", "empty"};
  QVariantList out;
  for (const auto& c : grid_) {
    out.append(QVariantMap{{"kind", QString::fromLatin1(kinds[static_cast<int>(c.kind)])},
                           {"text", QString::fromStdString(c.text)},
                           {"light", c.light}});
  }
  return out;
}

// An alpha of 0 makes this colour fully transparent, so these rows show whatever lies behind the
// grid.
QColor StatusViewModel::row_color_1() const {
  const auto& c = RAW_STATUS_BGCOLOR_1;
  return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]));
}

// White at an alpha of 0.1, which lightens the background slightly for rows whose cells have light
// set.
QColor StatusViewModel::row_color_2() const {
  const auto& c = RAW_STATUS_BGCOLOR_2;
  return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]));
}

}  // namespace velquist
