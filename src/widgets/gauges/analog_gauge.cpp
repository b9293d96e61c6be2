/*
 * Keeps the look, the laps and the readings of a round dial and works out where its ticks, labels,
 * needles, rings and central texts go. Settings arrive in look_ through load_visual_settings,
 * series through add_results, and samples through update_data_index, which moves the current
 * value. Changes to range, precision, font or look go through refresh_label_markers_values, which
 * chooses a scale_ before the cached layers are redrawn. The per-lap maps are keyed by SourceRef,
 * while laps_source_ref_ sets the laps' order. In legacy mode the look depends on range and lap
 * count and is loaded again when they change.
 */
#include "widgets/gauges/analog_gauge.h"

#include "alerts/dashboard_state.h"
#include "theme/metrics.h"
#include "uix/texture/gauge_pictures.h"
#include "util/fonts_manager.h"
#include "util/log.h"
#include "util/whole_number.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquist {

namespace analog_gauge_cpp {

QString html_color(const Rgba& c) { return clamped_qcolor(c).name(QColor::HexArgb); }

// A Base64 text decoded once (the map holds the Base64 of the file's Base64).
std::string decode_once(const Json& v) {
  return QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>())).toStdString();
}

}  // namespace analog_gauge_cpp

namespace agc = analog_gauge_cpp;

// ---- AnalogGauge ----

AnalogGauge::AnalogGauge(QQuickItem* parent) : BaseGauge(parent) {
  look_.needle_encoded_image = get_default_needle_encoded_image();
  created_at_ = frame_clock().now();
  // Both triggers capture a plain this, so the destructor has to cancel them. They are used for
  // work that may wait a little, while next_frame is used for work due at once.
  rebuild_trigger_ = frame_clock().create_trigger([this](double) { repaint(); }, EARLY_REBUILD_DELAY);
  picture_trigger_ = frame_clock().create_trigger([this](double) { render_pictures(); }, PICTURE_DELAY);
  // Gives scale_ and the label values a first state, so the tick and needle geometry can be asked
  // for before any settings or results arrive.
  refresh_label_markers_values();
  // The labels' texts, and so the scale that keeps them apart, follow the precision, whoever sets it.
  connect(this, &BaseGauge::precisionChanged, this, [this] {
    refresh_label_markers_values();
    request_static_rebuild();
  });
  // This callback is not cancelled by the destructor as the triggers are; the QPointer makes it do
  // nothing if the gauge is destroyed before the next frame.
  frame_clock().next_frame([guard = QPointer<AnalogGauge>(this)](double) {
    if (guard) guard->render_pictures();
  });
}

AnalogGauge::~AnalogGauge() {
  if (rebuild_trigger_) rebuild_trigger_->cancel();
  if (picture_trigger_) picture_trigger_->cancel();
}

const std::string& AnalogGauge::get_default_needle_encoded_image() {
  // Encoded on the first call and kept for the whole program, which is why a reference can be
  // returned and shared by all gauges.
  static const std::string picture = builtin_gauge_picture_base64(QStringLiteral("analog_default_needle.png"));
  return picture;
}

// Builds the look from the current range and lap count, so the result is out of date once either
// changes; set_range, add_results, remove_channel and simulate_laps apply it again for that
// reason. It uses the same keys as load_visual_settings, which is where it goes.
Json AnalogGauge::legacy_mode_visual_settings() const {
  const std::size_t laps = active_laps_count();
  const bool one = laps <= 1;
  Json m = Json::object();
  m["angle_start"] = -180;
  m["angle_end"] = 90;
  m["extra_angle"] = 0.0;
  // One interval spans the whole range, so this value has to follow the range.
  m["major_ticks_value_interval"] = max_channel_value_ - min_channel_value_;
  m["minor_ticks_count"] = 0;
  m["background_color"] = Json::array({0, 0, 0, 0});
  m["label_markers_color"] = Json::array({0, 0, 0, 1});
  m["major_ticks_color"] = Json::array({1, 0, 0, 0});
  m["minor_ticks_color"] = Json::array({0, 0, 0, 1});
  m["needle_color"] = Json::array({1, 0, 0, 1});
  m["needle_encoded_image"] = "";
  m["value_markers_encoded_font"] = "";
  m["background_encoded_image"] = "";
  m["assets_md5_hash"] = Json{{"background", ""}, {"needle", ""}, {"mask", ""}, {"font", ""}};
  m["label_markers_offset_pct"] = 0.15;
  m["label_markers_font_size_pct"] = 0.07;
  m["major_ticks_offset_pct"] = 0.0;
  m["major_ticks_height_pct"] = 0.1;
  m["major_ticks_width_pct"] = 0.06;
  m["minor_ticks_offset_pct"] = 0;
  m["minor_ticks_height_pct"] = 0.06;
  m["minor_ticks_width_pct"] = 0.01;
  m["needle_size_pct"] = Json::array({0.1, 0.514});
  m["needle_offset_pct"] = -0.1;
  m["show_label_markers"] = false;
  m["show_major_ticks"] = false;
  m["show_minor_ticks"] = false;
  m["channel_value_multiplier"] = 1;
  m["show_central_value_label"] = true;
  m["show_central_channel_name"] = true;
  m["show_central_channel_unit"] = false;
  m["central_markers_color"] = Json::array({Json::array({1.0, 1.0, 1.0, 1.0}), Json::array({1.0, 1.0, 1.0, 1.0})});
  // The first pair places the value text, the second the name. With one lap the value sits in the
  // centre and the name below it; with several the name takes the centre and the list of values
  // moves to the lower right, since the second number counts upwards.
  m["central_markers_offsets_pct"] = one ? Json::array({Json::array({0.5, 0.5}), Json::array({0.5, 0.25})})
                                         : Json::array({Json::array({0.75, 0.2}), Json::array({0.5, 0.5})});
  m["central_markers_font_size_pct"] = one ? Json::array({0.2, 0.08}) : Json::array({0.12, 0.07});
  m["show_needle"] = false;
  m["show_sweep_line_drawing"] = true;
  // The rings' thickness grows with the laps but is capped: 0.13 for one lap, 0.26 for two, and
  // 0.35 instead of 0.39 for three.
  m["sweep_line_properties"] = Json::array({Json::array({0.0, 0.0, 0.0, 0.5}), Json::array({1.0, 0.0, 0.0, 1.0}), false,
                                            std::min(0.35, 0.13 * double(laps)), 0.0});
  m["channel_alert_element"] = "sweep";
  return m;
}

