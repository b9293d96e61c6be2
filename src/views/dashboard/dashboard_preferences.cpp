/*
 * Supplies the data and choices behind the dashboard preferences dialog, whose tabs share one set
 * of user preferences. The constructor builds the tab models in order, filling each from the
 * settings when there are any, and adds the camera tab on Linux only. Camera choices and behavior
 * changes are saved as soon as they are made. A picked track is instead looked up in the catalogue
 * and passed on by signal, so acting on it is left to whoever listens.
 */
#include "views/dashboard/dashboard_preferences.h"

#include "settings/system_settings.h"
#include "tracks/track_manager.h"
#include "uix/settings/settings_panel.h"
#include "util/log.h"
#include "video/camera_utils.h"
#include "widgets/alerts/alert_rules_editor.h"
#include "widgets/tracks/tracks_browser.h"

#include <QVariantMap>

#include <algorithm>
#include <filesystem>

namespace velquist {

// ------------------------------------------------------------------------------------------ cameras

CameraPreferencesView::CameraPreferencesView(QObject* parent)
    : QObject(parent), lister_([] { return video::get_available_video_devices(); }) {}

// Null settings leave the current map as it is, and later choices then live in memory only.
// Unreadable text also returns before the signal, so the rows keep what they showed.
void CameraPreferencesView::set_settings(SystemSettings* settings) {
  settings_ = settings;
  if (!settings_) return;
  const std::string text = settings_->userPrefs().get_dashboard_camera_urls();
  const auto stored = parse_camera_urls(text);
  if (!stored) {
    vlog::warning("DashboardPreferences: camera preferences '{}' unreadable; cameras shown unselected",
                  vlog::without_userinfo(text));
    return;
  }
  // Stored entries are merged by id, not swapped in whole: a stored "1" with /dev/video2 leaves
  // "0" empty, so the rows read "(select)" and "/dev/video2". Other ids are appended and written
  // back by the next choice, though rows() shows just "0" and "1".
  for (const auto& [id, path] : *stored) {
    auto it = std::find_if(camera_urls_.begin(), camera_urls_.end(), [&id](const auto& e) { return e.first == id; });
    if (it != camera_urls_.end()) {
      it->second = path;
    } else {
      camera_urls_.emplace_back(id, path);
    }
  }
  emit camera_urlsChanged();
}

QVariantList CameraPreferencesView::rows() const {
  QVariantList out;
  // The two live cameras of the video gauges.
  for (const char* id : {"0", "1"}) {
    auto it = std::find_if(camera_urls_.begin(), camera_urls_.end(), [id](const auto& e) { return e.first == id; });
    const std::string path = it == camera_urls_.end() ? std::string() : it->second;
    QVariantMap row;
    row["camera_id"] = QString::fromLatin1(id);
    // Ids count from zero and labels from one: id "0" reads "camera 1".
    row["label"] = QStringLiteral("Video source (camera %1):").arg(std::stoi(id) + 1);
    row["text"] = path.empty() ? NOT_SELECTED : QString::fromStdString(path);
    out << row;
  }
  return out;
}

QStringList CameraPreferencesView::devices() const {
  QStringList out;
  // Calling an empty std::function throws, so without a lister the list is empty.
  if (!lister_) return out;
  for (const auto& path : lister_()) out << QString::fromStdString(path);
  return out;
}

bool CameraPreferencesView::choose(const QString& camera_id, const QString& path) {
  // Only the prefix is compared, not whether the device exists. It turns down an empty path and
  // the "(select)" text, so neither can be stored as a device.
  if (!path.startsWith(QString::fromLatin1(DEVICE_PREFIX))) return false;
  const std::string id = camera_id.toStdString();
  auto it = std::find_if(camera_urls_.begin(), camera_urls_.end(), [&id](const auto& e) { return e.first == id; });
  if (it != camera_urls_.end()) {
    it->second = path.toStdString();
  } else {
    camera_urls_.emplace_back(id, path.toStdString());
  }
  if (settings_) {
    settings_->userPrefs().set_dashboard_camera_urls(camera_urls_);
    settings_->userPrefs().save();
  }
  emit camera_urlsChanged();
  return true;
}

// ------------------------------------------------------------------------------------------ the dialog

DashboardPreferences::DashboardPreferences(LgxApi* vq_api, SystemSettings* settings, TrackManager* track_manager,
                                           std::optional<GeoPoint> current_point, ChannelMetaMap channel_metas,
                                           HostPlatform platform, QObject* parent)
    : QObject(parent), vq_api_(vq_api), settings_(settings), track_manager_(track_manager) {
  tabs_ = {QStringLiteral("Detected Tracks"), QStringLiteral("Behavior"), QStringLiteral("Alerts")};

  tracks_ = new TracksBrowser(this);
  tracks_->set_multi_select(false);
  tracks_->set_current_location(current_point);
  if (settings_) tracks_->set_selected_tracks_ids({settings_->userPrefs().get_last_selected_track_id()});
  tracks_->set_track_manager(track_manager_);
  // Connected after the stored track is preselected, so that filling the browser cannot be
  // reported as a choice by the user.
  connect(tracks_, &TracksBrowser::on_selected_tracks_updated, this, &DashboardPreferences::on_tracks_chosen);

  behavior_ = new SettingsPanelModel(this);
  if (settings_) {
    Json items = Json::array();
    try {
      items = SettingsPanelModel::read_items(std::filesystem::path(settings_->base_dir()) / SETTINGS_FILE);
    } catch (const std::exception& e) {
      // An installation fault leaves the tab empty; the other tabs still work.
      vlog::error("DashboardPreferences: {}", e.what());
    }
    behavior_->add_panel(BEHAVIOR_TITLE, &settings_->userPrefs().config(), items);
    VelquistUserPrefs* prefs = &settings_->userPrefs();
    // The lambda holds a bare pointer into the settings, which must therefore outlive this object;
    // the connection itself ends with it.
    connect(behavior_, &SettingsPanelModel::on_config_change, this, [prefs] { prefs->save(); });
  }

  alerts_ = new AlertRulesListModel(this);
  if (settings_) alerts_->set_prefs(settings_->userPrefsPtr());
  alerts_->set_channel_metas(std::move(channel_metas));

  // Added last, so the first three tabs keep their positions on every platform.
  if (platform == HostPlatform::Linux) {
    tabs_ << QStringLiteral("Camera Preferences");
    cameras_ = new CameraPreferencesView(this);
    cameras_->set_settings(settings_);
  }
}

DashboardPreferences::~DashboardPreferences() = default;

void DashboardPreferences::on_tracks_chosen(const QStringList& ids) {
  // The browser is single-select, so the first id is the choice; clearing the selection reports
  // nothing.
  if (ids.isEmpty() || !track_manager_) return;
  const auto track = track_manager_->get_track_by_id(ids.first().toStdString());
  if (!track) {
    vlog::warning("DashboardPreferences: track {} is not in the catalogue", ids.first().toStdString());
    return;
  }
  emit on_track_selected(*track);
}

}  // namespace velquist
