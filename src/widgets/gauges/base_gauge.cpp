/*
 * Holds the state gauges share (value, range, title, colour, config and formatter) and turns
 * channel results into what they show. Setters store the new state first and then emit their
 * signal, so listeners read the new value. Results enter through add_results, which merges them
 * into channel_values, recolours the gauge from that list and refreshes the view;
 * for_each_shown_series instead walks results for a caller, resolving overrides, formatter and lap
 * colour for each series. Work put off to a later frame, such as a delayed refresh or a toast
 * waiting for the gauge to be shown, is held in members that the destructor cancels.
 */
#include "widgets/gauges/base_gauge.h"

#include "channel/system_channels.h"
#include "settings/system_settings.h"
#include "theme/color_scheme.h"
#include "uix/toast.h"
#include "util/viewutils.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace velquist {

std::string color_key(const SourceRef& lap) { return lap.to_string(); }

std::string color_key(const std::string& x_channel, const std::string& y_channel) { return x_channel + "," + y_channel; }

ValueFormatter fixed_point_formatter(int precision) {
  // An override can carry any number, so the decimals are kept within 0..16: -1 formats like 0.
  // The trailing true marks the text as fixed-point, which lets refresh_value_label strip its
  // zeros.
  const int p = std::clamp(precision, 0, 16);
  return {[p](std::optional<double> v) { return v ? QString::number(*v, 'f', p) : NO_VALUE_TEXT; }, true};
}

