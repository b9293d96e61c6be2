#pragma once
// The "Race Tracks" tab: the logger's automatic track detection, the track it uses and, for loggers
// that store tracks, its track database. With detection on the user keeps the database or picks the one
// track to detect; with it off the user builds a track with the track builder or sets the start, finish
// and sector targets by hand, by paste or from the logger's GPS. Every sub-screen is built on first need and kept; each edits the
// shared configuration's track sections in place, marks them stale and reports on_modified.
// TrackConfigView.qml draws it. GUI thread only: status messages arrive there from the status pump.
#include "config/gps_config.h"
#include "config/track_config.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/listeners.h"
#include "views/configuration/base_config_view.h"
#include "widgets/tracks/track_map_view.h"  // complete before the builder's QPointer to it
#include "widgets/tracks/track_builder.h"
#include "widgets/tracks/track_collection_screen.h"
#include "widgets/tracks/tracks_browser.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velquist {

class DataBus;
class StatusPump;

inline const QColor GPS_NOT_LOCKED_COLOR = QColor::fromRgbF(0.7f, 0.7f, 0.0f, 1.0f);
inline const QColor GPS_LOCKED_COLOR = QColor::fromRgbF(0.0f, 1.0f, 0.0f, 1.0f);

// What the track sub-screens share: the logger's latest GPS fix and the way to show a toast.
struct TrackTabShared {
  static constexpr double GPS_STATUS_POLL_INTERVAL = 1.0;  // s between colour refreshes
  GpsSample gps_sample;
  std::function<void(const QString&)> toast = [](const QString&) {};

  // The target colour for the current fix.
  QColor gps_color() const { return gps_sample.gps_qual < GpsConfig::GPS_QUALITY_2D ? GPS_NOT_LOCKED_COLOR : GPS_LOCKED_COLOR; }
};

// A coordinate's plain decimal text: the shortest form that reads back as the same number, never with
// an exponent.
QString coordinate_text(double value);
// A latitude or longitude typed or pasted: a whole decimal number within ±limit; none otherwise.
std::optional<double> read_coordinate(const QString& text, double limit);

// Edits one target point in a dialog: two fields, paste, the GPS fix; the point changes only on close.
class GeoPointEditor : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(GeoPointEditorModel)
  QML_UNCREATABLE("made by a target row")
  Q_PROPERTY(QString latitude_text READ latitude_text WRITE set_latitude_text NOTIFY fieldsChanged)
  Q_PROPERTY(QString longitude_text READ longitude_text WRITE set_longitude_text NOTIFY fieldsChanged)
  Q_PROPERTY(QColor gps_color READ gps_color NOTIFY gps_colorChanged)

 public:
  static inline const QString PASTE_FORMAT = QStringLiteral("Required format is: Latitude, Longitude\nin NN.NNNNN decimal format");
  static inline const QString CLOSE_FORMAT = QStringLiteral("NN.NNNNN decimal latitude/longitude format required");

  GeoPointEditor(GeoPoint& point, const TrackTabShared& shared, QObject* parent = nullptr);
  ~GeoPointEditor() override;

  QString latitude_text() const { return latitude_; }
  QString longitude_text() const { return longitude_; }
  void set_latitude_text(const QString& text);
  void set_longitude_text(const QString& text);
  QColor gps_color() const { return gps_color_; }

  // The clipboard's text, "latitude, longitude", into the fields.
  Q_INVOKABLE void paste();
  void paste_text(const QString& text);
  // The logger's fix into the fields.
  Q_INVOKABLE void gps_target();
  // The check button: the fields into the point when both read, then on_close.
  Q_INVOKABLE void close();

 signals:
  void on_point_edited();
  void on_close();
  void fieldsChanged();
  void gps_colorChanged();

 private:
  void refresh_color();

  GeoPoint& point_;
  const TrackTabShared& shared_;
  QString latitude_, longitude_;
  QColor gps_color_;
  ClockEventPtr refresh_;
};