// Applies the settings one by one: keys missing from the map leave their fields alone, and an
// unknown key or an unexpected value is logged without stopping the rest. The costly follow-up
// work, loading the font and rendering pictures, is decided afterwards by comparing with copies of
// the old values.
void AnalogGauge::load_visual_settings(const Json& map) {
  if (!map.is_object()) return;
  const std::string old_needle = look_.needle_encoded_image, old_background = look_.background_encoded_image;
  const std::string old_font = look_.value_markers_encoded_font;
  const Json old_hash = look_.assets_md5_hash;
  const std::array<double, 2> old_needle_size = look_.needle_size_pct;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = *it;
    // Cleared by the readers below when the value has the wrong type; the warning at the end of
    // the loop depends on it.
    bool ok = true;
    auto number = [&](double& out) { v.is_number() ? void(out = v.get<double>()) : void(ok = false); };
    auto whole = [&](int& out) {
      const std::optional<int> n = json::as_whole_toward_zero<int>(v);
      n ? void(out = *n) : void(ok = false);
    };
    auto color = [&](Rgba& out) {
      auto c = rgba_of(v);
      c ? void(out = *c) : void(ok = false);
    };
    auto text = [&](std::string& out) { v.is_string() ? void(out = v.get<std::string>()) : void(ok = false); };
    // look_ holds the text with one layer of Base64 removed, and look_properties returns it in
    // that form.
    auto encoded = [&](std::string& out) { v.is_string() ? void(out = agc::decode_once(v)) : void(ok = false); };
    auto flag = [&](bool& out) { v.is_boolean() ? void(out = v.get<bool>()) : void(ok = false); };
    auto pair = [&](std::array<double, 2>& out) {
      ok = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
      if (ok) out = {v[0].get<double>(), v[1].get<double>()};
    };
    if (key == "angle_start") number(look_.angle_start);
    else if (key == "angle_end") number(look_.angle_end);
    else if (key == "extra_angle") number(look_.extra_angle);
    else if (key == "major_ticks_value_interval") number(look_.major_ticks_value_interval);
    else if (key == "minor_ticks_count") whole(look_.minor_ticks_count);
    else if (key == "background_color") color(look_.background_color);
    else if (key == "label_markers_color") color(look_.label_markers_color);
    else if (key == "major_ticks_color") color(look_.major_ticks_color);
    else if (key == "minor_ticks_color") color(look_.minor_ticks_color);
    else if (key == "needle_color") color(look_.needle_color);
    else if (key == "needle_encoded_image") encoded(look_.needle_encoded_image);
    else if (key == "value_markers_encoded_font") encoded(look_.value_markers_encoded_font);
    else if (key == "background_encoded_image") encoded(look_.background_encoded_image);
    else if (key == "assets_md5_hash") v.is_object() ? void(look_.assets_md5_hash = v) : void(ok = false);
    else if (key == "label_markers_offset_pct") number(look_.label_markers_offset_pct);
    else if (key == "label_markers_font_size_pct") number(look_.label_markers_font_size_pct);
    else if (key == "major_ticks_offset_pct") number(look_.major_ticks_offset_pct);
    else if (key == "major_ticks_height_pct") number(look_.major_ticks_height_pct);
    else if (key == "major_ticks_width_pct") number(look_.major_ticks_width_pct);
    else if (key == "minor_ticks_offset_pct") number(look_.minor_ticks_offset_pct);
    else if (key == "minor_ticks_height_pct") number(look_.minor_ticks_height_pct);
    else if (key == "minor_ticks_width_pct") number(look_.minor_ticks_width_pct);
    else if (key == "needle_size_pct") pair(look_.needle_size_pct);
    else if (key == "needle_offset_pct") number(look_.needle_offset_pct);
    else if (key == "show_label_markers") flag(look_.show_label_markers);
    else if (key == "show_major_ticks") flag(look_.show_major_ticks);
    else if (key == "show_minor_ticks") flag(look_.show_minor_ticks);
    else if (key == "channel_value_multiplier") number(look_.channel_value_multiplier);
    else if (key == "show_central_value_label") flag(look_.show_central_value_label);
    else if (key == "show_central_channel_name") flag(look_.show_central_channel_name);
    else if (key == "show_central_channel_unit") flag(look_.show_central_channel_unit);
    else if (key == "central_markers_color") {
      ok = v.is_array() && v.size() == 2 && rgba_of(v[0]) && rgba_of(v[1]);
      if (ok) look_.central_markers_color = {*rgba_of(v[0]), *rgba_of(v[1])};
    } else if (key == "central_markers_offsets_pct") {
      ok = v.is_array() && v.size() == 2;
      for (std::size_t i = 0; ok && i < 2; ++i) {
        ok = v[i].is_array() && v[i].size() == 2 && v[i][0].is_number() && v[i][1].is_number();
        if (ok) look_.central_markers_offsets_pct[i] = {v[i][0].get<double>(), v[i][1].get<double>()};
      }
    } else if (key == "central_markers_font_size_pct") pair(look_.central_markers_font_size_pct);
    else if (key == "show_needle") flag(look_.show_needle);
    else if (key == "show_sweep_line_drawing") flag(look_.show_sweep_line_drawing);
    else if (key == "sweep_line_properties") {
      // All five parts are checked before any is stored, so the ring's properties change together
      // or not at all.
      ok = v.is_array() && v.size() == 5 && rgba_of(v[0]) && rgba_of(v[1]) && v[2].is_boolean() && v[3].is_number() &&
           v[4].is_number();
      if (ok) look_.sweep_line_properties = {*rgba_of(v[0]), *rgba_of(v[1]), v[2].get<bool>(), v[3].get<double>(), v[4].get<double>()};
    } else if (key == "channel_alert_element") text(look_.channel_alert_element);
    else {
      vlog::warning("AnalogGauge: unknown visual setting '{}'", key);
      continue;
    }
    if (!ok) vlog::warning("AnalogGauge: visual setting '{}' has an unexpected value: {}", key, json::to_wire(v));
  }
  // The stored font is found by its hash together with its text, so a change in either one calls
  // for a new lookup.
  if (look_.value_markers_encoded_font != old_font || look_.assets_md5_hash != old_hash) apply_font();
  // A new picture is rendered on the next frame, and that pass also covers a new needle size. A
  // changed size alone only arms the delayed trigger, so a size being dragged need not cause a
  // rendering at every step.
  if (look_.needle_encoded_image != old_needle || look_.background_encoded_image != old_background) {
    frame_clock().next_frame([guard = QPointer<AnalogGauge>(this)](double) {
      if (guard) guard->render_pictures();
    });
  } else if (look_.needle_size_pct != old_needle_size) {
    picture_trigger_->arm();
  }
  // Interval, multiplier, offsets and font size all affect which labels fit, so the scale is
  // chosen again after every load, whichever keys the map held.
  refresh_label_markers_values();
  request_static_rebuild();
}