namespace {

// A number of an override map, or no value for a missing, null or non-numeric entry.
std::optional<double> override_number(const Json& overrides, const char* key) {
  const Json& v = json::get_or_null(overrides, key);
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    // Settings panels store numbers as text.
    bool ok = false;
    // " 12.5 " reads as 12.5; text that is not a number falls through to no value, so the caller
    // uses its default.
    const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

}  // namespace

// Accepts exactly four numbers and does not check their range; clamped_qcolor brings them into
// 0..1 where a QColor is needed.
std::optional<Rgba> rgba_of(const Json& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  Rgba c{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return std::nullopt;
    c[i] = v[i].get<double>();
  }
  return c;
}

Json rgba_json(const Rgba& c) { return Json::array({c[0], c[1], c[2], c[3]}); }

QColor clamped_qcolor(const Rgba& c) {
  return QColor::fromRgbF(float(std::clamp(c[0], 0.0, 1.0)), float(std::clamp(c[1], 0.0, 1.0)),
                          float(std::clamp(c[2], 0.0, 1.0)), float(std::clamp(c[3], 0.0, 1.0)));
}

// Contrast is measured against the blended face, with the colour itself taken as opaque. A colour
// that already stands out is returned unchanged; a replacement keeps the original alpha.
Rgba readable_on_face(const Rgba& color, const Rgba& alert, const Rgba& background) {
  // Each colour laid over the one below it; what shows through the look's background is the dark window.
  auto over = [](const Rgba& top, const Rgba& under) {
    // The lower colour is taken as opaque, so the result is too: red at alpha 0.5 over black gives
    // {0.5, 0, 0, 1}.
    const double a = std::clamp(top[3], 0.0, 1.0);
    Rgba out{0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(top[i], 0.0, 1.0) * a + under[i] * (1 - a);
    return out;
  };
  auto opaque = [](const Rgba& c) { return clamped_qcolor(Rgba{c[0], c[1], c[2], 1}); };
  const QColor beside = opaque(over(background, Rgba{0, 0, 0, 1}));
  const QColor face = opaque(over(alert, over(background, Rgba{0, 0, 0, 1})));
  if (ColorScheme::contrast_ratio(opaque(color), face) >= FACE_CONTRAST_MIN) return color;
  // Black or white: of those that stand out from the face, the one that also stands out from what lies
  // beside it (a value or needle may reach past a dial's sector onto the look's own background).
  const Rgba black{0, 0, 0, color[3]}, white{1, 1, 1, color[3]};
  const double black_face = ColorScheme::contrast_ratio(opaque(black), face);
  const double white_face = ColorScheme::contrast_ratio(opaque(white), face);
  if (black_face >= FACE_CONTRAST_MIN && white_face >= FACE_CONTRAST_MIN) {
    return ColorScheme::contrast_ratio(opaque(black), beside) >= ColorScheme::contrast_ratio(opaque(white), beside) ? black
                                                                                                                : white;
  }
  // At most one of the two reaches the minimum here, and it has the higher ratio; when neither
  // does, this is still the more readable one.
  return black_face >= white_face ? black : white;
}

// The alerted part itself takes the alert colour. Other parts change only when they lie over an
// alerted background, and then only if their own colour would be hard to read. An empty part name
// never counts as the alerted one.
Rgba AlertFace::color(std::string_view part, const Rgba& own, FaceLayer layer) const {
  if (!alert) return own;
  if (!part.empty() && part == alerted_part) return *alert;
  if (layer == FaceLayer::OverFace && alerted_part == "background") return readable_on_face(own, *alert, background);
  return own;
}

BaseGauge::BaseGauge(QQuickItem* parent) : QQuickItem(parent) {
  connect(this, &BaseGauge::reload_data, this, [this] { on_reload_data(); });
}

// Both callbacks capture this, so a pending one must not run after the gauge is gone.
BaseGauge::~BaseGauge() {
  if (refresh_trigger_) refresh_trigger_->cancel();
  if (due_toast_event_) due_toast_event_->cancel();
}

namespace {

bool is_shown(const QQuickItem& item) { return item.window() && item.window()->isVisible() && item.isVisible(); }

}  // namespace

// A hidden gauge remembers a single toast: a later call before the showing replaces the earlier
// one. itemChange delivers it.
void BaseGauge::toast_when_shown(const QString& text, const QString& key) {
  if (is_shown(*this)) {
    toast(text, key);
    return;
  }
  due_toast_ = {text, key};
}

void BaseGauge::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Only a visibility or scene change can make the gauge shown, and one scheduled event at a time
  // is enough.
  if (!due_toast_ || due_toast_event_ || (change != ItemVisibleHasChanged && change != ItemSceneChange)) return;
  if (!is_shown(*this)) return;
  // After what the showing itself tells (the page's name comes first, as when the gauge is built shown).
  due_toast_event_ = frame_clock().next_frame([this](double) {
    // Cleared first so that a later showing can schedule again. If the gauge was hidden before
    // this frame, the toast stays due for the next showing.
    due_toast_event_.reset();
    if (!due_toast_ || !is_shown(*this)) return;
    // Taken out before it is shown, so each due toast goes out once.
    const auto [text, key] = *std::exchange(due_toast_, std::nullopt);
    toast(text, key);
  });
}

// There is no equality check: each call stores the config, emits the signal and runs
// on_gauge_config, even for the same node.
void BaseGauge::set_gauge_config(JsonNode config) {
  gauge_config_ = std::move(config);
  emit gauge_configChanged();
  on_gauge_config();
}

void BaseGauge::set_color_sequence(std::shared_ptr<ColorSequence> sequence) {
  color_sequence_ = std::move(sequence);
  on_color_sequence();
}

void BaseGauge::on_color_sequence() { update_color(); }

void BaseGauge::set_title(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit titleChanged();
}

void BaseGauge::set_minval(double v) {
  if (v == minval_) return;
  minval_ = v;
  emit minvalChanged();
}

void BaseGauge::set_maxval(double v) {
  if (v == maxval_) return;
  maxval_ = v;
  emit maxvalChanged();
}

void BaseGauge::set_precision(std::optional<int> p) {
  if (p == precision_) return;
  precision_ = p;
  emit precisionChanged();
}

void BaseGauge::set_qml_precision(const QVariant& v) {
  // A null or undefined value from QML means no precision, and so does one that is not a number;
  // 2.9 is cut to 2.
  if (!v.isValid() || v.isNull()) return set_precision(std::nullopt);
  bool ok = false;
  const double d = v.toDouble(&ok);
  set_precision(ok ? std::optional<int>(static_cast<int>(d)) : std::nullopt);
}

// Listeners of valueChanged run before the label is rebuilt, so during that signal
// formatted_value_ can still hold the previous text.
void BaseGauge::set_value(std::optional<double> v) {
  if (v == value_) return;
  value_ = v;
  emit valueChanged();
  refresh_value();
  refresh_value_label();
}

void BaseGauge::set_qml_value(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return set_value(std::nullopt);
  bool ok = false;
  const double d = v.toDouble(&ok);
  set_value(ok ? std::optional<double>(d) : std::nullopt);
}

void BaseGauge::set_is_dragging(bool d) {
  if (d == is_dragging_) return;
  is_dragging_ = d;
  emit is_draggingChanged();
}

void BaseGauge::set_color(const Rgba& c) {
  if (c == color_) return;
  color_ = c;
  emit colorChanged();
}

QColor BaseGauge::qml_color() const {
  return QColor::fromRgbF(float(color_[0]), float(color_[1]), float(color_[2]), float(color_[3]));
}

void BaseGauge::set_locked(bool l) {
  if (l == locked_) return;
  locked_ = l;
  emit lockedChanged();
}

void BaseGauge::set_livestream_mode(bool m) {
  if (m == livestream_mode_) return;
  livestream_mode_ = m;
  emit livestream_modeChanged();
}

void BaseGauge::schedule_refresh_view() {
  // Created on first use and then reused, so a burst of calls within the delay ends in one
  // refresh_view.
  if (!refresh_trigger_) {
    refresh_trigger_ = frame_clock().create_trigger([this](double) { refresh_view(); }, REFRESH_DELAY);
  }
  // The delay counts from the latest call of a burst.
  refresh_trigger_->cancel();
  refresh_trigger_->arm();
}

double BaseGauge::value_to_percent() const {
  if (!value_) return 0;
  double range = maxval_ - minval_;
  // Avoids a division by zero: with equal ends the clamped value equals minval_ and the result is
  // 0.
  if (range == 0) range = 1;
  // Unlike std::clamp, this stays defined when minval_ is above maxval_. 75 on 50..150 gives 25
  // percent.
  const double v = std::min(std::max(*value_, minval_), maxval_);
  return (v - minval_) / range * 100.0;
}

void BaseGauge::refresh_value_label() {
  const int p = precision_.value_or(0);
  // Without a formatter of its own, the gauge formats with its precision, or with no decimals when
  // none is set.
  const ValueFormatter formatter = value_formatter_ ? value_formatter_ : fixed_point_formatter(p);
  QString text = formatter(value_);
  // Only a fixed-point text loses its trailing zeros: "12:34:50" and "1:05.20" keep theirs.
  if (p != 0 && formatter.fixed_point && text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == formatted_value_) return;
  formatted_value_ = text;
  emit formatted_valueChanged();
}

// The channel's type decides the text. Time, UTC and GPS channels ignore the precision and are
// marked as not fixed-point, so their zeros survive; a GPS channel shows the same text for any
// value.
ValueFormatter BaseGauge::get_value_formatter(const std::string& channel, int precision) const {
  // The settings' registry; before the host set the settings, the process-wide one (the same registry).
  const SystemChannels& registry = settings_ ? settings_->systemChannels() : SystemChannels::get_instance();
  const int type = registry.find_channel_meta(channel).type;
  switch (type) {
    case CHANNEL_TYPE_TIME:
      return {[](std::optional<double> v) { return format_laptime(v); }, false};
    case CHANNEL_TYPE_UTC:
      return {[](std::optional<double> v) { return format_utc_millis(v); }, false};
    case CHANNEL_TYPE_GPS:
      return {[](std::optional<double>) { return GPS_VALUE_TEXT; }, false};
    default:
      return fixed_point_formatter(precision);
  }
}

// Merges by channel and lap: a known pair gets its data replaced in place, a new one goes to the
// end. Keeping positions matters because update_color builds its key from the order of the list. A
// null series is skipped and leaves earlier data as it was.
void BaseGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  (void)channels;
  for (const auto& [channel, data] : results) {
    if (!data) continue;
    ChannelKey key{channel, lap_ref_of(*data)};
    auto it = std::find_if(channel_values.begin(), channel_values.end(), [&](const auto& e) { return e.first == key; });
    if (it != channel_values.end()) {
      it->second = data;
    } else {
      channel_values.emplace_back(std::move(key), data);
    }
  }
  update_color();
  refresh_view();
}