// One target of the logger's track: its title, coordinates, a GPS-target button and an edit button.
class SectorPointView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SectorPointModel)
  QML_UNCREATABLE("made by the manual target editor")
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(bool enabled READ enabled NOTIFY titleChanged)
  Q_PROPERTY(QString latitude_text READ latitude_text NOTIFY pointChanged)
  Q_PROPERTY(QString longitude_text READ longitude_text NOTIFY pointChanged)
  Q_PROPERTY(QColor gps_color READ gps_color NOTIFY gps_colorChanged)
  // The "Edit Track Target" dialog's editor while it is open, else null.
  Q_PROPERTY(velquist::GeoPointEditor* editor READ editor NOTIFY editorChanged)

 public:
  static inline const QString TARGET_UPDATED = QStringLiteral("Target updated");
  static inline const QString NO_GPS_FIX = QStringLiteral("No GPS Fix");
  static inline const QString GPS_ERROR = QStringLiteral("Error reading GPS target");

  SectorPointView(GeoPoint& point, const TrackTabShared& shared, QString title = QStringLiteral("Sector"),
                  QObject* parent = nullptr);
  ~SectorPointView() override;

  QString title() const { return title_; }
  void set_title(const QString& title, bool enabled = true);
  bool enabled() const { return enabled_; }
  QString latitude_text() const { return coordinate_text(point_.latitude); }
  QString longitude_text() const { return coordinate_text(point_.longitude); }
  QColor gps_color() const { return gps_color_; }
  GeoPoint& point() const { return point_; }
  GeoPointEditor* editor() const { return editor_.get(); }

  // The target button: the point takes the logger's fix.
  Q_INVOKABLE void use_gps_target();
  // The edit button: opens "Edit Track Target".
  Q_INVOKABLE void open_editor();

 signals:
  void on_config_changed();
  void titleChanged();
  void pointChanged();
  void gps_colorChanged();
  void editorChanged();

 private:
  void close_editor();

  GeoPoint& point_;
  const TrackTabShared& shared_;
  QString title_;
  bool enabled_ = true;
  QColor gps_color_;
  ClockEventPtr refresh_;
  std::unique_ptr<GeoPointEditor> editor_;
};

// The track database screen: the database editor, fed with each load.
class AutomaticTrackConfigScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AutomaticTrackConfigModel)
  QML_UNCREATABLE("made by the Race Tracks tab")
  Q_PROPERTY(velquist::TrackCollectionScreen* collection READ collection CONSTANT)

 public:
  explicit AutomaticTrackConfigScreen(TrackManager* track_manager, QObject* parent = nullptr);
  TrackCollectionScreen* collection() const { return collection_; }
  void set_track_manager(TrackManager* track_manager) { collection_->set_track_manager(track_manager); }
  void on_config_updated(TracksDb* db);

 signals:
  void on_modified();

 private:
  TrackCollectionScreen* collection_;
};

// What the single-track and custom screens share: the configuration's track as a catalogue track row.
class ConfiguredTrackScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the base of two track screens")
  Q_PROPERTY(QString message READ message NOTIFY trackChanged)
  Q_PROPERTY(bool has_track READ has_track NOTIFY trackChanged)
  Q_PROPERTY(QVariantMap track_row READ track_row NOTIFY trackChanged)

 public:
  ConfiguredTrackScreen(TrackManager* track_manager, QString empty_message, QObject* parent = nullptr);
  void set_track_manager(TrackManager* track_manager);
  void on_config_updated(TrackConfig* track_config);
  // Finds the configuration's track in the catalogue again (on each load and before each showing).
  void refresh();
  QString message() const { return track_ ? QString() : empty_message_; }
  bool has_track() const { return track_.has_value(); }
  const std::optional<TrackMap>& track() const { return track_; }
  QVariantMap track_row() const;

 signals:
  void on_modified();
  void trackChanged();

 protected:
  TrackManager* track_manager_;
  TrackConfig* track_config_ = nullptr;

 private:
  QString empty_message_;
  std::optional<TrackMap> track_;
};

class SingleAutoConfigScreen : public ConfiguredTrackScreen {
  Q_OBJECT
  QML_NAMED_ELEMENT(SingleAutoConfigModel)
  QML_UNCREATABLE("made by the Race Tracks tab")
  // The "Select a track" dialog's browser while the dialog is open, else null.
  Q_PROPERTY(velquist::TracksBrowser* select_browser READ select_browser NOTIFY select_dialogChanged)

 public:
  static inline const QString WAITING = QStringLiteral("Waiting to detect track");
  static inline const QString SELECT_TITLE = QStringLiteral("Select a track");
  static inline const QString PLEASE_SELECT = QStringLiteral("Please select a track");
  static inline const QString SELECT_ERROR = QStringLiteral("Error selecting track - try updating your list of tracks");

