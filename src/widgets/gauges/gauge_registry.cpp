/*
 * Holds the table of gauge types and answers questions about it by type name. get_gauge_map builds
 * the rows, and each lookup function takes a fresh table, finds one row and returns a value that
 * does not depend on it. Building a gauge or an editor tab is delayed until the row's stored
 * function is called, which loads QML through create_from_qml when there is an engine. Old type
 * names must be migrated before a lookup, since the lookups do not translate names and throw on an
 * unknown one.
 */
#include "widgets/gauges/gauge_registry.h"

#include "util/log.h"
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/bitmap_gauge.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/heat_chart_gauge.h"
#include "widgets/gauges/histogram_gauge.h"
#include "widgets/gauges/lap_time_gauge.h"
#include "widgets/gauges/line_chart_gauge.h"
#include "widgets/gauges/linear_gauge.h"
#include "widgets/gauges/overview_gauge.h"
#include "widgets/gauges/raw_channels_gauge.h"
#include "widgets/gauges/scatter_plot_gauge.h"
#include "widgets/gauges/thermal_image_gauge.h"
#include "widgets/gauges/time_gap_gauge.h"
#include "widgets/gauges/time_delta_gauge.h"
#include "widgets/gauges/track_map_gauge.h"
#include "widgets/gauges/video_gauge.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>

namespace velquist {

namespace {

const QString kGaugeQml = QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/");

// Builds an item from a QML file of this folder with initial properties; the caller owns it.
template <class T>
std::unique_ptr<T> create_from_qml(QQmlEngine* engine, const QString& file, const QVariantMap& properties) {
  QQmlComponent component(engine, QUrl(kGaugeQml + file));
  QObject* obj = component.createWithInitialProperties(properties);
  auto* item = qobject_cast<T*>(obj);
  // A failed load gives a null obj and a wrong root class gives a failed cast, so one test covers
  // both; deleting null does nothing.
  if (!item) {
    const std::string errors = component.errorString().toStdString();
    delete obj;
    throw std::runtime_error("GaugeFactory: cannot build " + file.toStdString() + ": " + errors);
  }
  // The unique_ptr has to be the one owner. Without this the QML engine might also collect the
  // item, and it would be deleted twice.
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  return std::unique_ptr<T>(item);
}

// For gauges built without QML: the values are set after the constructor has run, and a name the
// class does not declare becomes a dynamic property without any error.
void apply_properties(QObject* obj, const QVariantMap& properties) {
  for (auto it = properties.begin(); it != properties.end(); ++it) obj->setProperty(it.key().toUtf8().constData(), it.value());
}

// A gauge with its own class and QML look.
template <class G>
GaugeTypeRow built(std::string display, const char* qml_file) {
  GaugeTypeRow row;
  row.display_name = std::move(display);
  // The file name is copied into the closure because the row is used long after this call has
  // returned. G needs a default constructor for the case without an engine.
  row.factory = [file = QString::fromLatin1(qml_file)](QQmlEngine* engine, const QVariantMap& properties) {
    if (engine) return std::unique_ptr<BaseGauge>(create_from_qml<G>(engine, file, properties));
    auto gauge = std::make_unique<G>();
    apply_properties(gauge.get(), properties);
    return std::unique_ptr<BaseGauge>(std::move(gauge));
  };
  return row;
}

// An editor tab.
CustomizationBuilder tab(std::string title, std::string view, QVariantMap properties = {}) {
  CustomizationBuilder b{std::move(title), std::move(view), std::move(properties), {}};
  // Reads b.view and b.properties because the parameters have been moved from. The closure holds
  // its own copies, so a builder still works after being moved or copied, but later changes to its
  // fields do not reach build.
  b.build = [view = QString::fromStdString(b.view),
             props = b.properties](QQmlEngine* engine) -> std::unique_ptr<QQuickItem> {
    if (!engine) return nullptr;
    QVariantMap p = props;
    // The view name doubles as the file name: TrackCustomizationView loads
    // TrackCustomizationView.qml.
    return create_from_qml<QQuickItem>(engine, view + QStringLiteral(".qml"), p);
  };
  return b;
}

CustomizationBuilder single_channel(std::string title) { return tab(std::move(title), "SingleChannelSelectionView"); }
// allow_deselect is also read by gauge_factory_get_required_channel_keys, so a tab made here makes
// its channel optional.
CustomizationBuilder heat_channel(std::string title) {
  return tab(std::move(title), "SingleChannelSelectionView",
             {{QStringLiteral("override_color"), false}, {QStringLiteral("allow_deselect"), true}});
}

using Names = std::vector<std::string>;

// Returns a reference into map, so the caller must keep the map alive for as long as it uses the
// row.
const GaugeTypeRow& find_row(const std::vector<std::pair<std::string, GaugeTypeRow>>& map, const std::string& type) {
  auto it = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == type; });
  if (it == map.end()) throw GaugeTypeError("No gauge type named '" + type + "'");
  return it->second;
}

}  // namespace