// Visits the results in order until show returns false. The gauge's formatter is set before each
// show call, so after the walk it belongs to the last series passed to show. Without a colour
// sequence the lap colour is white.
void BaseGauge::for_each_shown_series(const ChannelResults& results, const std::function<bool(const ShownSeries&)>& show,
                                      const std::function<bool(const SourceRef& lap)>& admit) {
  for (const auto& [channel, data] : results) {
    if (!data) continue;
    const SourceRef lap = lap_ref_of(*data);
    // A live lap is let through even with no values yet; a recorded one without values has nothing
    // to show.
    if (!lap.is_live() && (!data->values || data->values->empty())) continue;
    if (admit && !admit(lap)) continue;
    const GaugeOverrides overrides = select_overrides(*data, "Channel");
    set_value_formatter(get_value_formatter(channel, overrides.precision));
    const Rgba lap_color = color_sequence() ? color_sequence()->get_color(color_key(lap)) : Rgba{1, 1, 1, 1};
    if (!show(ShownSeries{channel, data, lap, overrides, lap_color})) return;
  }
}

std::vector<std::shared_ptr<ChannelData>>& BaseGauge::append_channel_data(
    std::vector<std::shared_ptr<ChannelData>>& channel_datas, const std::shared_ptr<ChannelData>& channel_data) {
  // Compares pointers, not contents: the same series is added once, while a separate object with
  // equal data is added again.
  if (std::find(channel_datas.begin(), channel_datas.end(), channel_data) == channel_datas.end()) {
    channel_datas.push_back(channel_data);
  }
  return channel_datas;
}

