#pragma once
// What the live dashboard does beyond its pages:
// - the automatic track setup: with the logger connected, a GPS fix and track auto-detection on, the one
//   catalogue track near the car is written into the logger (track configuration, then a flash), or the
//   user is asked through the track builder in a "Race track setup" dialog. The choice, its time, or the
//   place of a cancel are remembered in the preferences, so the dashboard neither rewrites a track it set
//   less than a day ago nor asks again near the place the user declined. A logger whose status reports a
//   track in use (found in its own track database) is left with it and never asked about;
// - pit-to-car messages ("alertmessage") from the logger or the cloud link go to the alert bar, and those
//   from the cloud are relayed to the logger;
// - the logger's buttons ("button") move between pages and answer the alert bar.
//
// Threads: the status listener, the configuration events and the dialog run on the GUI thread. The
// connect listener runs on the link's search thread and the dispatcher listeners on the link's receive
// thread or the cloud link's thread: they read preferences and send to the logger there, and post
// anything that touches widgets to the GUI thread.
#include "config/gps_config.h"
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/json.h"
#include "util/listeners.h"
// The builder holds its map view by QPointer: the view's class must be complete first.
#include "widgets/tracks/track_map_view.h"
#include "widgets/tracks/track_builder.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

class DashboardHost;
class DataBus;
class HelpInfo;
class LgxApi;
class LgxConfig;
class MessageSource;
class StatusPump;
class SystemSettings;
class TrackConfig;
class TrackManager;

class DashboardFeatures : public QObject {
  Q_OBJECT

 public:
  static constexpr int AUTO_CONFIGURE_WAIT_PERIOD_DAYS = 1;
  static constexpr double TRACK_SETUP_DISMISS_SEC = 10;
  static constexpr double TRACK_SETUP_DIALOG_DP = 500;
  static constexpr const char* TRACK_SETUP_TITLE = "Race track setup";
  static constexpr const char* PITTOCAR_ENABLED = "pittocaralerts_enabled";
  static constexpr const char* PITTOCAR_TIMEOUT = "pittocaralerts_timeout";
  static constexpr const char* REMOTE_NAV_ENABLED = "remote_dash_nav_enabled";
  // Key prefix of pit-to-car messages in the alert bar.
  static constexpr const char* PITTOCAR_KEY_PREFIX = "vantri_";
  // Logger button ids.
  static constexpr int BUTTON_NAV_LEFT = 0;
  static constexpr int BUTTON_NAV_RIGHT = 1;
  static constexpr int BUTTON_OK_YES = 2;
  static constexpr int BUTTON_NO = 3;

  // The dashboard that owns it (dashboard_host.h) hands it the application's parts.
  explicit DashboardFeatures(DashboardHost& host);
  ~DashboardFeatures() override;

  // The dashboard's set-up: registers the listeners and runs a setup when the link is connected.
  void set_up();
  // A configuration was handed to the dashboard or written: a track setup, as it may have switched
  // auto-detection on or changed the track.
  void config_changed();
  // The application's configuration, which a track set here is copied into as well (it is written with
  // the rest of the configuration later); none in tests.
  void set_shared_config(LgxConfig* config) { shared_config_ = config; }
  // Makes the location providers of the track builder (tests hand one over a fake receiver).
  void set_provider_factory(TrackBuilderView::ProviderFactory factory) { provider_factory_ = std::move(factory); }

  // A status message of the StatusPump (GUI thread).
  void status_updated(const Json& status);
  // The automatic track setup; it ends at the first condition not met.
  void _race_setup();
  // Writes the track into the logger, asks it to keep it, and remembers the choice.
  void _set_vq_track(const TrackConfig& track_cfg, const TrackMap& track_map);
  // Dispatcher listeners (any thread).
  void _on_alertmessage(const Json& message, MessageSource* source);
  void _on_api_button(const Json& message, MessageSource* source);
  // The link found a logger (search thread): a setup on the next frame.
  void _on_vq_connect();

  const GpsSample& gps_sample() const { return gps_sample_; }
  // The logger's latest status reports a track in use (detected, fixed or set by hand).
  bool logger_has_track() const { return logger_track_status_ > 0; }
  // The wizard of the open track setup dialog, or null.
  TrackBuilderView* track_setup() const { return builder_; }
  // Its dialog (null on a dashboard without a look).
  QObject* track_setup_dialog() const { return dialog_; }
  // The dialog's "CLOSE": a cancel, then the dialog goes.
  void close_track_setup();

 signals:
  void track_setup_opened();
  void track_setup_closed();

 private:
  void open_track_setup();
  void show_track_setup_dialog();
  void on_track_complete(const std::optional<TrackMap>& track);
  void cancel_track_setup();
  // Closes the dialog and releases the wizard, storing nothing.
  void dismiss_track_setup();
  void apply_track(const TrackMap& track_map);
  bool current_screen() const;

  DashboardHost& host_;
  LgxApi* vq_api_;
  StatusPump* status_pump_;
  TrackManager* track_manager_;
  DataBus* databus_;
  SystemSettings* settings_;
  LgxConfig* shared_config_ = nullptr;
  TrackBuilderView::ProviderFactory provider_factory_;

  GpsSample gps_sample_;
  // The logger's track detection of the latest status ("track"/"status"): 0 searching, 1 fixed
  // start/finish, 2 detected, 3 manually set.
  int logger_track_status_ = 0;
  bool set_up_ = false;
  ListenerHandle status_listener_ = 0, connect_listener_ = 0, alert_listener_ = 0, button_listener_ = 0;

  QPointer<TrackBuilderView> builder_;
  QPointer<QObject> dialog_;
  ClockEventPtr dismiss_event_;
  ClockEventPtr open_event_;
  HelpInfo* help_ = nullptr;

  Lifeline lifeline_;
};

}  // namespace velquist
