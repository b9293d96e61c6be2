#pragma once
// The track builder: a small wizard that ends with a race track or with nothing. Near known tracks it
// offers them; otherwise (after asking, when asked to) the user builds a track by walking or driving
// it with GPS: Start, optional sector points at least 50 m apart, Finish, then a name. What the host
// does with the track is its own business. GUI thread only; positions arrive there from the location
// provider.
#include "geo/geo_provider.h"
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "util/frame_clock.h"
#include "widgets/tracks/tracks_browser.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velquist {

class LgxApi;
class DataBus;
class TrackManager;
class TrackMapView;

// The GPS walk: the map of the track grows with every position at least a metre from the last once
// Start was pressed; sectors and the finish keep their distance from each other.
class TrackMapCreatorScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the track builder")
  Q_PROPERTY(bool start_enabled READ start_enabled NOTIFY buttonsChanged)
  Q_PROPERTY(bool sector_enabled READ sector_enabled NOTIFY buttonsChanged)
  Q_PROPERTY(bool finish_enabled READ finish_enabled NOTIFY buttonsChanged)
  Q_PROPERTY(QString start_text READ start_text NOTIFY buttonsChanged)
  Q_PROPERTY(QString finish_text READ finish_text NOTIFY buttonsChanged)
  Q_PROPERTY(QString info_text READ info_text NOTIFY buttonsChanged)
  Q_PROPERTY(QString help_text READ help_text NOTIFY buttonsChanged)
  Q_PROPERTY(QColor gps_color READ gps_color NOTIFY indicatorsChanged)
  Q_PROPERTY(QColor internal_color READ internal_color NOTIFY indicatorsChanged)
  Q_PROPERTY(double minimum_travel_distance READ minimum_travel_distance WRITE set_minimum_travel_distance NOTIFY minimum_travel_distanceChanged)
  // The map view the walk is drawn on (set by the view).
  Q_PROPERTY(velquist::TrackMapView* map_view READ map_view WRITE set_map_view NOTIFY map_viewChanged)
  // The meta-object code needs the whole map view type; this header only names it.
  Q_MOC_INCLUDE("widgets/tracks/track_map_view.h")

 public:
  static constexpr double MINIMUM_TARGET_SEPARATION_METERS = 50;
  static constexpr double DEFAULT_MINIMUM_TRAVEL_DISTANCE_METERS = 1;
  static constexpr double STATUS_LINGER_DURATION_SEC = 2.0;
  static inline const QColor GPS_ACTIVE_COLOR = QColor::fromRgbF(0, 1, 0, 1);
  static inline const QColor GPS_INACTIVE_COLOR = QColor::fromRgbF(1, 0, 0, 1);
  static inline const QColor INTERNAL_ACTIVE_COLOR = QColor::fromRgbF(0, 1, 1, 1);
  static inline const QColor INTERNAL_INACTIVE_COLOR = QColor::fromRgbF(0.3, 0.3, 0.3, 0.3);
  static inline const QColor INDICATOR_START_COLOR = QColor::fromRgbF(0.3, 0.3, 0.3, 0.2);

  // The provider is created here and shut down by cleanup(); null makes a walk fed only by on_location.
  TrackMapCreatorScreen(TrackMap& track, QString track_type, std::unique_ptr<GeoProvider> provider,
                        QObject* parent = nullptr);
  ~TrackMapCreatorScreen() override;

  bool start_enabled() const { return start_enabled_; }
  bool sector_enabled() const { return sector_enabled_; }
  bool finish_enabled() const { return finish_enabled_; }
  QString start_text() const { return track_.map_points.size() > 1 ? QStringLiteral("Re-start") : QStringLiteral("Start"); }
  QString finish_text() const { return finished_ ? QStringLiteral("Next >") : QStringLiteral("Finish"); }
  QString info_text() const;
  QString help_text() const;
  QColor gps_color() const { return gps_color_; }
  QColor internal_color() const { return internal_color_; }
  double minimum_travel_distance() const { return minimum_travel_distance_; }
  void set_minimum_travel_distance(double m);
  TrackMapView* map_view() const { return map_view_; }
  void set_map_view(TrackMapView* view);
  bool finished() const { return finished_; }
  const std::optional<GeoPoint>& current_point() const { return current_point_; }
  const QString& track_type() const { return track_type_; }
  // The map view's start and finish (what the walk shows).
  const std::optional<GeoPoint>& view_start() const { return view_start_; }
  const std::optional<GeoPoint>& view_finish() const { return view_finish_; }

  // A position (from the provider, or fed by a test or the debug key).
  void on_location(const GeoPoint& point, bool from_provider = true);
  Q_INVOKABLE void press_start();
  Q_INVOKABLE void press_sector();
  Q_INVOKABLE void press_finish();
  // The answer to the pending question (OK or CANCEL); the question closes either way.
  Q_INVOKABLE void answer_confirm(bool ok);
  // Stops the location provider. Idempotent.
  void cleanup();
  GeoProvider* provider() const { return provider_.get(); }

 signals:
  void on_trackmap_complete();
  // A question for the user; answer with answer_confirm.
  void confirm_requested(const QString& title, const QString& message);
  void toast(const QString& text);
  void buttonsChanged();
  void indicatorsChanged();
  void minimum_travel_distanceChanged();
  void map_viewChanged();

 private:
  void restart();
  void finish_walk();
  void update_buttons();
  void redraw();
  void indicators_inactive();
  void ask(const QString& title, const QString& message, std::function<void()> on_ok);

  TrackMap& track_;
  QString track_type_;
  std::unique_ptr<GeoProvider> provider_;
  QPointer<TrackMapView> map_view_;
  std::optional<GeoPoint> current_point_, last_point_, view_start_, view_finish_;
  bool finished_ = false;
  double minimum_travel_distance_ = DEFAULT_MINIMUM_TRAVEL_DISTANCE_METERS;
  bool start_enabled_ = false, sector_enabled_ = false, finish_enabled_ = false;
  QColor gps_color_ = INDICATOR_START_COLOR, internal_color_ = INDICATOR_START_COLOR;
  ClockEventPtr linger_;
  std::function<void()> pending_ok_;
};