void AnalogGauge::apply_font() {
  const Json& md5 = json::get_or_null(look_.assets_md5_hash, "font");
  const std::string hash = md5.is_string() ? md5.get<std::string>() : std::string();
  // Without both the hash and the font's text, the font already in use stays.
  if (hash.empty() || look_.value_markers_encoded_font.empty()) return;
  QString name = DEFAULT_FONT;
  try {
    auto path = FontsManager::get_local_font_path(hash, look_.value_markers_encoded_font);
    if (!path) throw std::runtime_error("the font cannot be decoded");
    name = QString::fromStdString(path->string());
  } catch (const std::exception& e) {
    // A font that cannot be loaded is not fatal: name still holds DEFAULT_FONT, and the steps
    // below run with it.
    vlog::error("AnalogGauge: Error setting stored font: {}", e.what());
  }
  label_markers_font_name_ = name;
  font_family_ = gauge_font_family(name, "AnalogGauge", DEFAULT_FONT);
  refresh_label_markers_values();
  request_static_rebuild();
}

// The counterpart of load_visual_settings: a field added to the look needs its key in both places,
// or it is lost from the result or cannot be set.
Json AnalogGauge::look_properties() const {
  const AnalogLook& l = look_;
  auto rgba = [](const Rgba& c) { return Json::array({c[0], c[1], c[2], c[3]}); };
  auto pair = [](const std::array<double, 2>& p) { return Json::array({p[0], p[1]}); };
  const auto& sp = l.sweep_line_properties;
  Json m = Json::object();
  m["angle_start"] = l.angle_start;
  m["angle_end"] = l.angle_end;
  m["extra_angle"] = l.extra_angle;
  m["major_ticks_value_interval"] = l.major_ticks_value_interval;
  m["minor_ticks_count"] = l.minor_ticks_count;
  m["background_color"] = rgba(l.background_color);
  m["label_markers_color"] = rgba(l.label_markers_color);
  m["major_ticks_color"] = rgba(l.major_ticks_color);
  m["minor_ticks_color"] = rgba(l.minor_ticks_color);
  m["needle_color"] = rgba(l.needle_color);
  m["needle_encoded_image"] = l.needle_encoded_image;
  m["value_markers_encoded_font"] = l.value_markers_encoded_font;
  m["background_encoded_image"] = l.background_encoded_image;
  m["assets_md5_hash"] = l.assets_md5_hash;
  m["label_markers_offset_pct"] = l.label_markers_offset_pct;
  m["label_markers_font_size_pct"] = l.label_markers_font_size_pct;
  m["major_ticks_offset_pct"] = l.major_ticks_offset_pct;
  m["major_ticks_height_pct"] = l.major_ticks_height_pct;
  m["major_ticks_width_pct"] = l.major_ticks_width_pct;
  m["minor_ticks_offset_pct"] = l.minor_ticks_offset_pct;
  m["minor_ticks_height_pct"] = l.minor_ticks_height_pct;
  m["minor_ticks_width_pct"] = l.minor_ticks_width_pct;
  m["needle_size_pct"] = pair(l.needle_size_pct);
  m["needle_offset_pct"] = l.needle_offset_pct;
  m["show_label_markers"] = l.show_label_markers;
  m["show_major_ticks"] = l.show_major_ticks;
  m["show_minor_ticks"] = l.show_minor_ticks;
  m["channel_value_multiplier"] = l.channel_value_multiplier;
  m["show_central_value_label"] = l.show_central_value_label;
  m["show_central_channel_name"] = l.show_central_channel_name;
  m["show_central_channel_unit"] = l.show_central_channel_unit;
  m["central_markers_color"] = Json::array({rgba(l.central_markers_color[0]), rgba(l.central_markers_color[1])});
  m["central_markers_offsets_pct"] =
      Json::array({pair(l.central_markers_offsets_pct[0]), pair(l.central_markers_offsets_pct[1])});
  m["central_markers_font_size_pct"] = pair(l.central_markers_font_size_pct);
  m["show_needle"] = l.show_needle;
  m["show_sweep_line_drawing"] = l.show_sweep_line_drawing;
  m["sweep_line_properties"] = Json::array({rgba(sp.background), rgba(sp.active), sp.glow, sp.thickness, sp.inset});
  m["channel_alert_element"] = l.channel_alert_element;
  return m;
}

