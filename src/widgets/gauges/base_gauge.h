#pragma once
// The base of every gauge on a dashboard or analysis page. A gauge never reads the data bus or the
// session store: its host cell creates it by type name through the registry (gauge_registry.h), sets
// its shared properties, hands it one ChannelData per channel and lap (add_results), moves its data
// index as the live stream or the playback cursor advances, and keeps its configuration. The gauge
// redraws in refresh_view, debounced by a re-armable 0.25 s trigger on the frame clock. GUI thread only.
#include "channel/analysis_data_source.h"
#include "channel/channel_data.h"
#include "channel/source_ref.h"
#include "util/color.h"
#include "util/colorsequence.h"
#include "util/frame_clock.h"
#include "util/json_node.h"
#include "util/ordered_map.h"

#include <QColor>
#include <QList>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist {

// Gauge looks store colours as lists of four numbers from 0 to 1.
std::optional<Rgba> rgba_of(const Json& v);  // no value unless four numbers
Json rgba_json(const Rgba& c);
QColor clamped_qcolor(const Rgba& c);  // each part clamped to 0..1

// How far a value, a needle or a label must stand out from a face an alert has painted (contrast ratio).
inline constexpr double FACE_CONTRAST_MIN = 3.0;
// A colour drawn over a face painted in an alert colour: itself while it stands out from the face by
// FACE_CONTRAST_MIN, else black or white (its alpha kept), so what the alert warns about stays readable:
// of the two, one that stands out from the face and also from the look's own background beside it, else
// the one that stands out more from the face. The face is the alert colour laid over the look's background.
Rgba readable_on_face(const Rgba& color, const Rgba& alert, const Rgba& background);

// Where a colour lies on a face: a part of the face itself (its background, outline or sweep), or drawn
// over it (a needle, a value, a label), which must stay readable on whatever colour the face takes.
enum class FaceLayer { Face, OverFace };

// The one colour rule of the faces an alert recolours (analog, digital and linear gauges), made where it is
// used from the gauge's state: the part the look names (its channel_alert_element) takes the alert colour
// while there is one; the rest keep their own, and what is drawn over a background the alert paints is
// kept readable on it (readable_on_face). A face that shows no value ("No data": its lap gone with its
// channel, or a live lap whose channel has sent nothing) is made with NO_ALERT: the alert was about a value
// it no longer shows.
struct AlertFace {
  static inline const std::optional<Rgba> NO_ALERT{};

  std::string_view alerted_part;  // a view of the look's text: use the face while the look lives
  const std::optional<Rgba>& alert;  // none while no alert holds
  const Rgba& background;  // the look's own background colour

  // The colour of the face's part `part` (empty: a label no alert takes) whose own colour is `own`.
  Rgba color(std::string_view part, const Rgba& own, FaceLayer layer) const;
};

class DashboardState;
class SystemSettings;
class TrackManager;
class DatastoreWrapper;
class BaseGauge;

// The process-wide names of the time, distance and position channels. The dashboard and the analysis
// screen set them before any gauge exists; the registry reads them at every lookup.
struct GaugeConfig {
  static inline std::string time_channel = "ElapsedTime";
  static inline std::string distance_channel = "Distance";
  static inline std::vector<std::string> position_channels = {"Position"};
  // What the dashboard and the analysis screen set.
  static void set_for_pages() {
    time_channel = "ElapsedTime";
    distance_channel = "Distance";
    position_channels = {"Latitude", "Longitude"};
  }
};

// The effective range, precision and colour of one channel in one gauge.
struct GaugeOverrides {
  double minval = 0;
  double maxval = 100;
  int precision = 0;
  bool autoselect_color = true;
  std::optional<Rgba> base_color;

  // The scale is centred on zero.
  bool is_plus_minus_gauge() const { return minval < 0 && maxval > 0; }
  // Never below 1e-09, so a range can always be divided by.
  double minmax_range() const { return std::max(maxval - minval, 1e-09); }
};

// A value as shown; a missing value gives the formatter's "no value" text, never a failure.
struct ValueFormatter {
  std::function<QString(std::optional<double>)> format;
  // Fixed-point texts may lose trailing zeros in the value label; lap times and clock times may not.
  bool fixed_point = false;
  explicit operator bool() const { return static_cast<bool>(format); }
  QString operator()(std::optional<double> value) const { return format(value); }
};
// The "no value" text of fixed-point values.
inline const QString NO_VALUE_TEXT = QStringLiteral("--");
// What a GPS-type channel always shows.
inline const QString GPS_VALUE_TEXT = QStringLiteral("---");
// A fixed-point formatter with that many decimals.
ValueFormatter fixed_point_formatter(int precision);
// Keys of the colour sequence besides a channel's name: a lap (its text form) and a pair of channels
// (the scatter plot's X and Y).
std::string color_key(const SourceRef& lap);
std::string color_key(const std::string& x_channel, const std::string& y_channel);

