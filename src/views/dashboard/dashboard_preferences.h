#pragma once
// The dashboard preferences dialog's content (DashboardPreferences.qml over DashboardPreferences): the
// tabs "Detected Tracks" (the track browser at the GPS position, its choice reported as on_track_selected),
// "Behavior" (the settings panel of resource/settings/dashboard_settings.json; every change is saved at
// once), "Alerts" (the alert rules of every channel) and, on Linux only, "Camera Preferences" (a capture
// device for each of the two live cameras). The models hold the logic; the QML draws them. GUI thread.
#include "channel/channel_meta.h"
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "settings/camera_urls.h"
#include "settings/platform_folders.h"
#include "uix/settings/settings_panel.h"
#include "widgets/alerts/alert_rules_editor.h"
#include "widgets/tracks/tracks_browser.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class AlertRulesListModel;
class LgxApi;
class SettingsPanelModel;
class SystemSettings;
class TrackManager;
class TracksBrowser;
class VelquistUserPrefs;

// The "Camera Preferences" tab: camera id -> capture device path, starting with "0" and "1" both empty.
class CameraPreferencesView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(CameraPreferencesModel)
  QML_UNCREATABLE("made by the dashboard preferences")
  // One map per camera: camera_id, label ("Video source (camera 1):"), text (its path or "(select)").
  Q_PROPERTY(QVariantList rows READ rows NOTIFY camera_urlsChanged)

 public:
  static inline const QString NOT_SELECTED = QStringLiteral("(select)");
  static constexpr const char* DEVICE_PREFIX = "/dev/video";
  using DeviceLister = std::function<std::vector<std::string>()>;

  explicit CameraPreferencesView(QObject* parent = nullptr);

  // Reads the stored map (kept over the two defaults).
  void set_settings(SystemSettings* settings);
  // Where the devices come from (the capture devices of /dev by default).
  void set_device_lister(DeviceLister lister) { lister_ = std::move(lister); }

  const CameraUrls& camera_urls() const { return camera_urls_; }
  QVariantList rows() const;
  // The capture devices to choose from, listed anew at every call.
  Q_INVOKABLE QStringList devices() const;
  // Stores the device for the camera and saves the preferences; a path that is no capture device
  // ("/dev/video...") changes nothing. Returns whether it was stored.
  Q_INVOKABLE bool choose(const QString& camera_id, const QString& path);

 signals:
  void camera_urlsChanged();

 private:
  SystemSettings* settings_ = nullptr;
  CameraUrls camera_urls_{{"0", ""}, {"1", ""}};
  DeviceLister lister_;
};

class DashboardPreferences : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DashboardPreferencesModel)
  QML_UNCREATABLE("made by the dashboard")
  Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
  Q_PROPERTY(velquist::TracksBrowser* tracks READ tracks CONSTANT)
  Q_PROPERTY(velquist::SettingsPanelModel* behavior READ behavior CONSTANT)
  Q_PROPERTY(velquist::AlertRulesListModel* alerts READ alerts CONSTANT)
  Q_PROPERTY(velquist::CameraPreferencesView* cameras READ cameras CONSTANT)

 public:
  static constexpr const char* SETTINGS_FILE = "resource/settings/dashboard_settings.json";
  static inline const QString BEHAVIOR_TITLE = QStringLiteral("Dashboard");

  DashboardPreferences(LgxApi* vq_api, SystemSettings* settings, TrackManager* track_manager,
                       std::optional<GeoPoint> current_point, ChannelMetaMap channel_metas,
                       HostPlatform platform = current_platform(), QObject* parent = nullptr);
  ~DashboardPreferences() override;

  QStringList tabs() const { return tabs_; }
  TracksBrowser* tracks() const { return tracks_; }
  SettingsPanelModel* behavior() const { return behavior_; }
  AlertRulesListModel* alerts() const { return alerts_; }
  // Null where there is no camera tab.
  CameraPreferencesView* cameras() const { return cameras_; }

 signals:
  // A track chosen in "Detected Tracks".
  void on_track_selected(const velquist::TrackMap& track_map);

 private:
  void on_tracks_chosen(const QStringList& ids);

  LgxApi* vq_api_;
  SystemSettings* settings_;
  TrackManager* track_manager_;
  QStringList tabs_;
  TracksBrowser* tracks_ = nullptr;
  SettingsPanelModel* behavior_ = nullptr;
  AlertRulesListModel* alerts_ = nullptr;
  CameraPreferencesView* cameras_ = nullptr;
};

}  // namespace velquist