void AnalogGauge::set_label_markers_font_name(const QString& name) {
  label_markers_font_name_ = name;
  font_family_ = gauge_font_family(name, "AnalogGauge", DEFAULT_FONT);
  refresh_label_markers_values();
  request_static_rebuild();
}

void AnalogGauge::set_channel(const std::string& name, const std::string& unit) {
  channel_name_ = name;
  channel_unit_ = unit;
  // The name's picture goes with the cached layers.
  request_static_rebuild();
  repaint();
}

// Replaces all laps with made-up ones that differ in colour and name, each reading 0 at first. The
// entries of earlier laps are dropped, real ones included.
void AnalogGauge::simulate_laps(int count) {
  static const std::array<Rgba, 4> colors{Rgba{1, 0, 0, 1}, Rgba{0, 1, 0, 1}, Rgba{0, 0, 1, 1}, Rgba{1, 0, 1, 1}};
  // The lap number indexes the four colours above, so that array has to cover
  // analog::MAX_LAPS_COUNT.
  count = std::clamp(count, 0, analog::MAX_LAPS_COUNT);
  const std::size_t before = laps_source_ref_.size();
  std::vector<SourceRef> laps;
  for (int i = 0; i < count; ++i) laps.emplace_back(i, 0);
  // A shorter list goes in before the maps are refilled, so no lap is listed that will have no
  // entries; a list that is as long or longer goes in at the end, when the new laps already have
  // theirs.
  if (std::size_t(count) < before) laps_source_ref_ = laps;
  current_values_.clear();
  laps_color_.clear();
  laps_name_.clear();
  lap_values_.clear();
  tinted_needles_.clear();
  // All simulated laps share one series in which sample n has the value n, from 0 to 49, so
  // update_data_index accepts those indices for them.
  auto values = std::make_shared<ChannelData>();
  values->values.emplace();
  for (int v = 0; v < 50; ++v) values->values->push_back(double(v));
  for (int i = 0; i < count; ++i) {
    const SourceRef& lap = laps[std::size_t(i)];
    current_values_[lap] = 0;
    laps_color_[lap] = colors[std::size_t(i)];
    laps_name_[lap] = QStringLiteral("%1 : Lap %1").arg(i + 1);
    lap_values_[lap] = values;
  }
  if (std::size_t(count) >= before) laps_source_ref_ = laps;
  if (legacy_mode_ && laps_source_ref_.size() != before) apply_legacy_look();
  request_static_rebuild();
  repaint();
}

void AnalogGauge::set_lap_values(const std::vector<double>& values) {
  // Values are matched to laps by position. Surplus values are ignored, and laps without a
  // counterpart keep their reading.
  for (std::size_t i = 0; i < laps_source_ref_.size() && i < values.size(); ++i) current_values_[laps_source_ref_[i]] = values[i];
  repaint();
}

void AnalogGauge::set_legacy_mode(bool legacy) {
  // Switching the mode off changes nothing visible by itself: the look stays until other settings
  // are loaded.
  legacy_mode_ = legacy;
  apply_legacy_look();
}

void AnalogGauge::apply_legacy_look() {
  if (legacy_mode_) load_visual_settings(legacy_mode_visual_settings());
}

void AnalogGauge::on_gauge_config() {
  // Static, because config is a reference that needs something to refer to when no configuration
  // exists.
  static const Json empty = Json::object();
  const Json& config = gauge_config().exists() ? gauge_config().get() : empty;
  // Until its data comes the dial names the channel it waits for ("No data" over "RPM"), as the digital
  // and linear gauges do.
  const Json& configured = json::get_or_null(json::get_or_null(config, "Channel"), "channel");
  // A name already set, for instance by results that came first, is not overwritten by the
  // configured one.
  if (channel_name_.empty() && configured.is_string()) set_channel(configured.get<std::string>(), channel_unit_);
  const Json& visual = json::get_or_null(json::get_or_null(config, "Settings"), "visual_settings");
  if (visual.is_null() || visual.empty()) set_legacy_mode(true);
  else load_visual_settings(visual);
}

// A lap without a reading counts as 0 here; whether the dial has data at all is decided by
// shows_no_data.
double AnalogGauge::current_value(const SourceRef& lap) const {
  auto it = current_values_.find(lap);
  return it == current_values_.end() ? 0.0 : it->second;
}

void AnalogGauge::set_current_value(const SourceRef& lap, double value) {
  // The same value again (every frame of a steady reading) draws nothing new.
  const auto [it, added] = current_values_.try_emplace(lap, value);
  // A lap that had no entry is repainted even when its first value is 0, although current_value
  // already returned 0 for it.
  if (!added && it->second == value) return;
  it->second = value;
  repaint();
}

Rgba AnalogGauge::lap_color(const SourceRef& lap) const {
  auto it = laps_color_.find(lap);
  return it == laps_color_.end() ? Rgba{1, 1, 1, 1} : it->second;
}

QString AnalogGauge::lap_name(const SourceRef& lap) const {
  auto it = laps_name_.find(lap);
  return it == laps_name_.end() ? QString() : it->second;
}

void AnalogGauge::set_range(double min, double max) {
  const bool changed = min != min_channel_value_ || max != max_channel_value_;
  min_channel_value_ = min;
  max_channel_value_ = max;
  // The same range again costs nothing, which matters because add_results passes it with every
  // batch of results.
  if (!changed) return;
  refresh_label_markers_values();
  // The legacy interval equals the width of the range, so the look has to be built again. The new
  // limits are already stored at this point, and the legacy settings read them.
  if (legacy_mode_) apply_legacy_look();
  request_static_rebuild();
}