// Naming: every edit goes straight into the track; "Finish" names an unnamed track "Track".
class TrackCustomizationScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the track builder")
  Q_PROPERTY(QString track_name READ track_name WRITE set_track_name NOTIFY track_nameChanged)
  Q_PROPERTY(QString track_configuration READ track_configuration WRITE set_track_configuration NOTIFY track_configurationChanged)
  Q_PROPERTY(QVariantMap track READ track_variant NOTIFY track_nameChanged)

 public:
  static inline const QString DEFAULT_TRACK_NAME = QStringLiteral("Track");
  TrackCustomizationScreen(TrackMap& track, QObject* parent = nullptr);
  QString track_name() const { return QString::fromStdString(track_.name); }
  QString track_configuration() const { return QString::fromStdString(track_.configuration); }
  void set_track_name(const QString& name);
  void set_track_configuration(const QString& configuration);
  QVariantMap track_variant() const;
  Q_INVOKABLE void finish();

 signals:
  void on_track_customized();
  void track_nameChanged();
  void track_configurationChanged();

 private:
  TrackMap& track_;
};

class TrackBuilderView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by its host")
  // 'intro', 'existing', 'track_type', 'map_creator', 'track_customization', or empty before start().
  Q_PROPERTY(QString current_screen READ current_screen NOTIFY progressChanged)
  Q_PROPERTY(QString title READ title NOTIFY progressChanged)
  Q_PROPERTY(velquist::TracksBrowser* existing_browser READ existing_browser NOTIFY progressChanged)
  Q_PROPERTY(velquist::TrackMapCreatorScreen* map_creator READ map_creator NOTIFY progressChanged)
  Q_PROPERTY(velquist::TrackCustomizationScreen* customization READ customization NOTIFY progressChanged)

 public:
  static inline const QString TRACK_TYPE_CIRCUIT = QStringLiteral("circuit");
  static inline const QString TRACK_TYPE_POINT_POINT = QStringLiteral("point2point");

  using ProviderFactory = std::function<std::unique_ptr<GeoProvider>()>;
  // The provider factory defaults to a GeoProvider over the link and the bus with the platform's own
  // receiver; tests hand one with a fake receiver.
  TrackBuilderView(LgxApi* vq_api, DataBus* databus, TrackManager* track_manager,
                   std::optional<GeoPoint> current_point = std::nullopt, bool prompt_track_creation = false,
                   ProviderFactory provider_factory = {}, QObject* parent = nullptr);
  ~TrackBuilderView() override;

  QString current_screen() const { return current_screen_; }
  QString title() const { return title_; }
  TracksBrowser* existing_browser() const { return existing_.get(); }
  TrackMapCreatorScreen* map_creator() const { return map_creator_.get(); }
  TrackCustomizationScreen* customization() const { return customization_.get(); }
  const TrackMap& track() const { return track_; }

  // Chooses the first screen (the host calls it once it placed the wizard in its dialog).
  Q_INVOKABLE void start();
  // The creation prompt's answer: "Let's go" or "No thanks".
  Q_INVOKABLE void on_track_creation_prompt(bool create);
  Q_INVOKABLE void on_track_type_selected(const QString& type);
  // Releases every screen; the map creator stops its location provider.
  Q_INVOKABLE void cleanup();
  // The address of a picture of resource/trackmap.
  Q_INVOKABLE QUrl picture(const QString& file) const;

  // The wizard's result: a track, or none.
  std::function<void(const std::optional<TrackMap>&)> on_track_complete = [](const std::optional<TrackMap>&) {};

 signals:
  void on_title(const QString& text);
  void on_progress(const QString& screen);
  void track_completed(bool has_track);
  void progressChanged();

 private:
  void go(const QString& screen, const QString& title);
  void complete(const std::optional<TrackMap>& track);

  LgxApi* vq_api_;
  DataBus* databus_;
  TrackManager* track_manager_;
  std::optional<GeoPoint> current_point_;
  bool prompt_track_creation_;
  ProviderFactory provider_factory_;
  TrackMap track_;
  QString current_screen_, title_;
  std::unique_ptr<TracksBrowser> existing_;
  std::unique_ptr<TrackMapCreatorScreen> map_creator_;
  std::unique_ptr<TrackCustomizationScreen> customization_;
};

}  // namespace velquist