  SingleAutoConfigScreen(TrackManager* track_manager, const TrackTabShared& shared, QObject* parent = nullptr);
  ~SingleAutoConfigScreen() override;
  TracksBrowser* select_browser() const { return browser_.get(); }

  // The edit button.
  Q_INVOKABLE void open_select_dialog();
  // "SAVE": the chosen track becomes the logger's track. A track without a usable start/finish point is
  // refused as the track database editor refuses it (on_refused), and the logger's track stays.
  Q_INVOKABLE void save_selection();
  Q_INVOKABLE void close_select_dialog();

 signals:
  void select_dialogChanged();
  void on_refused(const QString& title, const QString& text);

 private:
  const TrackTabShared& shared_;
  std::unique_ptr<TracksBrowser> browser_;
};

class CustomTrackConfigScreen : public ConfiguredTrackScreen {
  Q_OBJECT
  QML_NAMED_ELEMENT(CustomTrackConfigModel)
  QML_UNCREATABLE("made by the Race Tracks tab")
  // The "Track Builder" dialog's wizard while the dialog is open, else null.
  Q_PROPERTY(velquist::TrackBuilderView* builder READ builder NOTIFY builderChanged)

 public:
  static inline const QString EMPTY = QStringLiteral("Press (+) to create your first track map");
  static inline const QString BUILDER_TITLE = QStringLiteral("Track Builder");

  CustomTrackConfigScreen(TrackManager* track_manager, DataBus* databus, LgxApi* vq_api,
                          TrackBuilderView::ProviderFactory provider_factory, QObject* parent = nullptr);
  ~CustomTrackConfigScreen() override;
  TrackBuilderView* builder() const { return builder_; }

  // The '+' button: the track builder in its dialog.
  Q_INVOKABLE void open_builder();
  // The dialog closes (CANCEL, or the wizard ended): the wizard is released.
  Q_INVOKABLE void close_builder();
  // The edit button.
  Q_INVOKABLE void show_advanced_editor() { emit on_advanced_editor(); }

 signals:
  void on_advanced_editor();
  void builderChanged();

 private:
  void on_track_complete(const std::optional<TrackMap>& track);

  DataBus* databus_;
  LgxApi* vq_api_;
  TrackBuilderView::ProviderFactory provider_factory_;
  TrackBuilderView* builder_ = nullptr;
};

class ManualTrackConfigScreen : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ManualTrackConfigModel)
  QML_UNCREATABLE("made by the Race Tracks tab")
  Q_PROPERTY(bool separate READ separate NOTIFY separateChanged)
  Q_PROPERTY(velquist::SectorPointView* start_row READ start_row NOTIFY rowsChanged)
  Q_PROPERTY(velquist::SectorPointView* finish_row READ finish_row NOTIFY rowsChanged)
  Q_PROPERTY(QVariantList sector_rows READ sector_rows NOTIFY rowsChanged)

 public:
  static constexpr double SWITCH_DELAY = 0.3;  // s from a turn of the switch to its effect
  static inline const QString SEPARATE_LABEL = QStringLiteral("Separate start and finish lines");
  static inline const QString SEPARATE_HELP = QStringLiteral("Enable for Stage, Hill Climb or AutoX type courses");

  ManualTrackConfigScreen(const TrackTabShared& shared, QObject* parent = nullptr);
  ~ManualTrackConfigScreen() override;

  // Shows the track of a loaded configuration (its rows are made anew); no edit.
  void on_config_updated(TrackConfig* track_config);
  bool separate() const { return separate_; }
  SectorPointView* start_row() const { return start_row_.get(); }
  SectorPointView* finish_row() const { return finish_row_.get(); }
  QVariantList sector_rows() const;
  int sector_count() const { return static_cast<int>(sector_rows_.size()); }
  SectorPointView* sector_row(int i) const { return sector_rows_.at(static_cast<std::size_t>(i)).get(); }

  // The user turned the switch: the track type follows 0.3 s later.
  Q_INVOKABLE void set_separate(bool on);
  // The back button.
  Q_INVOKABLE void show_custom_editor() { emit on_custom_editor(); }

 signals:
  void on_modified();
  void on_custom_editor();
  void separateChanged();
  void rowsChanged();

 private:
  void apply_separate();
  void retitle();
  void row_changed();
  std::unique_ptr<SectorPointView> make_row(GeoPoint& point);

  const TrackTabShared& shared_;
  TrackConfig* track_config_ = nullptr;
  bool separate_ = false;
  bool titles_separate_ = false;  // the mode the titles show
  ClockEventPtr switch_event_;
  GeoPoint unset_start_, unset_finish_;  // shown before a configuration is loaded
  std::unique_ptr<SectorPointView> start_row_, finish_row_;
  std::vector<std::unique_ptr<SectorPointView>> sector_rows_;
};