// Merges the shown series into the per-lap maps and only then sets precision and range once for
// the whole batch. A lap seen before is updated in place, so results may arrive repeatedly without
// listing a lap twice.
void AnalogGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  (void)channels;
  std::optional<GaugeOverrides> taken;
  const std::size_t laps_before = laps_source_ref_.size();
  // Laps already on the dial get through even when it is full; only a new lap is turned away, with
  // a warning.
  const auto room_for = [this](const SourceRef& lap) {
    if (std::find(laps_source_ref_.begin(), laps_source_ref_.end(), lap) != laps_source_ref_.end() ||
        laps_source_ref_.size() < std::size_t(analog::MAX_LAPS_COUNT))
      return true;
    vlog::warning("AnalogGauge: more than {} laps; lap {} not shown", analog::MAX_LAPS_COUNT, lap.to_string());
    return false;
  };
  for_each_shown_series(results, [&](const ShownSeries& shown) {
    const SourceRef& lap = shown.lap;
    channel_name_ = shown.channel;
    channel_unit_ = shown.data->units;
    // The lap's entries first, then the lap itself: readers always find a listed lap's entries. A lap
    // without a value yet (the live lap before its first sample) has none: its first value is news.
    if (shown.data->values && !shown.data->values->empty()) {
      current_values_[lap] = 0;
    } else {
      current_values_.erase(lap);
    }
    laps_color_[lap] = shown.lap_color;
    laps_name_[lap] = QString::number(lap.lap()) + QStringLiteral(" : ") + QString::fromStdString(shown.data->name);
    lap_values_[lap] = shown.data;
    if (std::find(laps_source_ref_.begin(), laps_source_ref_.end(), lap) == laps_source_ref_.end())
      laps_source_ref_.push_back(lap);
    // Overwritten for each series, so the last one shown decides precision and range for the dial.
    taken = shown.overrides;
    return true;
  }, room_for);
  if (taken) {
    set_precision(taken->precision);
    set_range(taken->minval, taken->maxval);
  }
  // set_range applies the legacy look only when the range changed; a different lap count alone
  // needs it too, because the text positions and ring thickness depend on it.
  if (legacy_mode_ && laps_source_ref_.size() != laps_before) apply_legacy_look();
  request_static_rebuild();
  repaint();
}

// Works by lap alone; the channel plays no part. Every per-lap map has to drop its entry, the
// tinted needles included, or a lap added later under the same key would find old data.
void AnalogGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  (void)channel;
  auto it = std::find(laps_source_ref_.begin(), laps_source_ref_.end(), source_ref);
  if (it != laps_source_ref_.end()) laps_source_ref_.erase(it);
  current_values_.erase(source_ref);
  laps_color_.erase(source_ref);
  laps_name_.erase(source_ref);
  lap_values_.erase(source_ref);
  tinted_needles_.erase(source_ref);
  if (legacy_mode_) apply_legacy_look();
  repaint();
}

// Checks the alert colour first, so it is updated even for a lap without a series. An index
// outside the series throws, but a lap with no values returns quietly: 50 samples accept 0 to 49,
// and 50 throws.
void AnalogGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (dashboard_state()) {
    auto action = dashboard_state()->get_gauge_color(channel_name_);
    std::optional<Rgba> color = action ? std::optional<Rgba>(action->color_rgba) : std::nullopt;
    // Repaints only when the alert's colour appears, changes or ends, since this runs for every
    // sample.
    if (color != alert_color_) {
      alert_color_ = color;
      // The background lies in a cached layer; the rings keep a picture per colour, the needles a tint.
      if (look_.channel_alert_element == "background") {
        static_dirty_ = true;
      }
      repaint();
    }
  }
  auto it = lap_values_.find(source_ref);
  if (it == lap_values_.end() || !it->second || !it->second->values || it->second->values->empty()) return;
  const auto& values = *it->second->values;
  if (index < 0 || index >= static_cast<long long>(values.size()))
    throw std::out_of_range("AnalogGauge: index " + std::to_string(index) + " past the end");
  const std::optional<double>& v = values[std::size_t(index)];
  // A sample without this channel's value keeps the needle where it is.
  if (v) set_current_value(source_ref, *v);
}

// ---- geometry ----

double AnalogGauge::diameter() const { return std::min(std::max(width(), MIN_SIZE), std::max(height(), MIN_SIZE)); }

// Tests the area against the round dial and not its bounding rectangle. With size 200 x 100, both
// sides above MIN_SIZE, the radius is 50 and the centre (100, 50): an area starting at x = 160
// beside the centre is 60 away and stays clear, one starting at x = 140 is 40 away and is covered.
// Merely touching the rim does not count.
bool AnalogGauge::draws_under(const QRectF& area, QSizeF size) const {
  const double w = std::max(size.width(), MIN_SIZE), h = std::max(size.height(), MIN_SIZE);
  const double r = std::min(w, h) / 2;
  const QPointF c(w / 2, h / 2);
  // The point of the area nearest the dial's centre lies inside the dial.
  const double nx = std::clamp(c.x(), area.left(), area.right());
  const double ny = std::clamp(c.y(), area.top(), area.bottom());
  return (nx - c.x()) * (nx - c.x()) + (ny - c.y()) * (ny - c.y()) < r * r;
}

double AnalogGauge::layout_score(QSizeF size) const { return std::min(size.width(), size.height()); }

int AnalogGauge::major_ticks_count() const {
  // Uses the interval and top of scale_, which refresh_label_markers_values has settled, and not
  // the interval written in the look.
  return analog::major_ticks_count(min_channel_value_, scale_.top, scale_.interval);
}

