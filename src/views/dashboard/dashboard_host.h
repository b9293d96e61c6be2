#pragma once
// What the dashboard's features (DashboardFeatures) and its customisation (DashboardCustomization) may ask
// of the screen that owns them, and the parts the application hands that screen. The screen (DashboardView)
// is the one implementation; the two see nothing else of it. GUI thread only.
#include "channel/channel_meta.h"

#include <functional>
#include <string>
#include <vector>

class QQuickItem;

namespace velquist {

class AnalysisPage;
class BaseConfigurableAnalysisPage;
class DataBus;
class LgxApi;
class LgxConfig;
class PopupAlertView;
class PresetManager;
class StatusPump;
class SystemSettings;
class TrackConfig;
class TrackManager;
class TrackMap;

// What the application hands the dashboard when it builds it; any pointer may be null in tests.
struct DashboardParts {
  StatusPump* status_pump = nullptr;
  TrackManager* track_manager = nullptr;
  LgxApi* vq_api = nullptr;
  const LgxConfig* vq_config = nullptr;
  DataBus* databus = nullptr;
  SystemSettings* settings = nullptr;
  PresetManager* preset_manager = nullptr;
  std::function<void()> on_login_request;
};

class DashboardHost {
 public:
  // The screen's preference section (its own keys, the features' and the live lap's cached channel list)
  // and the section of its pages.
  static constexpr const char* PREFS_SECTION = "dashboard_preferences";
  static constexpr const char* PAGES_SECTION = "dashboard";
  // The key of the notice that names the page shown: a newer name takes the place of an older one, and
  // the notice goes when the dashboard is left.
  static constexpr const char* PAGE_NOTICE = "dashboard-page";

  // The screen as an item: its window, its QML engine and context, whether it is shown.
  virtual QQuickItem& dashboard_item() = 0;
  virtual const DashboardParts& dashboard_parts() const = 0;
  // The logger configuration last handed to the screen, which the track set-up changes; null before any.
  virtual LgxConfig* track_setup_config() = 0;
  // The same, made empty first when none was handed in yet (a track chosen before any configuration).
  virtual LgxConfig& track_setup_config_made() = 0;
  // Writes the track configuration into the logger (then flashCfg) and remembers the track as set now.
  virtual void _set_vq_track(const TrackConfig& track_cfg, const TrackMap& track_map) = 0;

  virtual AnalysisPage* current_screen() const = 0;
  virtual const std::vector<AnalysisPage*>& pages() const = 0;
  // Joins a new page to the dashboard's data, state and preferences under its key.
  virtual void wire_page(BaseConfigurableAnalysisPage* page, const std::string& key) = 0;
  // Adds a wired page, gives it the live lap when there is one and slides to it.
  virtual void add_page(BaseConfigurableAnalysisPage* page) = 0;
  // Forgets the page's stored configuration, takes it out of the dashboard and deletes it later.
  virtual void remove_page(AnalysisPage* page) = 0;
  // Locks or unlocks the current page, the carousel's swipe, the gauge bar and the lock button together.
  virtual void _update_locked_state(bool locked) = 0;
  virtual void on_nav_left() = 0;
  virtual void on_nav_right() = 0;

  virtual PopupAlertView* alert_bar() const = 0;
  // The live lap's cached channel list (the channels the preferences dialog offers).
  virtual const ChannelMetaMap& cached_channel_metas() const = 0;
  // The preferences changed: listeners, gauge bar and alert bar read them again.
  virtual void preferences_changed() = 0;
  // The cloud login is asked for (a preset dialog's).
  virtual void request_login() = 0;

 protected:
  ~DashboardHost() = default;
};

}  // namespace velquist