// Turns lists per channel into channels per lap, with laps in the order they first appear. Speed:
// [A, B] and RPM: [A] become A: {Speed, RPM} and B: {Speed}. Series without a source are left out,
// and a second series for the same lap and channel replaces the first.
BaseGauge::LapChannels BaseGauge::channels_by_lap(
    const OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>>& data) {
  LapChannels laps;
  for (const auto& [channel, list] : data) {
    for (const auto& series : list) {
      const SourceRef* ref = series ? source_ref_of(*series) : nullptr;
      if (!ref) continue;
      auto it = std::find_if(laps.begin(), laps.end(), [&](const auto& l) { return l.first == *ref; });
      // Inserting may move the list's elements, so the iterator is taken anew from insert.
      if (it == laps.end()) it = laps.insert(laps.end(), {*ref, {}});
      it->second[channel] = series;
    }
  }
  return laps;
}

// Removes the first series of the lap and reports whether there was one; further series of the
// same lap would need another call.
bool BaseGauge::erase_lap_data(std::vector<std::shared_ptr<ChannelData>>& channel_datas, const SourceRef& source_ref) {
  auto found = std::find_if(channel_datas.begin(), channel_datas.end(), [&](const auto& d) {
    const SourceRef* ref = d ? source_ref_of(*d) : nullptr;
    return ref && *ref == source_ref;
  });
  if (found == channel_datas.end()) return false;
  channel_datas.erase(found);
  return true;
}

std::shared_ptr<ChannelData> BaseGauge::find_lap_data(const std::vector<std::shared_ptr<ChannelData>>* channel_datas,
                                                      const SourceRef& source_ref) {
  // A caller may pass the result of a failed lookup directly: no list means no series.
  if (!channel_datas) return nullptr;
  for (const auto& d : *channel_datas) {
    const SourceRef* ref = d ? source_ref_of(*d) : nullptr;
    if (ref && *ref == source_ref) return d;
  }
  return nullptr;
}

bool BaseGauge::append_complete_lap(OrderedMap<std::string, std::vector<std::shared_ptr<ChannelData>>>& data,
                                    const std::vector<std::string>& channels, const ChannelResults& results) {
  // Checked for every channel before anything is added, so a missing or null result leaves data
  // untouched. An empty channel list passes and adds nothing.
  const bool all = std::all_of(channels.begin(), channels.end(), [&](const std::string& c) {
    const auto* d = results.find(c);
    return d && *d;
  });
  if (!all) return false;
  // The dereference relies on the check above; data[c] creates the channel's list if it is new.
  for (const std::string& c : channels) append_channel_data(data[c], *results.find(c));
  return true;
}

GaugeOverrides BaseGauge::select_overrides(const ChannelData& channel_data, const std::string& channel_group_key) const {
  // Static because config may refer to it and needs an object that outlives the expression.
  static const Json empty = Json::object();
  const Json& config = gauge_config_.exists() ? gauge_config_.get() : empty;
  // Looks up group, then "overrides", then the channel name. A missing level gives null, on which
  // the later lookups find nothing, so each field falls back to the channel's own data.
  const Json& overrides =
      json::get_or_null(json::get_or_null(json::get_or_null(config, channel_group_key), "overrides"),
                        channel_data.channel.value_or(""));
  GaugeOverrides o;
  o.minval = override_number(overrides, "min_value").value_or(channel_data.min);
  o.maxval = override_number(overrides, "max_value").value_or(channel_data.max);
  const std::optional<double> precision = override_number(overrides, "precision");
  o.precision = precision ? static_cast<int>(*precision) : channel_data.precision;
  const Json& autoselect = json::get_or_null(overrides, "autoselect_color");
  // Only a missing, null or true setting takes the sequence's colour. A number such as 1 still
  // turns autoselect_color on, but base_color then comes from the override, or is white without a
  // valid one.
  const bool exactly_true = autoselect.is_null() || (autoselect.is_boolean() && autoselect.get<bool>());
  o.autoselect_color = autoselect.is_null() ? true
                       : autoselect.is_boolean() ? autoselect.get<bool>()
                       : autoselect.is_number() ? autoselect.get<double>() != 0
                                                : !autoselect.empty();
  if (exactly_true && color_sequence_) {
    o.base_color = color_sequence_->get_color(channel_data.channel.value_or(""));
  } else {
    o.base_color = rgba_of(json::get_or_null(overrides, "base_color")).value_or(Rgba{1, 1, 1, 1});
  }
  return o;
}

void BaseGauge::update_color() {
  if (!color_sequence_) return;
  // One key for the gauge's list of (channel, lap): an empty gauge has a colour of its own too.
  std::string key = "[";
  for (const auto& [k, data] : channel_values) {
    (void)data;
    // Any entry after the first gets a separator, since the key is then longer than its opening
    // bracket. Speed and RPM for lap A give "[(Speed, A), (RPM, A)]"; the same pairs in another
    // order make a different key.
    key += (key.size() > 1 ? ", (" : "(") + k.first + ", " + k.second.to_string() + ")";
  }
  key += "]";
  set_color(color_sequence_->get_color(key));
}

}  // namespace velquist