std::vector<double> AnalogGauge::major_tick_angles() const {
  return analog::major_tick_angles(look_.angle_start, angle_range(), major_ticks_count());
}

std::vector<double> AnalogGauge::minor_tick_angles() const {
  return analog::minor_tick_angles(major_tick_angles(), angle_range(), look_.minor_ticks_count);
}

// Call this after anything that alters the range, the interval or the size and text of the labels.
// scale_for asks labels_apart about a scale through the callback. Nothing is redrawn from here;
// callers request that themselves.
void AnalogGauge::refresh_label_markers_values() {
  scale_ = analog::scale_for(min_channel_value_, max_channel_value_, look_.major_ticks_value_interval,
                             [this](const analog::Scale& s) { return labels_apart(s); });
  label_markers_values_ = analog::label_values(min_channel_value_, scale_.top, scale_.interval);
}

// Takes the scale as an argument instead of reading scale_, so that labels_apart can judge a
// candidate before it is adopted. g is the diameter and c the centre, which lets the same layout
// serve the real dial and the trial one.
std::vector<std::pair<QString, QRectF>> AnalogGauge::label_boxes(const analog::Scale& scale, double g, QPointF c) const {
  std::vector<double> angles = analog::major_tick_angles(
      look_.angle_start, angle_range(), analog::major_ticks_count(min_channel_value_, scale.top, scale.interval));
  if (angle_range() >= 360 && !angles.empty()) angles.pop_back();
  const std::vector<double> values = analog::label_values(min_channel_value_, scale.top, scale.interval);
  const QFontMetricsF metrics(font_of_size(g * look_.label_markers_font_size_pct));
  // Where the major ticks end towards the centre, when they are drawn.
  const double tick_end = look_.show_major_ticks ? g * (look_.major_ticks_offset_pct + look_.major_ticks_height_pct) : 0;
  std::vector<std::pair<QString, QRectF>> out;
  for (std::size_t i = 0; i < std::min(angles.size(), values.size()); ++i) {
    const QString text = label_marker_text(values[i]);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // A box reaches towards the rim by half its height at 12 o'clock and by half its width at 3 and 9:
    // it moves inwards by what it reaches beyond the half height, so its edge keeps the distance from
    // the rim it has at the top and a wide label never lies across its own tick.
    const double a = angles[i] * 3.14159265358979 / 180.0;
    const double reach = std::fabs(std::sin(a)) * size.width() / 2 + std::fabs(std::cos(a)) * size.height() / 2;
    // For a text 60 wide and 20 high, reach is 10 at 12 o'clock, so the inset equals the plain
    // offset; at 3 o'clock reach is 30 and the inset grows by 20.
    double inset = g * look_.label_markers_offset_pct + reach - size.height() / 2;
    // Labels meant inside the ring of ticks stay inside it.
    if (tick_end > 0 && g * look_.label_markers_offset_pct >= tick_end) inset = std::max(inset, tick_end + reach + g * 0.004);
    const QPointF at = analog::point_at(c.x(), c.y(), g, angles[i], inset);
    out.emplace_back(text, QRectF(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height()));
  }
  return out;
}

bool AnalogGauge::labels_apart(const analog::Scale& scale) const {
  // Hidden labels cannot collide, so any scale is accepted.
  if (!look_.show_label_markers) return true;
  // The labels grow with the dial: judged once on a large one, the verdict holds at every size. A
  // quarter of the font size between two labels keeps them readable after rounding at small sizes.
  constexpr double g = 1000;
  // A font size of 0.07 is 70 on this dial and gives a gap of 17.5.
  const double gap = g * look_.label_markers_font_size_pct / 4;
  const auto boxes = label_boxes(scale, g, QPointF(g / 2, g / 2));
  // Compares all pairs and not just neighbours, because on a nearly full circle the first and last
  // labels also meet. Only one box of a pair is widened, so the gap is counted once.
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (boxes[i].second.adjusted(-gap, -gap, gap, gap).intersects(boxes[j].second)) return false;
  return true;
}

std::vector<std::pair<QString, QRectF>> AnalogGauge::label_marker_boxes() const {
  return label_boxes(scale_, diameter(), centre());
}

std::vector<std::pair<double, double>> AnalogGauge::label_markers() const {
  std::vector<double> angles = major_tick_angles();
  // A full circle's last tick falls on the first: no second label there.
  if (angle_range() >= 360 && !angles.empty()) angles.pop_back();
  std::vector<std::pair<double, double>> out;
  // Stops at the shorter list, since angles and values are computed separately and the full-circle
  // case has just removed an angle.
  for (std::size_t i = 0; i < std::min(angles.size(), label_markers_values_.size()); ++i)
    out.emplace_back(label_markers_values_[i], angles[i]);
  return out;
}

QString AnalogGauge::label_marker_text(double value) const {
  // An unset precision counts as 0.
  return analog::label_text(value, look_.channel_value_multiplier, precision().value_or(0));
}

double AnalogGauge::scale_top() const {
  // Whether ticks or labels are drawn is part of the input, so hiding both can change the value at
  // which the needle reaches its end.
  return analog::scale_top(min_channel_value_, max_channel_value_, label_markers_values_, major_ticks_count(),
                           look_.show_major_ticks || look_.show_label_markers);
}

double AnalogGauge::needle_angle(const SourceRef& lap) const {
  return analog::needle_angle(current_value(lap), min_channel_value_, scale_top(), look_.angle_start, angle_range());
}

// Takes the share of the arc that belongs to one tick. For a diameter of 200, a range of 270
// degrees and 9 ticks, the arc is about 471 and each share 52.4; a width of 0.06 then gives 3.14,
// so half is 1.57. Without ticks it returns 1 and avoids dividing by zero.
double AnalogGauge::major_tick_half_width() const {
  const int n = major_ticks_count();
  if (n == 0) return 1;
  const double arc = 3.14159265359 * diameter() * angle_range() / 360.0;
  return (arc / n * look_.major_ticks_width_pct) / 2;
}