// The cursor events a gauge reports: read them during the call; neither the list nor the events'
// indexes stay as they are afterwards.
using MarkerEvents = std::vector<const MarkerEvent*>;
using DataIndexCallback = std::function<void(BaseGauge& gauge, const MarkerEvents& events)>;

class BaseGauge : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title WRITE set_title NOTIFY titleChanged)
  Q_PROPERTY(double minval READ minval WRITE set_minval NOTIFY minvalChanged)
  Q_PROPERTY(double maxval READ maxval WRITE set_maxval NOTIFY maxvalChanged)
  // A whole number or null (null counts as 0).
  Q_PROPERTY(QVariant precision READ qml_precision WRITE set_qml_precision NOTIFY precisionChanged)
  // A number or null.
  Q_PROPERTY(QVariant value READ qml_value WRITE set_qml_value NOTIFY valueChanged)
  Q_PROPERTY(QString formatted_value READ formatted_value NOTIFY formatted_valueChanged)
  Q_PROPERTY(bool is_dragging READ is_dragging WRITE set_is_dragging NOTIFY is_draggingChanged)
  Q_PROPERTY(QColor color READ qml_color NOTIFY colorChanged)
  Q_PROPERTY(bool locked READ locked WRITE set_locked NOTIFY lockedChanged)
  Q_PROPERTY(bool livestream_mode READ livestream_mode WRITE set_livestream_mode NOTIFY livestream_modeChanged)

 public:
  static constexpr double REFRESH_DELAY = 0.25;
  static constexpr Rgba DEFAULT_COLOR{1, 1, 1, 0.5};
  // The key of the charts' notices of their x axis ("Time", "Distance"): the newest takes the place of the
  // one before, so several charts telling it, or a toggle pressed twice, leave one notice saying the mode
  // as it is now.
  static inline const QString AXIS_NOTICE = QStringLiteral("chart-axis");

  explicit BaseGauge(QQuickItem* parent = nullptr);
  ~BaseGauge() override;

  // ---- properties the host sets ----

  const JsonNode& gauge_config() const { return gauge_config_; }
  void set_gauge_config(JsonNode config);
  SystemSettings* settings() const { return settings_; }
  void set_settings(SystemSettings* settings) { settings_ = settings; }
  TrackManager* track_manager() const { return track_manager_; }
  void set_track_manager(TrackManager* manager) { track_manager_ = manager; }
  const std::shared_ptr<DashboardState>& dashboard_state() const { return dashboard_state_; }
  void set_dashboard_state(std::shared_ptr<DashboardState> state) { dashboard_state_ = std::move(state); }
  const std::shared_ptr<ColorSequence>& color_sequence() const { return color_sequence_; }
  void set_color_sequence(std::shared_ptr<ColorSequence> sequence);
  DatastoreWrapper* datastore_wrapper() const { return datastore_wrapper_; }
  void set_datastore_wrapper(DatastoreWrapper* wrapper) { datastore_wrapper_ = wrapper; }
  const std::function<void(const std::string&)>& update_playback_state_cb() const { return update_playback_state_cb_; }
  virtual void set_update_playback_state_cb(std::function<void(const std::string&)> cb) {
    update_playback_state_cb_ = std::move(cb);
  }

  QString title() const { return title_; }
  void set_title(const QString& title);
  double minval() const { return minval_; }
  void set_minval(double v);
  double maxval() const { return maxval_; }
  void set_maxval(double v);
  std::optional<int> precision() const { return precision_; }
  void set_precision(std::optional<int> p);
  std::optional<double> value() const { return value_; }
  // Runs refresh_value, then refresh_value_label, when the value changes.
  void set_value(std::optional<double> v);
  QString formatted_value() const { return formatted_value_; }
  const ValueFormatter& value_formatter() const { return value_formatter_; }
  void set_value_formatter(ValueFormatter f) { value_formatter_ = std::move(f); }
  bool is_dragging() const { return is_dragging_; }
  void set_is_dragging(bool d);
  const Rgba& color() const { return color_; }
  void set_color(const Rgba& c);
  bool locked() const { return locked_; }
  void set_locked(bool l);
  bool livestream_mode() const { return livestream_mode_; }
  void set_livestream_mode(bool m);

  // (channel, lap) -> that lap's series, in the order added (the default add_results fills it).
  using ChannelKey = std::pair<std::string, SourceRef>;
  std::vector<std::pair<ChannelKey, std::shared_ptr<ChannelData>>> channel_values;

  // ---- operations hosts call ----

  // Cancels the pending refresh and arms it again: refresh_view runs once, 0.25 s after the last call.
  void schedule_refresh_view();
  // Before the host removes the gauge for good: release clocks, players and listeners.
  virtual void destroy_gauge() {}
  // The gauge needs all its channel data handed over again; hosts connect to reload_data().
  virtual void on_reload_data() {}
  void set_data_index_callback(DataIndexCallback cb) { data_index_callback_ = std::move(cb); }
  const DataIndexCallback& data_index_callback() const { return data_index_callback_; }
  virtual void refresh_view() {}
  // Hook run when the value changes, before the label.
  virtual void refresh_value() {}
  // The widgets the host places on its option bar (usually GaugeIconButtons).
  virtual QList<QQuickItem*> create_option_buttons() { return {}; }
  // How the gauge stays clear of the host's controls (the cell's gear, the page host's arrows and lock):
  // false, the host gives it only the part of its cell they leave free; true, the gauge fills its cell
  // and keeps its read-outs clear of the areas set here itself (covered_areas).
  virtual bool keeps_clear_of_covers() const { return false; }
  // Whether the gauge, laid out at that size, draws anything under that area of its own coordinates;
  // the host moves it off only the controls that meet what it draws (a round dial leaves its corners).
  virtual bool draws_under(const QRectF& area, QSizeF size) const { return QRectF(QPointF(0, 0), size).intersects(area); }
  // How much of the gauge a part of its cell of that size shows, to choose between the free parts: its
  // area unless the gauge says otherwise (a round dial: its diameter).
  virtual double layout_score(QSizeF size) const { return size.width() * size.height(); }
  // Where the host draws its own controls over the gauge (its gear), in the gauge's coordinates: a gauge
  // that keeps_clear_of_covers keeps its read-outs clear of them.
  void set_covered_areas(QList<QRectF> areas) {
    if (areas == covered_areas_) return;
    covered_areas_ = std::move(areas);
    on_covered_areas();
  }
  const QList<QRectF>& covered_areas() const { return covered_areas_; }
  // Show the sample at index of that lap. Hosts swallow an index error raised here.
  virtual void update_data_index(const SourceRef& source_ref, long long index) {
    (void)source_ref;
    (void)index;
  }
  // The moment under the gauge's cursor on the laps' time axis (minutes since the line), for a gauge whose
  // cursor stands on that axis; none for any other.
  virtual std::optional<double> cursor_time() const { return std::nullopt; }
  // The one cursor moment of the page (the playback's, or another chart's), after the laps' indexes of the
  // same moment: a gauge whose cursor stands on the time axis shows it there, exactly.
  virtual void update_cursor_time(double time) { (void)time; }
  // The lap's series grew by appended samples at the end and lost removed at the start (already applied).
  virtual void update_data(const SourceRef& source_ref, std::size_t appended, std::size_t removed) {
    (void)source_ref;
    (void)appended;
    (void)removed;
  }
  virtual void clear_data(const SourceRef& source_ref) { (void)source_ref; }
  // value clamped into [minval, maxval] as a percentage of the range; a zero range counts as 1.
  double value_to_percent() const;
  // formatted_value = value_formatter(value); with a non-zero precision, trailing zeros after a decimal
  // point (and then the point) are stripped from fixed-point texts. Without a formatter: fixed point.
  void refresh_value_label();
  // Forget the channel's data of that lap.
  virtual void remove_channel(const std::string& channel, const SourceRef& source_ref) {
    (void)channel;
    (void)source_ref;
  }
  // The formatter of a channel by its registered type: time as lap time, UTC as time of day, GPS as
  // "---", anything else (or unknown) as fixed point with the precision.
  ValueFormatter get_value_formatter(const std::string& channel, int precision) const;
  // One lap's results. Default: stores each series under (channel, its lap), updates the colour and
  // redraws at once.
  virtual void add_results(const std::vector<std::string>& channels, const ChannelResults& results);
  // Appends channel_data unless that very object is in the list already.
  static std::vector<std::shared_ptr<ChannelData>>& append_channel_data(
      std::vector<std::shared_ptr<ChannelData>>& channel_datas, const std::shared_ptr<ChannelData>& channel_data);
  // Each lap's series by channel, laps in order of first appearance (a channel's later series of a lap wins).
  using LapChannels = std::vector<std::pair<SourceRef, std::map<std::string, std::shared_ptr<ChannelData>>>>;
  static LapChannels channels_by_lap(const OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>>& data);
  // Removes the first series of that lap from the list; false when the list holds none.
  static bool erase_lap_data(std::vector<std::shared_ptr<ChannelData>>& channel_datas, const SourceRef& source_ref);
  // The first series of that lap in the list (which may be null), or null.
  static std::shared_ptr<ChannelData> find_lap_data(const std::vector<std::shared_ptr<ChannelData>>* channel_datas,
                                                    const SourceRef& source_ref);
  // For the gauges that draw a lap only from all its channels together: appends each channel's series of
  // results when results hold one for every channel, else appends nothing and answers false.
  static bool append_complete_lap(OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>>& data,
                                  const std::vector<std::string>& channels, const ChannelResults& results);
  // A per-lap element built from its QML file (under qrc:/qt/qml/Velquist/src/widgets/gauges/) in this
  // gauge's context, or a plain object when the gauge has no QML engine (model tests); it becomes a child
  // of container. A file that does not build is a fault of the program: it throws.
  template <class Element>
  Element* create_element(QQuickItem* container, const char* qml_file) {
    Element* element = nullptr;
    if (QQmlEngine* engine = qmlEngine(this)) {
      QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/") + QLatin1String(qml_file)));
      QObject* obj = component.create(qmlContext(this));
      element = qobject_cast<Element*>(obj);
      if (!element) {
        delete obj;
        throw std::runtime_error(std::string("cannot build a gauge element ") + qml_file + ": " +
                                 component.errorString().toStdString());
      }
    }
    if (!element) element = new Element();
    element->setParent(container);
    element->setParentItem(container);
    return element;
  }
  // The overrides of one channel as configured under the tab channel_group_key.
  GaugeOverrides select_overrides(const ChannelData& channel_data, const std::string& channel_group_key) const;

  // Runs the colour update (the host assigned a colour sequence).
  void on_color_sequence();

 signals:
  void titleChanged();
  void minvalChanged();
  void maxvalChanged();
  void precisionChanged();
  void valueChanged();
  void formatted_valueChanged();
  void is_draggingChanged();
  void colorChanged();
  void lockedChanged();
  void livestream_modeChanged();
  void gauge_configChanged();
  // Raised by a gauge that needs all its channel data again; the host removes and re-adds every channel
  // on every lap.
  void reload_data();

 protected:
  // The gauge reacts to its configuration being assigned.
  virtual void on_gauge_config() {}
  // One series a single-value gauge (digital, linear, analog) shows, as for_each_shown_series hands it on.
  struct ShownSeries {
    const std::string& channel;
    const std::shared_ptr<ChannelData>& data;
    const SourceRef& lap;
    const GaugeOverrides& overrides;  // of the "Channel" tab
    const Rgba& lap_color;            // the colour sequence's colour of the lap; white without a sequence
  };
  // The result loop of the single-value gauges. For each series of results they show (every live one, a
  // recorded one once it holds values) that admit, when given, accepts: sets the value formatter from the
  // channel's overrides, then calls show, which returns false to end the loop.
  void for_each_shown_series(const ChannelResults& results, const std::function<bool(const ShownSeries&)>& show,
                             const std::function<bool(const SourceRef& lap)>& admit = {});
  // The gauge reacts to the host's controls over it moving.
  virtual void on_covered_areas() {}
  // color = the sequence's colour of the key made from this gauge's (channel, lap) keys.
  void update_color();
  // Shows the toast now when the gauge is shown, else on the frame after its first showing: a gauge built
  // ahead on a hidden screen tells it when the user sees that screen (and not on the one shown meanwhile).
  // With a key, as the newest word about that state (uix/toast.h).
  void toast_when_shown(const QString& text, const QString& key = {});
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QVariant qml_precision() const { return precision_ ? QVariant(*precision_) : QVariant(); }
  void set_qml_precision(const QVariant& v);
  QVariant qml_value() const { return value_ ? QVariant(*value_) : QVariant(); }
  void set_qml_value(const QVariant& v);
  QColor qml_color() const;

  JsonNode gauge_config_;
  SystemSettings* settings_ = nullptr;
  TrackManager* track_manager_ = nullptr;
  std::shared_ptr<DashboardState> dashboard_state_;
  std::shared_ptr<ColorSequence> color_sequence_;
  DatastoreWrapper* datastore_wrapper_ = nullptr;
  std::function<void(const std::string&)> update_playback_state_cb_;

  QString title_;
  double minval_ = 0;
  double maxval_ = 100;
  std::optional<int> precision_ = 0;
  std::optional<double> value_ = 0.0;
  QString formatted_value_;
  ValueFormatter value_formatter_;
  bool is_dragging_ = false;
  Rgba color_ = DEFAULT_COLOR;
  bool locked_ = false;
  bool livestream_mode_ = false;

  DataIndexCallback data_index_callback_;
  std::shared_ptr<Trigger> refresh_trigger_;
  QList<QRectF> covered_areas_;
  // The toast waiting for the gauge's first showing, with its key.
  std::optional<std::pair<QString, QString>> due_toast_;
  ClockEventPtr due_toast_event_;
};

}  // namespace velquist
