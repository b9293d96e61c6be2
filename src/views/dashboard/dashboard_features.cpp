#include "views/dashboard/dashboard_features.h"

#include "alerts/alert_action.h"
#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "help/help_info.h"
#include "settings/system_settings.h"
#include "settings/velquist_user_prefs.h"
#include "status/status_pump.h"
#include "theme/metrics.h"
#include "tracks/track_manager.h"
#include "util/whole_number.h"
#include "util/json_node.h"
#include "util/log.h"
#include "views/dashboard/dashboard_host.h"
#include "views/dashboard/popup_alert_view.h"
#include "uix/dialog/alert_view.h"
#include "uix/toast.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace velquist {

namespace {

constexpr const char* kPanelUrl = "qrc:/qt/qml/Velquist/src/widgets/tracks/TrackBuilderPanel.qml";

long long epoch_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The time-out preference as whole seconds; none when it is not a whole number.
std::optional<double> whole_seconds(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::size_t digits = begin;
  if (digits < end && (text[digits] == '-' || text[digits] == '+')) ++digits;
  if (digits == end) return std::nullopt;
  for (std::size_t i = digits; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  try {
    return static_cast<double>(std::stoll(text.substr(begin, end - begin)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

DashboardFeatures::DashboardFeatures(DashboardHost& host)
    : host_(host),
      vq_api_(host.dashboard_parts().vq_api),
      status_pump_(host.dashboard_parts().status_pump),
      track_manager_(host.dashboard_parts().track_manager),
      databus_(host.dashboard_parts().databus),
      settings_(host.dashboard_parts().settings) {}

void DashboardFeatures::config_changed() {
  // A loaded or written configuration may have switched auto-detection on or changed the track.
  _race_setup();
}

DashboardFeatures::~DashboardFeatures() {
  lifeline_.cut();
  if (open_event_) open_event_->cancel();
  if (dismiss_event_) dismiss_event_->cancel();
  if (dialog_) QMetaObject::invokeMethod(dialog_.data(), "dismiss");
  if (builder_) {
    builder_->cleanup();
    delete builder_.data();
  }
  if (status_pump_ && status_listener_) {
    try {
      status_pump_->remove_listener(status_listener_);
    } catch (const std::exception&) {
    }
  }
  if (vq_api_) {
    if (connect_listener_) {
      try {
        vq_api_->remove_connect_listener(connect_listener_);
      } catch (const std::exception&) {
      }
    }
    if (alert_listener_) vq_api_->removeListener("alertmessage", alert_listener_);
    if (button_listener_) vq_api_->removeListener("button", button_listener_);
  }
}

void DashboardFeatures::set_up() {
  if (set_up_) return;
  set_up_ = true;
  if (status_pump_) {
    status_listener_ = status_pump_->add_listener(lifeline_.guard([this](const Json& m) { status_updated(m); }));
  }
  if (vq_api_) {
    connect_listener_ = vq_api_->add_connect_listener([this] { _on_vq_connect(); });
    alert_listener_ = vq_api_->addListener("alertmessage", [this](const Json& m, MessageSource* s) { _on_alertmessage(m, s); });
    button_listener_ = vq_api_->addListener("button", [this](const Json& m, MessageSource* s) { _on_api_button(m, s); });
    if (vq_api_->connected()) _race_setup();
  }
}

// ------------------------------------------------------------------------------------------ track setup

void DashboardFeatures::status_updated(const Json& status) {
  const Json& body = json::get_or_null(status, "status");
  // The logger's own track detection first: a setup this status starts must know of it.
  const Json& track_status = json::get_or_null(json::get_or_null(body, "track"), "status");
  const std::optional<int> track_code = json::as_whole_toward_zero<int>(track_status);
  if (track_status.is_number() && !track_code) {
    vlog::warning("DashboardView: ignoring a track status out of range: {}", json::to_wire(track_status));
  } else if (track_code) {
    const bool had_track = logger_has_track();
    logger_track_status_ = *track_code;
    const bool opening = open_event_ && open_event_->is_active();
    const bool asking = builder_ && dismiss_event_ && dismiss_event_->is_active();
    if (!had_track && logger_has_track() && (opening || asking)) {
      // The setup would ask about a track the logger has just found. Unless the user chose to build one,
      // it goes without a cancel being stored.
      vlog::info("DashboardView: the logger detected its track; the track setup is not needed");
      if (opening) open_event_->cancel();
      if (asking) dismiss_track_setup();
    }
  }
  const Json& gps = json::get_or_null(body, "GPS");
  if (!gps.is_object()) return;
  const int previous = gps_sample_.gps_qual;
  auto number = [&gps](const char* key, double def) {
    const Json& v = json::get_or_null(gps, key);
    return v.is_number() ? v.get<double>() : def;
  };
  const Json& qual = json::get_or_null(gps, "qual");
  const std::optional<int> quality = qual.is_number() ? json::as_whole_toward_zero<int>(qual) : GpsConfig::GPS_QUALITY_NO_FIX;
  if (!quality) {
    vlog::warning("DashboardView: ignoring a GPS status with its quality out of range: {}", json::to_wire(qual));
    return;
  }
  gps_sample_.gps_qual = *quality;
  gps_sample_.latitude = number("lat", 0);
  gps_sample_.longitude = number("lon", 0);
  if (previous <= GpsConfig::GPS_QUALITY_NO_FIX && gps_sample_.gps_qual > GpsConfig::GPS_QUALITY_NO_FIX) _race_setup();
}

void DashboardFeatures::_on_vq_connect() {
  // The search thread: the setup runs on the frame after the link reports the logger.
  post_to_gui(lifeline_.guard([this] {
    frame_clock().next_frame(lifeline_.guard([this](double) { _race_setup(); }));
  }));
}

bool DashboardFeatures::current_screen() const {
  // The application shows its main screens one at a time by their visibility.
  return host_.dashboard_item().isVisible();
}

void DashboardFeatures::_race_setup() {
  if (!current_screen()) return;
  if (!vq_api_ || !vq_api_->connected()) return;
  if (!gps_sample_.is_locked()) return;
  LgxConfig* config = host_.track_setup_config();
  if (!config || !config->trackConfig.autoDetect) return;
  if (!track_manager_ || !settings_) return;
  if (logger_has_track()) {
    // The logger found its track in its own database (what the status screen shows): nothing to ask.
    vlog::info("DashboardView: the logger reports its track ({}), skipping auto configuration", logger_track_status_);
    return;
  }

  const TrackMap current = config->trackConfig.track.to_trackmap();
  const GeoPoint here = gps_sample_.geopoint();
  const std::vector<TrackMap> nearby = track_manager_->find_nearby_tracks(here);
  VelquistUserPrefs& prefs = settings_->userPrefs();

  const long long set_at = prefs.get_last_selected_track_timestamp();
  const bool recent = epoch_seconds_now() <= set_at + AUTO_CONFIGURE_WAIT_PERIOD_DAYS * 24LL * 3600LL;
  const long long current_id = current.short_id();
  const bool current_nearby = std::any_of(nearby.begin(), nearby.end(),
                                          [current_id](const TrackMap& t) { return t.short_id() == current_id; });
  if (current_nearby && recent) {
    vlog::info("DashboardView: Nearby track was recently set, skipping auto configuration");
    return;
  }

  if (nearby.size() == 1) {
    const TrackMap& track = nearby.front();
    vlog::info("DashboardView: auto selecting track {}({})", vlog::escape_controls(track.name), track.short_id());
    apply_track(track);
    return;
  }

  GeoPoint cancelled;
  try {
    cancelled = GeoPoint::from_string(prefs.get_user_cancelled_location());
  } catch (const std::exception& e) {
    vlog::warning("DashboardView: ignoring the stored cancel location: {}", e.what());
  }
  const double radius =
      cancelled.meters_to_degrees(TrackManager::TRACK_DEFAULT_SEARCH_RADIUS_METERS, TrackManager::TRACK_DEFAULT_SEARCH_BEARING_DEGREES);
  if (cancelled.withinCircle(here, radius)) {
    vlog::info("DashboardView: Still near the same location where the user last cancelled track configuration. "
               "Not pestering again");
    return;
  }
  if (open_event_) open_event_->cancel();
  open_event_ = frame_clock().next_frame(lifeline_.guard([this](double) { open_track_setup(); }));
}

void DashboardFeatures::apply_track(const TrackMap& track_map) {
  LgxConfig* config = host_.track_setup_config();
  if (!config) return;
  TrackConfig& track_config = config->trackConfig;
  track_config.track.import_trackmap(track_map);
  track_config.stale = true;
  if (shared_config_ && shared_config_ != config) {
    shared_config_->trackConfig.track.import_trackmap(track_map);
    shared_config_->trackConfig.stale = true;
  }
  _set_vq_track(track_config, track_map);
}

void DashboardFeatures::_set_vq_track(const TrackConfig& track_cfg, const TrackMap& track_map) {
  if (vq_api_) {
    vq_api_->setTrackCfg(track_cfg.toJson());
    vq_api_->sendFlashConfig();
  }
  if (settings_) settings_->userPrefs().set_last_selected_track(track_map.track_id.value_or("0"), epoch_seconds_now(), "0,0");
}

void DashboardFeatures::open_track_setup() {
  // A later trigger while the user is still asked changes nothing.
  if (builder_) return;
  builder_ = new TrackBuilderView(vq_api_, databus_, track_manager_, gps_sample_.geopoint(), true, provider_factory_);
  TrackBuilderView* wizard = builder_.data();
  // A wizard already released has no say.
  builder_->on_track_complete = [this, wizard](const std::optional<TrackMap>& track) {
    if (builder_.data() == wizard) on_track_complete(track);
  };
  connect(builder_.data(), &TrackBuilderView::on_progress, this, [this](const QString& screen) {
    // The user chose to build a track: it takes as long as it takes.
    if (screen == QStringLiteral("track_type") && dismiss_event_) dismiss_event_->cancel();
  });
  show_track_setup_dialog();
  builder_->start();
  // A dismissal by time is no answer: nothing is stored, and the question may come back.
  dismiss_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { dismiss_track_setup(); }),
                                               TRACK_SETUP_DISMISS_SEC);
  emit track_setup_opened();
}

void DashboardFeatures::show_track_setup_dialog() {
  QQuickItem& item = host_.dashboard_item();
  QQmlEngine* engine = qmlEngine(&item);
  if (!engine) return;  // a bare dashboard (tests) keeps the wizard without a look
  QQmlComponent component(engine, QUrl(QString::fromLatin1(kPanelUrl)));
  QObject* made = component.createWithInitialProperties({{"builder", QVariant::fromValue(builder_.data())}},
                                                        qmlContext(&item));
  auto* panel = qobject_cast<QQuickItem*>(made);
  if (!panel) {
    vlog::error("DashboardView: cannot build the track setup: {}", component.errorString().toStdString());
    delete made;
    return;
  }
  // The panel goes with the wizard it shows.
  panel->setParent(builder_.data());
  QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
  QQuickWindow* window = item.window();
  const double w = std::min(window ? double(window->width()) : item.width(), dp(TRACK_SETUP_DIALOG_DP));
  const double h = std::min(window ? double(window->height()) : item.height(), dp(TRACK_SETUP_DIALOG_DP));
  QPointer<DashboardFeatures> self(this);
  dialog_ = Dialogs(*engine).editor_popup(
      QString::fromLatin1(TRACK_SETUP_TITLE), panel,
      [self](bool) {
        if (self) self->close_track_setup();
      },
      {{"size", QVariantList{w, h}}, {"hide_ok", true}, {"cancel_label", QStringLiteral("CLOSE")}});
  if (dialog_) {
    // However the dialog goes (an answer, a time-out, the back key), the wizard goes with it.
    connect(dialog_.data(), &QObject::destroyed, this, [this] {
      if (builder_) dismiss_track_setup();
    });
  }
}

void DashboardFeatures::on_track_complete(const std::optional<TrackMap>& track) {
  if (!track) {
    cancel_track_setup();
    return;
  }
  vlog::info("DashboardView: setting track_map: {}", track->to_string());
  if (track_manager_) {
    try {
      track_manager_->add_track(*track);
    } catch (const std::exception& e) {
      // The track is used all the same; the user learns it is not kept, and why.
      vlog::error("DashboardView: could not save the track: {}", vlog::outside_text(e.what()));
      toast(QString::fromStdString(TrackManager::save_failed_toast(e.what())));
    }
  }
  apply_track(*track);
  dismiss_track_setup();
}

void DashboardFeatures::close_track_setup() {
  if (!builder_) return;
  cancel_track_setup();
}

void DashboardFeatures::cancel_track_setup() {
  if (settings_) settings_->userPrefs().set_last_selected_track("0", 0, gps_sample_.geopoint().to_string());
  if (!help_) help_ = new HelpInfo(this);
  help_->help_popup(QStringLiteral("lap_setup"), &host_.dashboard_item(), QStringLiteral("right_mid"));
  dismiss_track_setup();
}

void DashboardFeatures::dismiss_track_setup() {
  if (dismiss_event_) {
    dismiss_event_->cancel();
    dismiss_event_.reset();
  }
  if (dialog_) {
    QObject* dialog = dialog_.data();
    dialog_ = nullptr;
    QMetaObject::invokeMethod(dialog, "dismiss");
  }
  if (!builder_) return;
  TrackBuilderView* builder = builder_.data();
  builder_ = nullptr;
  builder->cleanup();
  // The wizard may be the caller (its result): it goes once the call has returned.
  builder->deleteLater();
  emit track_setup_closed();
}

// ------------------------------------------------------------------------------------------ pit-to-car

void DashboardFeatures::_on_alertmessage(const Json& message, MessageSource* source) {
  if (!settings_) return;
  VelquistUserPrefs& prefs = settings_->userPrefs();
  if (!prefs.get_pref_bool(DashboardHost::PREFS_SECTION, PITTOCAR_ENABLED, true)) return;
  const Json& alert = json::get_or_null(message, "alertmessage");
  const Json& id = json::get_or_null(alert, "id");
  const Json& text = json::get_or_null(alert, "message");
  // Without a numeric id the answer could not be matched; without a text there is nothing to show.
  if (!alert.is_object() || alert.empty() || !id.is_number() || !text.is_string()) {
    vlog::warning("DashboardView: got malformed alert message: {}", vlog::outside_text(json::to_wire(message)));
    return;
  }
  const Json& priority = json::get_or_null(alert, "priority");
  // An id no whole number holds could not be answered either.
  const std::optional<long long> msg_id = json::as_whole_toward_zero(id);
  if (!msg_id) {
    vlog::warning("DashboardView: got malformed alert message: {}", vlog::outside_text(json::to_wire(message)));
    return;
  }
  const bool high_priority = priority.is_number() && priority.get<double>() == 1;
  const std::string body = text.get<std::string>();
  // Messages from the pit wall through the cloud reach the logger's own display as well; what the
  // logger sent is not sent back to it.
  if (vq_api_ && source && source != vq_api_) vq_api_->send_alertmessage(id, body, Json(high_priority), false);
  const std::optional<double> timeout = whole_seconds(prefs.get_pref(DashboardHost::PREFS_SECTION, PITTOCAR_TIMEOUT, "60"));
  const std::string key = PITTOCAR_KEY_PREFIX + json::to_wire(id);
  post_to_gui(lifeline_.guard([this, key, body, source, high_priority, msg_id = *msg_id, timeout] {
    frame_clock().next_frame(lifeline_.guard([this, key, body, source, high_priority, msg_id, timeout](double) {
      PopupAlertView* bar = host_.alert_bar();
      if (!bar) return;
      bar->add_alert(key, std::make_shared<PopupAlertAction>(body), source, high_priority, msg_id, timeout);
    }));
  }));
}

// ------------------------------------------------------------------------------------------ logger buttons

void DashboardFeatures::_on_api_button(const Json& message, MessageSource* source) {
  // Only the logger's own buttons drive the dashboard: a button relayed through the cloud would page
  // through the driver's screens and answer alerts in the driver's place.
  if (!source || source != vq_api_) {
    vlog::warning("DashboardView: ignoring a button message that did not come from the logger");
    return;
  }
  post_to_gui(lifeline_.guard([this, message] {
    if (!settings_ || !settings_->userPrefs().get_pref_bool(DashboardHost::PREFS_SECTION, REMOTE_NAV_ENABLED, true)) return;
    const Json& button = json::get_or_null(message, "button");
    if (!button.is_object()) return;
    const Json& state = json::get_or_null(button, "state");
    const Json& id = json::get_or_null(button, "id");
    if (!state.is_number() || state.get<double>() != 1 || !id.is_number()) return;
    const double which = id.get<double>();
    PopupAlertView* bar = host_.alert_bar();
    if (which == BUTTON_NAV_LEFT) {
      host_.on_nav_left();
    } else if (which == BUTTON_NAV_RIGHT) {
      host_.on_nav_right();
    } else if (which == BUTTON_OK_YES) {
      if (bar) bar->ok_yes_current_alert();
    } else if (which == BUTTON_NO) {
      if (bar) bar->no_current_alert();
    }
  }));
}

}  // namespace velquist