double AnalogGauge::minor_tick_half_width() const {
  const int n = major_ticks_count();
  if (n == 0) return 1;
  const double arc = 3.14159265359 * diameter() * angle_range() / 360.0;
  // A major tick's share is divided again among the minor ticks; the lower limit of 1 keeps a
  // count of 0 from dividing by zero.
  return ((arc / n) / std::max(1, look_.minor_ticks_count) * look_.minor_ticks_width_pct) / 2;
}

analog::Ring AnalogGauge::sweep_ring(int position) const {
  // The lap count passed on is at least 1, so an empty dial still gets the ring of a single lap.
  return analog::sweep_ring(position, int(std::max<std::size_t>(1, active_laps_count())), diameter(),
                            look_.sweep_line_properties, dp(5));
}

AlertFace AnalogGauge::alert_face() const {
  // An alert is withheld while the dial has no data, so a colour left from earlier samples does
  // not tint a dial without a reading.
  return {look_.channel_alert_element, shows_no_data() ? AlertFace::NO_ALERT : alert_color_, look_.background_color};
}

bool AnalogGauge::shows_no_data() const {
  // (A lap the look editor simulates has a value and no series.)
  const std::size_t n = active_laps_count();
  // Only a single lap is judged by its series; with two or more the dial counts as having data,
  // even if some of them are empty. The lookup below relies on active_laps_count being 1 only when
  // laps_source_ref_ has an entry.
  if (n != 1) return n == 0;
  auto it = lap_values_.find(laps_source_ref_[0]);
  // A lap with no series entry at all counts as having data; one whose entry is null or empty does
  // not.
  return it != lap_values_.end() && (!it->second || !it->second->values || it->second->values->empty());
}

Rgba AnalogGauge::sweep_active_color(const SourceRef& lap) const {
  // With several laps each ring takes its lap's colour to tell them apart; a single lap takes the
  // look's colour. An alert is applied on top of that choice.
  const Rgba own = active_laps_count() > 1 ? lap_color(lap) : look_.sweep_line_properties.active;
  return alert_face().color("sweep", own, FaceLayer::Face);
}

Rgba AnalogGauge::needle_tint(const SourceRef& lap) const {
  // Without a needle picture there is nothing to tint, so the result is fully transparent, alert
  // or not.
  if (look_.needle_encoded_image.empty()) return {0, 0, 0, 0};
  const Rgba own = active_laps_count() > 1 ? lap_color(lap) : look_.needle_color;
  return alert_face().color("needle", own, FaceLayer::OverFace);
}

Rgba AnalogGauge::on_face(const Rgba& color) const { return alert_face().color({}, color, FaceLayer::OverFace); }

Rgba AnalogGauge::background_fill() const {
  return alert_face().color("background", look_.background_color, FaceLayer::Face);
}

// The upright needle in item coordinates. For a diameter of 200 centred on (100, 100), size 0.1 by
// 0.514 and offset -0.1, it is 20 wide and 102.8 high; its foot lies at y = 110 and its top at
// 7.2.
QRectF AnalogGauge::needle_rect() const {
  const double g = diameter();
  const QPointF c = centre();
  const double w = g * look_.needle_size_pct[0], h = g * look_.needle_size_pct[1];
  const double offset = g / 2 * look_.needle_offset_pct;
  // The foot lies offset above the centre (below it for a negative offset).
  return QRectF(c.x() - w / 2, c.y() - offset - h, w, h);
}

// Returns plain text for one lap or for missing data, and HTML for several laps;
// central_label_rect chooses the text format by the same lap count, so the two have to change
// together. The missing-data text appears even when the value label is switched off.
QString AnalogGauge::central_value_text() const {
  const std::size_t n = active_laps_count();
  // Without a value (no lap, or the live lap before its first sample) the dial says so, and names the
  // channel here when its name label does not.
  if (shows_no_data()) {
    if (!look_.show_central_channel_name && !channel_name_.empty()) return NO_DATA_FOR + QString::fromStdString(channel_name_);
    return NO_DATA;
  }
  if (!look_.show_central_value_label || !value_formatter()) return {};
  if (n == 1) return value_formatter()(current_value(laps_source_ref_[0]));
  // The more laps, the smaller the lines. For f = 48, two laps get values at 32 px and names at 24
  // px; three or more get 27 and 19.
  const double f = diameter() * look_.central_markers_font_size_pct[0];
  const int value_size = int(n == 2 ? f / 1.5 : f / 1.75);
  const int name_size = int(n == 2 ? f / 2.0 : f / 2.5);
  QString html;
  for (const SourceRef& lap : laps_source_ref_) {
    const QString color = agc::html_color(on_face(lap_color(lap)));
    // The size is filled in first; colour and text then go in together in one call, so a percent
    // sign followed by a digit in a lap's name is not taken for a placeholder. Escaping keeps such
    // names from being read as markup.
    html += QStringLiteral("<span style=\"font-size:%1px; color:%2\">%3</span><br/>")
                .arg(value_size)
                .arg(color, value_formatter()(current_value(lap)).toHtmlEscaped());
    html += QStringLiteral("<span style=\"font-size:%1px; color:%2\">%3</span><br/>")
                .arg(name_size)
                .arg(color, lap_name(lap).toHtmlEscaped());
  }
  return html;
}

QString AnalogGauge::central_name_text() const { return name_text_at(name_font_size()); }