class TrackConfigView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrackConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(bool auto_detect READ auto_detect NOTIFY auto_detectChanged)
  Q_PROPERTY(QString auto_detect_help READ auto_detect_help NOTIFY auto_detectChanged)
  // "", "automatic", "single", "custom" or "manual".
  Q_PROPERTY(QString current_screen READ current_screen NOTIFY screenChanged)
  Q_PROPERTY(QObject* screen READ screen NOTIFY screenChanged)
  // Each sub-screen once built (null before).
  Q_PROPERTY(velquist::AutomaticTrackConfigScreen* automatic_screen READ automatic_screen NOTIFY screenChanged)
  Q_PROPERTY(velquist::SingleAutoConfigScreen* single_screen READ single_screen NOTIFY screenChanged)
  Q_PROPERTY(velquist::CustomTrackConfigScreen* custom_screen READ custom_screen NOTIFY screenChanged)
  Q_PROPERTY(velquist::ManualTrackConfigScreen* manual_screen READ manual_screen NOTIFY screenChanged)

 public:
  static inline const QString AUTO_LABEL = QStringLiteral("Automatic race track detection");
  static inline const QString AUTO_HELP_ON = QStringLiteral("Automatically detect and configure your favorite tracks");
  static inline const QString AUTO_HELP_OFF = QStringLiteral("Build and customize your own track map");
  static inline const QString AUTOMATIC = QStringLiteral("automatic");
  static inline const QString SINGLE = QStringLiteral("single");
  static inline const QString CUSTOM = QStringLiteral("custom");
  static inline const QString MANUAL = QStringLiteral("manual");

  // Adds its listener to the status pump (when given); the builder's location provider comes from the
  // factory (the platform's by default).
  TrackConfigView(ConfigViewKeywords keywords, StatusPump* status_pump, DataBus* databus,
                  TrackManager* track_manager, TrackBuilderView::ProviderFactory provider_factory = {},
                  QObject* parent = nullptr);
  ~TrackConfigView() override;

  void on_config_updated(LgxConfig& config) override;
  void on_tracks_updated(TrackManager* track_manager) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/TrackConfigView.qml"); }

  bool auto_detect() const { return auto_detect_; }
  QString auto_detect_help() const { return auto_detect_ ? AUTO_HELP_ON : AUTO_HELP_OFF; }
  QString current_screen() const { return current_; }
  QObject* screen() const;
  const GpsSample& gps_sample() const { return shared_.gps_sample; }
  bool stores_tracks() const { return stores_tracks_; }

  AutomaticTrackConfigScreen* automatic_screen() const { return automatic_.get(); }
  SingleAutoConfigScreen* single_screen() const { return single_.get(); }
  CustomTrackConfigScreen* custom_screen() const { return custom_.get(); }
  ManualTrackConfigScreen* manual_screen() const { return manual_.get(); }

  // The user turned the automatic-detection switch.
  Q_INVOKABLE void set_auto_detect(bool on);
  // A status message from the pump.
  void on_status(const Json& message);

 signals:
  void auto_detectChanged();
  void screenChanged();

 private:
  void select_screen();
  void show(const QString& name);
  void sub_screen_modified();
  AutomaticTrackConfigScreen& automatic();
  SingleAutoConfigScreen& single();
  CustomTrackConfigScreen& custom();
  ManualTrackConfigScreen& manual();

  StatusPump* status_pump_;
  DataBus* databus_;
  TrackManager* track_manager_;
  TrackBuilderView::ProviderFactory provider_factory_;
  TrackTabShared shared_;
  TrackConfig* track_config_ = nullptr;
  TracksDb* track_db_ = nullptr;
  bool stores_tracks_ = false;
  bool auto_detect_ = false;
  QString current_;
  std::unique_ptr<AutomaticTrackConfigScreen> automatic_;
  std::unique_ptr<SingleAutoConfigScreen> single_;
  std::unique_ptr<CustomTrackConfigScreen> custom_;
  std::unique_ptr<ManualTrackConfigScreen> manual_;
  ListenerHandle status_listener_ = 0;
  bool listening_ = false;
  Lifeline lifeline_;
};

}  // namespace velquist