std::vector<std::pair<std::string, GaugeTypeRow>> get_gauge_map() {
  const std::string& time = GaugeConfig::time_channel;
  const std::string& distance = GaugeConfig::distance_channel;
  std::vector<std::pair<std::string, GaugeTypeRow>> map;
  // Each user channel key should equal the title of a tab in the same row, because required keys
  // are looked up by title; a key with no matching tab counts as required.
  auto add = [&](std::string type, GaugeTypeRow row, std::vector<CustomizationBuilder> tabs,
                 std::optional<Names> preset, std::optional<Names> user_keys) {
    row.customization_builders = std::move(tabs);
    row.preset_channels = std::move(preset);
    row.user_channel_keys = std::move(user_keys);
    map.emplace_back(std::move(type), std::move(row));
  };
  add("Line Chart", built<LineChartGauge>("Line Chart", "LineChartGauge.qml"), {tab("Channel", "MultiChannelSelectionView")},
      Names{time, distance}, Names{"Channel"});
  add("Time Gap", built<TimeGapGauge>("Time Gap", "TimeGapGauge.qml"), {}, Names{time, distance, "ElapsedTime"}, std::nullopt);
  add("Heat Chart", built<HeatChartGauge>("Heat Chart", "HeatChartGauge.qml"),
      {tab("Channel", "MultiChannelSelectionView", {{QStringLiteral("override_color"), false}})}, Names{time, distance},
      Names{"Channel"});
  add("Thermal Image", built<ThermalImageGauge>("Thermal Image", "ThermalImageGauge.qml"), {tab("Settings", "ThermalImageCustomizationView")},
      std::nullopt, Names{"Settings"});
  add("Analog", built<AnalogGauge>("Analog", "AnalogGauge.qml"),
      {single_channel("Channel"), tab("Settings", "AnalogGaugeCustomizationView")}, std::nullopt, Names{"Channel"});
  add("Digital", built<DigitalGauge>("Digital", "DigitalGauge.qml"),
      {single_channel("Channel"), tab("Text Values", "DigitalGaugeTextValues"),
       tab("Settings", "DigitalGaugeCustomizationView")},
      std::nullopt, Names{"Channel"});
  add("Lap Time", built<LapTimeGauge>("Lap Time", "LapTimeGauge.qml"), {},
      Names{"ElapsedTime", "PredTime", "LapTime", "CurrentLap", "LapCount"}, std::nullopt);
  // A logger without predictive timing sends no PredTime.
  map.back().second.optional_channels = Names{"PredTime"};
  add("Time Delta", built<TimeDeltaGauge>("Time Delta", "TimeDeltaGauge.qml"), {},
      Names{TimeDeltaGauge::DELTA_CHANNEL, TimeDeltaGauge::BEST_LAP_CHANNEL, TimeDeltaGauge::LAP_COUNT_CHANNEL}, std::nullopt);
  // map.back() is the row just added, so this must stay directly after its add call.
  map.back().second.optional_channels = Names{TimeDeltaGauge::BEST_LAP_CHANNEL, TimeDeltaGauge::LAP_COUNT_CHANNEL};
  add("Raw Channels", built<RawChannelsGauge>("Raw Channels", "RawChannelsGauge.qml"), {}, Names{"*"}, std::nullopt);
  // The stored type name and the shown name differ here: configurations say Bargraph, the picker
  // says Linear.
  add("Bargraph", built<LinearGauge>("Linear", "LinearGauge.qml"),
      {single_channel("Channel"), tab("Settings", "LinearGaugeCustomizationView")}, std::nullopt, Names{"Channel"});
  add("Scatter Plot", built<ScatterPlotGauge>("Scatter Plot", "ScatterPlotGauge.qml"),
      {single_channel("X Axis"), single_channel("Y Axis"), heat_channel("Heat")}, std::nullopt,
      Names{"X Axis", "Y Axis", "Heat"});
  add("Histogram", built<HistogramGauge>("Histogram", "HistogramGauge.qml"), {single_channel("Channel")}, std::nullopt, Names{"Channel"});
  // An empty key list and no list give the same result from the lookup functions, as value_or
  // replaces the missing one.
  add("Video", built<VideoGauge>("Video", "VideoGauge.qml"), {tab("Settings", "VideoCustomizationView")},
      Names{"ElapsedTime", "SessionTime"}, Names{});
  add("Track Map", built<TrackMapGauge>("Track Map", "TrackMapGauge.qml"),
      {tab("Track", "TrackCustomizationView"), heat_channel("Heat")}, GaugeConfig::position_channels, Names{"Heat"});
  add("Overview", built<OverviewGauge>("Overview", "OverviewGauge.qml"), {tab("Settings", "OverviewCustomizationView")}, std::nullopt,
      Names{"Settings"});
  add("Bitmap", built<BitmapGauge>("Bitmap", "BitmapGauge.qml"), {single_channel("Channel"), tab("Settings", "BitmapCustomizationView")},
      std::nullopt, Names{"Channel"});
  return map;
}