// The size is needed only for the multiplier's line, drawn at half of it: a name at 28 gets a line
// of 14 px. Only this form is HTML and therefore escaped; name_box_at tests the same condition to
// pick the format.
QString AnalogGauge::name_text_at(double font_size) const {
  if (!look_.show_central_channel_name) return {};
  QString text = QString::fromStdString(channel_name_);
  if (look_.show_central_channel_unit && !channel_unit_.empty())
    text += QStringLiteral(" (") + QString::fromStdString(channel_unit_) + QStringLiteral(")");
  if (look_.channel_value_multiplier > 1) {
    const int size = int(font_size / 2);
    return text.toHtmlEscaped() + QStringLiteral("<br/><span style=\"font-size:%1px\">x%2</span>")
                                      .arg(size)
                                      .arg(analog::label_text(look_.channel_value_multiplier, 1, 0));
  }
  return text;
}

// Measures the text with the font and format it is meant for, then places the box by its size; 1
// stands for the name, and other values for the reading. An empty text gives an empty rectangle.
QRectF AnalogGauge::central_label_rect(int which) const {
  if (which == 1) return name_box_at(name_font_size(), name_shift());
  const QString content = central_value_text();
  if (content.isEmpty()) return {};
  const bool several = active_laps_count() > 1;
  QStaticText text(content);
  text.setTextFormat(several ? Qt::RichText : Qt::PlainText);
  text.setTextOption(QTextOption(several ? Qt::AlignLeft : Qt::AlignHCenter));
  text.prepare(QTransform(), font_of_size(diameter() * look_.central_markers_font_size_pct[0], true));
  return {central_label_position(0, text.size()), text.size()};
}

// Takes size and shift as arguments, because name_fit tries out several of them before it has a
// result to store.
QRectF AnalogGauge::name_box_at(double font_size, double shift) const {
  const QString content = name_text_at(font_size);
  if (content.isEmpty()) return {};
  QStaticText text(content);
  text.setTextFormat(look_.channel_value_multiplier > 1 ? Qt::RichText : Qt::PlainText);
  text.setTextOption(QTextOption(Qt::AlignHCenter));
  text.prepare(QTransform(), font_of_size(font_size));
  // The shift leads towards the centre: a name in the lower half, with an offset below 0.5, moves
  // up, which is negative in item coordinates.
  const double towards = look_.central_markers_offsets_pct[1][1] < 0.5 ? -shift : shift;
  return {offset_label_position(1, text.size()) + QPointF(0, towards), text.size()};
}

// Finds a size and shift for the name that clear the scale labels, and keeps them in name_fit_.
// The result depends on dial size, look, channel name and scale, so name_fit_ has to be reset when
// one of them changes; until then the returned reference stays valid.
const std::pair<double, double>& AnalogGauge::name_fit() const {
  if (name_fit_) return *name_fit_;
  const double wanted = diameter() * look_.central_markers_font_size_pct[1];
  // Shrinking happens at most twice: from 20 to 18 and then 16.2, because the next step, 14.58,
  // would fall below the limit of 15. If that is not enough, the name keeps the smaller size and
  // starts to move.
  double size = wanted, shift = 0;
  if (look_.show_label_markers && look_.show_central_channel_name && !channel_name_.empty()) {
    const auto labels = label_boxes(scale_, diameter(), centre());
    // An empty box intersects no label and so passes at once.
    auto clear = [&labels](const QRectF& box) {
      return std::none_of(labels.begin(), labels.end(), [&box](const auto& l) { return l.second.intersects(box); });
    };
    // A tenth smaller at a time, to three quarters of the look's size; then a step of a fortieth of the
    // dial nearer the centre at a time, until its near edge would pass the centre (a name too long even
    // then is drawn there).
    while (size * 0.9 >= wanted * 0.75 && !clear(name_box_at(size, shift))) size *= 0.9;
    const double step = diameter() / 40;
    const double y = centre().y();
    // The near edge is the one facing the centre: the top for a name below it, the bottom for one
    // above.
    auto near_edge_past_centre = [&](const QRectF& box) {
      return look_.central_markers_offsets_pct[1][1] < 0.5 ? box.top() < y : box.bottom() > y;
    };
    // The next box is checked before the shift is taken over, so the stored shift never carries
    // the near edge past the centre. A name whose offset is exactly 0.5 has no direction to move
    // in and stays.
    for (QRectF box = name_box_at(size, shift); !box.isEmpty() && !clear(box);) {
      const QRectF next = name_box_at(size, shift + step);
      if (look_.central_markers_offsets_pct[1][1] == 0.5 || near_edge_past_centre(next)) break;
      shift += step;
      box = next;
    }
  }
  name_fit_ = std::make_pair(size, shift);
  return *name_fit_;
}

QPointF AnalogGauge::central_label_position(int which, QSizeF size) const {
  const QPointF at = offset_label_position(which, size);
  // Only the name is moved away from the labels; the value text stays where the look puts it.
  if (which != 1) return at;
  return at + QPointF(0, look_.central_markers_offsets_pct[1][1] < 0.5 ? -name_shift() : name_shift());
}

// Places a label by its centre, with 0.5 as the middle of the dial on both axes. On a dial of 200
// centred on (100, 100), a label of 40 x 20 with offsets 0.5 and 0.25 has its centre at y = 100 +
// 120 * 0.25 = 130, so its top left corner is (80, 120). The label's own size is part of the
// travel, so larger labels move further for the same offset.
QPointF AnalogGauge::offset_label_position(int which, QSizeF size) const {
  const double g = diameter();
  const QPointF c = centre();
  const auto& o = look_.central_markers_offsets_pct[std::size_t(std::clamp(which, 0, 1))];
  const double w = size.width(), h = size.height();
  const double x = (c.x() - w / 2) - (g / 2 + w) * (0.5 - o[0]);
  // The offsets count upwards (0 bottom, 1 top); item coordinates count downwards.
  const double centre_y = c.y() + (g / 2 + h) * (0.5 - o[1]);
  return {x, centre_y - h / 2};
}

}  // namespace velquist
