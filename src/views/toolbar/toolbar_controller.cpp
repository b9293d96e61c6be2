/*
 * Turns logger status messages, application reports and window sizes into the texts, colours and
 * layout flag that the toolbar shows. Texts, progress and icon colours go through setters that
 * store first and emit only on a difference, so a repeated report raises no signal. Two texts work
 * together: status_text_ is what is shown now, current_status_ is what it falls back to. Four
 * frame-clock triggers undo what fades: the receive icon, the GPS icon, an activity text and a
 * completed progress. A status message passes through update_track, update_gps and update_logging
 * in turn, each of which leaves its indicator alone when its section is absent.
 */
#include "views/toolbar/toolbar_controller.h"

#include <QPointer>
#include <stdexcept>
#include <string>

#include "status/status_message.h"
#include "status/status_pump.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "util/log.h"

namespace velquist {

namespace {

constexpr Rgba TELEMETRY_COLORS[] = {
    {0.0, 1.0, 0.0, 0.2},  // TELEMETRY_IDLE
    {0.0, 1.0, 0.0, 1.0},  // TELEMETRY_ACTIVE
    {1.0, 1.0, 0.0, 1.0},  // TELEMETRY_CONNECTING
    {1.0, 0.0, 0.0, 1.0},  // TELEMETRY_ERROR
};
constexpr Rgba DATA_RX_COLORS[] = {
    {0.0, 0.8, 1.0, 0.2},  // DATA_NO_RX
    {0.0, 0.8, 1.0, 1.0},  // DATA_RX
};
constexpr Rgba GPS_COLORS[] = {
    {0.3, 0.3, 0.3, 0.2},  // GPS_NO_DATA
    {1.0, 0.0, 0.0, 1.0},  // GPS_NO_LOCK
    {1.0, 1.0, 0.0, 1.0},  // GPS_MARGINAL
    {0.0, 1.0, 0.0, 1.0},  // GPS_HIGH_QUALITY
};
constexpr Rgba LOGGING_COLORS[] = {
    {0.0, 1.0, 0.0, 0.2},   // LOGGING_IDLE
    {0.0, 1.0, 0.0, 1.0},   // LOGGING_ACTIVE
    {1.0, 0.0, 0.0, 1.0},   // LOGGING_ERROR
    {1.0, 0.64, 0.0, 1.0},  // LOGGING_ERROR_SD_NOT_PRESENT
    {1.0, 0.0, 0.0, 1.0},   // LOGGING_ERROR_OTHER
};

// The table's own length is the bound, so a new state needs its row in the order of the state
// constants. GPS_COLORS has four rows: 3 gives the last one, 4 and -1 give no value.
template <std::size_t N>
std::optional<Rgba> lookup(const Rgba (&table)[N], int state) {
  if (state < 0 || static_cast<std::size_t>(state) >= N) return std::nullopt;
  return table[state];
}

// A whole-number key the track text cannot do without.
long long required_code(const Json& section, const char* key) {
  auto it = section.find(key);
  if (it == section.end()) throw std::runtime_error(std::string("missing key '") + key + "'");
  // A boolean counts as a code, true as 1 and false as 0. Anything else must pass as_whole or it
  // throws, and update_track catches that.
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (auto w = json::as_whole(*it)) return *w;
  throw std::runtime_error(std::string("'") + key + "' is not a whole number: " + it->dump());
}

}  // namespace

std::optional<Rgba> ToolbarController::telemetry_state_color(int state) {
  return lookup(TELEMETRY_COLORS, state);
}
std::optional<Rgba> ToolbarController::data_rx_state_color(int state) {
  return lookup(DATA_RX_COLORS, state);
}
std::optional<Rgba> ToolbarController::gps_state_color(int state) {
  return lookup(GPS_COLORS, state);
}
std::optional<Rgba> ToolbarController::logging_state_color(int state) {
  return lookup(LOGGING_COLORS, state);
}

// Maps onto the four GPS states only, which is why update_gps may dereference the colour without a
// check. A missing or negative code means no data, 0 no lock, 1 marginal, and 2 or more high
// quality.
int ToolbarController::gps_state_from_quality(std::optional<long long> qual) {
  if (!qual || *qual < 0) return GPS_NO_DATA;
  if (*qual == 0) return GPS_NO_LOCK;
  if (*qual == 1) return GPS_MARGINAL;
  return GPS_HIGH_QUALITY;
}

ToolbarController::ToolbarController(QObject* parent) : QObject(parent) {
  // The triggers die with this object, and a trigger that is gone never runs its callback.
  FrameClock& clock = frame_clock();
  data_rx_trigger_ = clock.create_trigger(
      [this](double) {
        set_color(data_rx_, *data_rx_state_color(DATA_NO_RX), &ToolbarController::data_rx_color_changed);
      },
      TOOLBAR_DATA_RX_DURATION);
  gps_trigger_ = clock.create_trigger(
      [this](double) { set_color(gps_, *gps_state_color(GPS_NO_DATA), &ToolbarController::gps_color_changed); },
      STATUS_LINGER_DURATION);
  activity_trigger_ =
      clock.create_trigger([this](double) { set_status_text(current_status_); }, ACTIVITY_MESSAGE_LINGER_DURATION);
  progress_trigger_ = clock.create_trigger(
      [this](double) {
        set_progress_value(0);
        set_status_text(current_status_);
      },
      PROGRESS_COMPLETE_LINGER_DURATION);
}

ToolbarController::~ToolbarController() {
  // The callbacks capture a bare this, so none may stay pending once the object goes. The
  // constructor sets all four triggers, hence no null check.
  for (auto* t : {&data_rx_trigger_, &gps_trigger_, &activity_trigger_, &progress_trigger_}) (*t)->cancel();
}

QColor ToolbarController::to_qcolor(const Rgba& c) {
  return ColorScheme::to_qcolor(c);
}

double ToolbarController::toolbar_height() const {
  // 40 dp for one row, 80 dp when narrow. It depends on nothing else that the controller tracks,
  // so the property shares narrow_changed as its signal.
  return dp(narrow() ? 2 * TOOLBAR_HEIGHT_DP : TOOLBAR_HEIGHT_DP);
}

void ToolbarController::set_status_text(const QString& text) {
  if (text == status_text_) return;
  status_text_ = text;
  emit status_text_changed();
}

void ToolbarController::set_progress_value(double value) {
  if (value == progress_value_) return;
  progress_value_ = value;
  emit progress_value_changed();
}

void ToolbarController::set_track_text(const QString& text) {
  if (text == track_text_) return;
  track_text_ = text;
  emit track_text_changed();
}

// The signal comes as a member pointer, so one setter serves all four icons. The field is written
// before the signal goes out, because a handler reads the colour back through the getter.
void ToolbarController::set_color(Rgba& field, const Rgba& value, void (ToolbarController::*changed)()) {
  if (field == value) return;
  field = value;
  emit(this->*changed)();
}

void ToolbarController::mainMenu() {
  emit on_main_menu();
}

// Shows the text and also keeps it as the one to return to. A pending activity trigger is left
// running: when it fires it sets current_status_, which by then is this message or a later one.
void ToolbarController::on_status(const QString& msg, bool isAlert) {
  set_status_text(msg);
  if (current_status_ != msg) {
    current_status_ = msg;
    emit current_status_changed();
  }
  const QColor color = to_qcolor(isAlert ? ColorScheme::get_alert() : ColorScheme::get_light_primary_text());
  if (color != status_text_color_) {
    status_text_color_ = color;
    emit status_text_color_changed();
  }
}

void ToolbarController::on_activity(const QString& msg) {
  set_status_text(msg);
  activity_trigger_->arm();
}

void ToolbarController::end_activity(const QString& activity, const QString& outcome) {
  // The fill measured the work that ended: short of complete (the work failed part way) it means nothing any
  // more and goes now; a complete one lingers its time.
  if (progress_value_ != 100) set_progress_value(0);
  if (!outcome.isEmpty()) {
    // The outcome is news of its own: it gets the whole linger, however long the work took.
    activity_trigger_->cancel();
    set_status_text(outcome);
    activity_trigger_->arm();
    return;
  }
  // Another text has taken the activity's place meanwhile. It stays, and so does the trigger that
  // will end it.
  if (status_text_ != activity) return;
  activity_trigger_->cancel();
  set_status_text(current_status_);
}

void ToolbarController::on_progress(double value) {
  set_progress_value(value);
  // The comparison is exact: 99.9 arms nothing and the fill stays until another value or
  // end_activity changes it.
  if (value == 100) progress_trigger_->arm();
}

void ToolbarController::on_data_rx(bool value) {
  // Cancelled before it is armed again, so that the 0.1 s count from the latest message and not
  // from the first of a burst.
  data_rx_trigger_->cancel();
  set_color(data_rx_, *data_rx_state_color(value ? DATA_RX : DATA_NO_RX), &ToolbarController::data_rx_color_changed);
  data_rx_trigger_->arm();
}

void ToolbarController::on_tele_status(int status) {
  auto color = telemetry_state_color(status);
  if (!color) {
    vlog::error("ToolbarView: Invalid telemetry status: {}", status);
    return;
  }
  // TELEMETRY_START_COLOR matches no row of the table, so the first valid state is signalled even
  // when it is TELEMETRY_IDLE.
  set_color(telemetry_, *color, &ToolbarController::telemetry_color_changed);
}

void ToolbarController::on_width(double width, double window_width, double window_height) {
  // Both conditions must hold. With one pixel per dp, a 600 wide toolbar in a 600 x 1000 window is
  // narrow, while the same toolbar in an 800 x 600 window is not.
  const bool narrow = width < dp(NARROW_WIDTH_THRESHOLD_DP) && window_height > window_width;
  // narrow_ starts without a value, which equals neither true nor false, so the first call emits
  // whatever the layout is.
  if (narrow_ == narrow) return;
  narrow_ = narrow;
  emit narrow_changed();
}

void ToolbarController::set_status_pump(StatusPump& pump) {
  // The listener holds a QPointer and not this, since the registration is not undone when the
  // toolbar is destroyed.
  pump.add_listener([self = QPointer<ToolbarController>(this)](const Json& message) {
    if (self) self->on_vq_status_updated(message);
  });
}

void ToolbarController::on_vq_status_updated(const Json& message) {
  auto status = StatusMessage::from_json(message);
  if (!status) {
    vlog::warning("ToolbarView: not a status message: {}", vlog::outside_text(json::to_wire(message)));
    return;
  }
  update_track(*status);
  update_gps(*status);
  update_logging(*status);
}

void ToolbarController::update_track(const StatusMessage& message) {
  const Json* track = message.section(status_section::TRACK);
  if (!track) return;
  // Errors end here, so a bad track section keeps the previous track text and still lets the GPS
  // and logging updates run.
  try {
    const long long status = required_code(*track, "status");
    // While searching, trackId is not read at all and may be missing. Id 0 means that no lookup is
    // made, so those messages work without a catalogue too.
    const long long track_id = status == track_code::SEARCHING ? 0 : required_code(*track, "trackId");
    std::optional<TrackMap> found;
    if (track_id != 0) {
      if (!track_lookup_) throw std::runtime_error("no track catalogue");
      found = track_lookup_(track_id);
    }
    QString text;
    switch (track_detection(status, track_id, found.has_value())) {
      case TrackDetection::Searching: text = QStringLiteral("Searching for Track"); break;
      case TrackDetection::UserDefined: text = QStringLiteral("User defined Track"); break;
      // Dereferencing found relies on track_detection answering Known only when told that the
      // lookup had a result.
      case TrackDetection::Known: text = QString::fromStdString(found->full_name()); break;
      case TrackDetection::Unknown: text = QStringLiteral("(Unknown Track)"); break;
      case TrackDetection::None: text = QStringLiteral("No track detected"); break;
    }
    set_track_text(text);
  } catch (const std::exception& e) {
    vlog::error("ToolbarView: Could not retrieve track detection status: {}", e.what());
  }
}

void ToolbarController::update_gps(const StatusMessage& message) {
  auto gps = message.gps();
  if (!gps) return;
  // Every message with a GPS section restarts the 2.0 s, even when the colour stays the same. The
  // icon greys out only after that long without one.
  gps_trigger_->cancel();
  set_color(gps_, *gps_state_color(gps_state_from_quality(gps->qual)), &ToolbarController::gps_color_changed);
  gps_trigger_->arm();
}

void ToolbarController::update_logging(const StatusMessage& message) {
  auto logging = message.logging();
  if (!logging || !logging->status) return;
  const long long code = *logging->status;
  // The range is checked on the long long before the cast to int. Codes from 0 to 4 pass as they
  // are; 9 or -1 becomes LOGGING_ERROR_OTHER, so the table lookup below has a value.
  const int state =
      (code >= LOGGING_IDLE && code <= LOGGING_ERROR_OTHER) ? static_cast<int>(code) : LOGGING_ERROR_OTHER;
  set_color(logging_, *logging_state_color(state), &ToolbarController::logging_color_changed);
}

}  // namespace velquist