// The result is ordered by type name, not in registry order.
std::map<std::string, std::string> get_gauges_info_from_factory() {
  std::map<std::string, std::string> out;
  for (const auto& [type, row] : get_gauge_map()) out[type] = row.display_name;
  return out;
}

// The match is exact and case-sensitive, so "Linear" gives "Bargraph". If two rows shared a
// display name, the first would win.
std::optional<std::string> get_gauge_factory_name(const std::string& display_name) {
  for (const auto& [type, row] : get_gauge_map()) {
    if (row.display_name == display_name) return type;
  }
  return std::nullopt;
}

// Other names come back unchanged, so the result is no proof that the type is registered.
std::string migrate_gauge_type(const std::string& gauge_type) {
  if (gauge_type == "Tiny Digital") return "Digital";
  return gauge_type;
}

// Leaves the configuration alone and returns no value unless both levels have the expected shape.
// With {"Gauge Type": {"gauge": "Tiny Digital"}} the entry becomes "Digital" in place, and a
// second call then changes and logs nothing.
std::optional<std::string> migrate_gauge_config(Json& gauge_config) {
  if (!gauge_config.is_object()) return std::nullopt;
  auto tab_it = gauge_config.find("Gauge Type");
  if (tab_it == gauge_config.end() || !tab_it->is_object()) return std::nullopt;
  auto gauge_it = tab_it->find("gauge");
  if (gauge_it == tab_it->end() || !gauge_it->is_string()) return std::nullopt;
  const std::string old_type = gauge_it->get<std::string>();
  const std::string new_type = migrate_gauge_type(old_type);
  if (new_type != old_type) {
    *gauge_it = new_type;
    vlog::info("AnalysisWidget: migrated gauge {} to {}", old_type, new_type);
  }
  return new_type;
}

// The map has to outlive the factory call, as the function object lives in its row; the gauge that
// comes back has no tie to it.
std::unique_ptr<BaseGauge> gauge_factory_create(const std::string& gauge_type, QQmlEngine* engine,
                                                const QVariantMap& properties) {
  const auto map = get_gauge_map();
  return find_row(map, gauge_type).factory(engine, properties);
}

std::vector<CustomizationBuilder> gauge_factory_get_config_screen_builders(const std::string& gauge_type) {
  const auto map = get_gauge_map();
  return find_row(map, gauge_type).customization_builders;
}

std::vector<std::string> gauge_factory_get_preset_channels(const std::string& gauge_type) {
  const auto map = get_gauge_map();
  return find_row(map, gauge_type).preset_channels.value_or(Names{});
}

std::vector<std::string> gauge_factory_get_optional_channels(const std::string& gauge_type) {
  const auto map = get_gauge_map();
  return find_row(map, gauge_type).optional_channels;
}

std::vector<std::string> gauge_factory_get_user_channel_keys(const std::string& gauge_type) {
  const auto map = get_gauge_map();
  return find_row(map, gauge_type).user_channel_keys.value_or(Names{});
}

std::vector<std::string> gauge_factory_get_required_channel_keys(const std::string& gauge_type) {
  const auto map = get_gauge_map();
  const GaugeTypeRow& row = find_row(map, gauge_type);
  Names out;
  for (const std::string& key : row.user_channel_keys.value_or(Names{})) {
    const auto tab = std::find_if(row.customization_builders.begin(), row.customization_builders.end(),
                                  [&key](const CustomizationBuilder& b) { return b.title == key; });
    // Scatter Plot has the keys X Axis, Y Axis and Heat; only the Heat tab sets allow_deselect, so
    // the first two are returned. A tab without that property yields an invalid QVariant, which
    // toBool reads as false, so its key is required.
    const bool optional =
        tab != row.customization_builders.end() && tab->properties.value(QStringLiteral("allow_deselect")).toBool();
    if (!optional) out.push_back(key);
  }
  return out;
}

}  // namespace velquist
