/*
 * Shows each lap as a car panel whose tyres, brakes and sensor icons are coloured by the readings
 * at the current data index. OverviewGauge gathers channel data by lap and rebuilds its panels in
 * refresh_view; each panel then configures itself on the next frame, once it has both data and
 * configuration. Configuring creates one context per channel in use and hands it to the corners
 * and icons, which install callbacks in it. After that, update_data_index on the gauge finds the
 * lap's panel, which pushes one value per channel through those callbacks. The items turn a value
 * into text and colour with the overview helpers, and the painted ones repaint.
 */
#include "widgets/gauges/overview_gauge.h"

#include "settings/enhanced_config_parser.h"
#include "util/colorgradient.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/resources.h"

#include <QHash>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velquist {

namespace overview {

// The fraction is the share of maxval, not the position between the bounds: with bounds 50 and
// 200, a reading of 20 is clamped to 50 and gives 0.25, not 0. A maxval of zero or less gives 0.
// The inner max keeps std::clamp valid when maxval is below minval.
Fraction heat_fraction(double v, double minval, double maxval) {
  const double clamped = std::clamp(v, minval, std::max(minval, maxval));
  return {clamped, maxval > 0 ? clamped / maxval : 0.0};
}

QColor heat_color(double fraction) {
  static const HeatColorGradient gradient;
  const Rgba c = gradient.get_color_value(fraction);
  return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

// Position of v in the range as 0..1, clamped at both ends. A reversed range works too: with
// minval 100 and maxval 0, a v of 25 gives 0.75. An empty range gives 0 even when inverted, which
// also avoids a division by zero.
double scaled_value(double v, double minval, double maxval, bool inverted) {
  if (minval == maxval) return 0.0;
  const double lo = std::min(minval, maxval);
  const double hi = std::max(minval, maxval);
  const double s = (std::clamp(v, lo, hi) - minval) / (maxval - minval);
  return inverted ? 1.0 - s : s;
}

// Levels run from 1 to 3, and a value equal to a threshold already counts as having reached it.
// The thresholds must be on the same 0..1 scale as the value, so OverviewIcon::bind converts them
// with scaled_value first.
int alert_level(double scaled, std::optional<double> warn, std::optional<double> alert) {
  // Without thresholds there is nothing to reach.
  if (!warn || !alert) return 1;
  if (scaled < *warn) return 1;
  if (scaled < *alert) return 2;
  return 3;
}

namespace {
QColor qcolor_of(const Rgba& c) { return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])); }
}  // namespace

// Takes the same scaled inputs as alert_level. With only one threshold, or none, the colour stays
// at the gradient's default low colour, matching level 1.
QColor three_step_color(double scaled, std::optional<double> warn, std::optional<double> alert) {
  if (!warn || !alert) return qcolor_of(ThreeStepColorGradient().low_color);
  const ThreeStepColorGradient g(*warn, *alert);
  return qcolor_of(g.get_color_value(scaled));
}

QColor level_color(int level) { return qcolor_of(ThreeStepColorGradient().get_color_for_alert_level(level)); }

// Text that is not a JSON object gives empty thresholds. The two limits only count as a pair: if
// either is missing or not a number, everything is reset, the inverted flag included.
Thresholds parse_thresholds(const std::string& text) {
  Thresholds t;
  const auto j = json::try_parse_lenient(text);
  if (!j || !j->is_object()) return t;
  t.warn = json::as_double(json::get_or_null(*j, "warn"));
  t.alert = json::as_double(json::get_or_null(*j, "alert"));
  const Json& inverted = json::get_or_null(*j, "inverted");
  t.inverted = inverted.is_boolean() && inverted.get<bool>();
  if (!t.warn || !t.alert) t = Thresholds{};
  return t;
}

// Rows first, then columns. Two or three laps go side by side in a landscape gauge and one above
// the other otherwise. Every other count except one gives 2 by 2, zero included, so the lone grey
// car of an empty gauge takes a quarter of the area.
std::pair<int, int> grid_shape(std::size_t laps, bool landscape) {
  if (laps == 1) return {1, 1};
  if (laps == 2 || laps == 3) return landscape ? std::pair{1, int(laps)} : std::pair{int(laps), 1};
  return {2, 2};
}

QString number_text(double v) {
  // The toolkit's own conversion rounds halves away from zero; this one rounds as the format says.
  char buf[400];
  // An exact half goes to the even neighbour, so 2.5 becomes "2" and 3.5 becomes "4". The buffer
  // holds even the largest double, which has 309 digits before the point.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  return ec == std::errc() ? QString::fromLatin1(buf, int(end - buf)) : QString::number(v, 'f', 0);
}

QString value_text(double v, const std::string& units) { return number_text(v) + ' ' + QString::fromStdString(units); }

// Pictures are read from disk once per name and kept for the life of the program. A failed read is
// cached as a null image too, so its warning is logged once and callers must cope with a null
// picture.
QImage picture(const QString& name) {
  static QHash<QString, QImage> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return *it;
  const auto path = std::filesystem::path(resource_base()) / "tavrin/uix/gauge/overview" / name.toStdString();
  QImage image(QString::fromStdString(path.string()));
  if (image.isNull()) vlog::warning("OverviewGauge: cannot read the picture {}", path.string());
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  cache.insert(name, image);
  return image;
}

// The picture in one colour, its shape from its alpha.
QImage tinted(const QImage& picture, const QColor& color) {
  if (picture.isNull()) return {};
  QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(0, 0, picture);
  // SourceIn keeps the alpha already drawn and replaces only the colour, so the fill takes the
  // picture's shape, soft edges included.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), color);
  return out;
}

// The tyre picture in black, made once it could be read.
const QImage& black_tire() {
  static QImage black;
  if (black.isNull()) black = tinted(picture(QStringLiteral("tire.png")), Qt::black);
  return black;
}

// Largest rectangle with the picture's proportions that fits the box, centred. A 100 by 200
// picture in a 300 by 300 box becomes 150 by 300 and starts at x 75. An empty picture or box gives
// an empty rectangle.
QRectF fit_rect(const QSizeF& picture, const QRectF& box) {
  if (picture.isEmpty() || box.isEmpty()) return {};
  const QSizeF s = picture.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2, s.width(), s.height());
}

}  // namespace overview

// ---- OverviewPicture ----

OverviewPicture::OverviewPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void OverviewPicture::set_source(const QString& s) {
  if (s == source_) return;
  source_ = s;
  // Tinting happens here and in set_color, not in paint, so repainting or resizing only scales the
  // finished image.
  tinted_ = overview::tinted(overview::picture(s), color_);
  emit sourceChanged();
  update();
}

void OverviewPicture::set_color(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  tinted_ = overview::tinted(overview::picture(source_), color_);
  emit colorChanged();
  update();
}

void OverviewPicture::paint(QPainter* painter) {
  if (tinted_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(overview::fit_rect(tinted_.size(), QRectF(0, 0, width(), height())), tinted_);
}

// ---- TireHeatGauge ----

TireHeatGauge::TireHeatGauge(QQuickItem* parent) : QQuickPaintedItem(parent) {}

// A new count turns every zone grey, since the old colours belong to another division of the tyre.
// Setting the same count again keeps the colours.
void TireHeatGauge::set_zones(int n) {
  n = std::clamp(n, 0, 64);
  if (n == zones()) return;
  colors_.assign(static_cast<std::size_t>(n), overview::kGrey);
  emit zonesChanged();
  update();
}

void TireHeatGauge::set_direction(const QString& d) {
  if (d == direction_) return;
  direction_ = d;
  emit directionChanged();
  update();
}

// An index outside the current zones is ignored, and an unchanged colour causes no repaint.
void TireHeatGauge::set_zone_color(int i, const QColor& c) {
  if (i < 0 || i >= zones() || colors_[static_cast<std::size_t>(i)] == c) return;
  colors_[static_cast<std::size_t>(i)] = c;
  update();
}

QColor TireHeatGauge::zone_color(int i) const {
  return i >= 0 && i < zones() ? colors_[static_cast<std::size_t>(i)] : QColor();
}

// Paints the zones as vertical bands and lays the black tyre over them, so the colours show where
// that picture is transparent. Without the picture the bands fill the whole item.
void TireHeatGauge::paint(QPainter* painter) {
  const QImage tire = overview::picture(QStringLiteral("tire.png"));
  const QRectF area = tire.isNull() ? QRectF(0, 0, width(), height())
                                    : overview::fit_rect(tire.size(), QRectF(0, 0, width(), height()));
  if (colors_.empty()) {
    painter->fillRect(area, overview::kGrey);
  } else {
    const double band = area.width() / double(colors_.size());
    const bool right_left = direction_ == QLatin1String("right-left");
    for (std::size_t i = 0; i < colors_.size(); ++i) {
      // For "right-left" the order is mirrored: of three zones, zone 0 lands in slot 2, at the
      // right edge. Only the place changes; the colour index stays the zone number.
      const std::size_t slot = right_left ? colors_.size() - 1 - i : i;
      // The extra half pixel makes neighbouring bands overlap, so no hairline gap shows when the
      // band width is not a whole number.
      painter->fillRect(QRectF(area.x() + band * double(slot), area.y(), band + 0.5, area.height()), colors_[i]);
    }
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(area, overview::black_tire());
}

// ---- BrakeHeatGauge ----

BrakeHeatGauge::BrakeHeatGauge(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void BrakeHeatGauge::set_enabled_block(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  emit changed();
  update();
}

void BrakeHeatGauge::set_color(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  emit changed();
  update();
}

void BrakeHeatGauge::paint(QPainter* painter) {
  const QRectF area = QRectF(0, 0, width(), height());
  // The colour block is inset by 15% at each side and 10% at top and bottom: in a 100 by 200 item
  // it measures 70 by 160.
  painter->fillRect(area.adjusted(width() * 0.15, height() * 0.1, -width() * 0.15, -height() * 0.1), color());
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(area, overview::black_tire());
}

// ---- HeatmapCorner ----

HeatmapCorner::HeatmapCorner(QQuickItem* parent) : QQuickItem(parent) {}

// On a left corner zone 0 is drawn at the right edge, on a right corner at the left edge. The
// direction is kept here as a flag because the tyre item may be attached later; set_tire applies
// it then.
void HeatmapCorner::set_left_side(bool l) {
  if (l == left_side_) return;
  left_side_ = l;
  if (tire_) tire_->set_direction(l ? "right-left" : "left-right");
  emit left_sideChanged();
}

// Brings a newly attached tyre up to date with the direction and zone count set so far. Colours
// are not replayed: the next reading of each zone supplies them.
void HeatmapCorner::set_tire(TireHeatGauge* t) {
  if (t == tire_) return;
  tire_ = t;
  if (tire_) {
    tire_->set_direction(left_side_ ? "right-left" : "left-right");
    tire_->set_zones(zones_);
  }
  emit partsChanged();
}

void HeatmapCorner::set_brake(BrakeHeatGauge* b) {
  if (b == brake_) return;
  brake_ = b;
  if (brake_) brake_->set_enabled_block(brake_enabled_);
  emit partsChanged();
}

QVariantList HeatmapCorner::zone_colors() const {
  QVariantList out;
  for (const auto& c : zone_colors_) out << c;
  return out;
}

// The zones share one unit, taken from the first zone context that has channel data. The text is
// empty when none has.
std::string HeatmapCorner::zone_units() const {
  for (const auto& [key, ctx] : contexts_) {
    if (key.rfind("zone", 0) == 0 && ctx && ctx->channel_data) return ctx->channel_data->units;
  }
  return {};
}

void HeatmapCorner::set_data_contexts(const DataContexts& contexts) {
  contexts_ = contexts;
  bind();
}

void HeatmapCorner::set_tire_zones(int zones) {
  zones = std::clamp(zones, 0, 64);
  if (zones != zones_) {
    zones_ = zones;
    // The labels are made anew, one per zone.
    zone_texts_ = QStringList();
    for (int i = 0; i < zones_; ++i) zone_texts_ << QString();
    zone_colors_.assign(static_cast<std::size_t>(zones_), overview::kGrey);
    if (tire_) tire_->set_zones(zones_);
    emit tire_zonesChanged();
    emit zone_textsChanged();
  }
  // Runs even when the count is unchanged. Binding again is harmless, as it only replaces the
  // callbacks with equal ones.
  bind();
}

// Switching off clears the text at once; set_brake_value then ignores readings until the brake is
// switched on again.
void HeatmapCorner::set_brake_enabled(bool on) {
  if (on != brake_enabled_) {
    brake_enabled_ = on;
    if (!on) {
      brake_text_.clear();
      emit brake_textChanged();
    }
    if (brake_) brake_->set_enabled_block(on);
    emit brake_enabledChanged();
  }
}

void HeatmapCorner::set_tire_pressure_enabled(bool on) {
  if (on == pressure_enabled_) return;
  pressure_enabled_ = on;
  if (!on) {
    pressure_value_.clear();
    pressure_units_.clear();
    emit pressureChanged();
  }
  emit tire_pressure_enabledChanged();
}

void HeatmapCorner::bind() {
  // The callbacks live in contexts that the panel also holds, so they can outlast this item. The
  // guarded pointer turns a late call into a no-op.
  QPointer<HeatmapCorner> self(this);
  for (auto& [key, ctx] : contexts_) {
    if (!ctx) continue;
    if (key.rfind("zone", 0) == 0) {
      // The zone number follows the four letters of "zone", so "zone2" gives 2. It is checked
      // against the zone count when a value arrives, not here.
      const int zone = std::atoi(key.c_str() + 4);
      ctx->set_value_func = [self, zone](std::optional<double> v) {
        if (self) self->set_zone_value(zone, v);
      };
    } else if (key == "BrakeTmp") {
      brake_units_ = ctx->channel_data ? ctx->channel_data->units : std::string();
      ctx->set_value_func = [self](std::optional<double> v) {
        if (self) self->set_brake_value(v);
      };
    } else if (key == "TirePress") {
      ctx->set_value_func = [self](std::optional<double> v) {
        if (self) self->set_pressure_value(v);
      };
    }
  }
}

// A missing or non-finite reading leaves the last text and colour in place. The text shows the
// reading after clamping to the tyre limits, so a value beyond them appears as the limit itself.
void HeatmapCorner::set_zone_value(int zone, std::optional<double> v) {
  if (zone < 0 || zone >= zones_ || !v || !std::isfinite(*v)) return;
  const auto f = overview::heat_fraction(*v, TIRE_MIN, TIRE_MAX);
  const QColor c = overview::heat_color(f.fraction);
  // Passed on before the check for unchanged values below, so a tyre attached later gets its
  // colour even when the reading repeats.
  if (tire_) tire_->set_zone_color(zone, c);
  const QString text = overview::value_text(f.value, zone_units());
  // Both are compared because the text is rounded: a small change can alter the colour while the
  // number stays the same.
  if (zone_texts_[zone] == text && zone_colors_[static_cast<std::size_t>(zone)] == c) return;
  zone_texts_[zone] = text;
  zone_colors_[static_cast<std::size_t>(zone)] = c;
  emit zone_textsChanged();
}

void HeatmapCorner::set_brake_value(std::optional<double> v) {
  if (!brake_enabled_ || !v || !std::isfinite(*v)) return;
  const auto f = overview::heat_fraction(*v, BRAKE_MIN, BRAKE_MAX);
  // Colour is updated before the text comparison, since readings that round to the same number can
  // still differ in colour.
  brake_color_ = overview::heat_color(f.fraction);
  if (brake_) brake_->set_color(brake_color_);
  const QString text = overview::value_text(f.value, brake_units_);
  if (text == brake_text_) return;
  brake_text_ = text;
  emit brake_textChanged();
}

// Unlike the temperatures, the pressure is shown unclamped and has no colour. Value and units are
// kept apart, and one signal announces a change in either.
void HeatmapCorner::set_pressure_value(std::optional<double> v) {
  if (!pressure_enabled_ || !v || !std::isfinite(*v)) return;
  const auto it = contexts_.find("TirePress");
  const QString value = overview::number_text(*v);
  const QString units = it != contexts_.end() && it->second->channel_data
                            ? QString::fromStdString(it->second->channel_data->units)
                            : QString();
  if (value == pressure_value_ && units == pressure_units_) return;
  pressure_value_ = value;
  pressure_units_ = units;
  emit pressureChanged();
}

// ---- OverviewIcon ----

OverviewIcon::OverviewIcon(QQuickItem* parent) : QQuickItem(parent) {}

void OverviewIcon::set_key(const QString& k) {
  if (k == key_) return;
  key_ = k;
  emit keyChanged();
  bind();
}

void OverviewIcon::set_data_contexts(const DataContexts& contexts) {
  contexts_ = contexts;
  bind();
}

// Connects the icon to the context stored under its key. Without one it falls back to the unbound
// state and signals that only if it was bound before. It must run again whenever the key or the
// contexts change, as both setters do.
void OverviewIcon::bind() {
  const auto it = contexts_.find(key_.toStdString());
  if (it == contexts_.end() || !it->second) {
    if (bound_) {
      bound_ = false;
      enabled_ = false;
      text_.clear();
      emit boundChanged();
      emit valueChanged();
    }
    return;
  }
  auto& ctx = *it->second;
  bound_ = true;
  enabled_ = ctx.enabled;
  if (enabled_) {
    QPointer<OverviewIcon> self(this);
    ctx.set_value_func = [self](std::optional<double> v) {
      if (self) self->set_value(v);
    };
    units_ = ctx.channel_data ? ctx.channel_data->units : std::string();
    minval_ = ctx.channel_data ? ctx.channel_data->min : 0.0;
    maxval_ = ctx.channel_data ? ctx.channel_data->max : 100.0;
    inverted_ = ctx.inverted;
    // Thresholds go through the same scaling as the readings, so one comparison serves both
    // directions. With range 0..100 and inverted, a warning at 20 becomes 0.8 and a reading of 15
    // becomes 0.85, which reaches it. A threshold outside the range is clamped to its end.
    warn_ = ctx.warn_threshold ? std::optional(overview::scaled_value(*ctx.warn_threshold, minval_, maxval_, inverted_))
                               : std::nullopt;
    alert_ = ctx.alert_threshold
                 ? std::optional(overview::scaled_value(*ctx.alert_threshold, minval_, maxval_, inverted_))
                 : std::nullopt;
  }
  emit boundChanged();
  emit valueChanged();
}

// The text shows the raw reading, while level and colour use the clamped, scaled one. A missing or
// non-finite value keeps the last state. The level is signalled only when it changes, which spares
// the engine widget needless updates.
void OverviewIcon::set_value(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return;
  scaled_ = overview::scaled_value(*v, minval_, maxval_, inverted_);
  const int level = overview::alert_level(scaled_, warn_, alert_);
  heat_color_ = overview::three_step_color(scaled_, warn_, alert_);
  text_ = overview::value_text(*v, units_);
  emit valueChanged();
  if (level != level_) {
    level_ = level;
    emit alert_levelChanged();
  }
}

// ---- VEngineWidget ----

VEngineWidget::VEngineWidget(QQuickItem* parent) : QQuickItem(parent) {}

OverviewIcon* VEngineWidget::icon(const char* key) const {
  for (const auto& i : icons_) {
    if (i && i->key() == QLatin1String(key)) return i;
  }
  return nullptr;
}

// Collects the icons below this item once and relays their level and binding changes. The early
// return matters because the panel calls this at every configuration, and connecting again would
// double the signals. If no icon was found, the next call searches again.
void VEngineWidget::attach() {
  if (!icons_.empty()) return;
  for (auto* i : findChildren<OverviewIcon*>()) {
    icons_.emplace_back(i);
    connect(i, &OverviewIcon::alert_levelChanged, this, &VEngineWidget::changed);
    connect(i, &OverviewIcon::boundChanged, this, &VEngineWidget::changed);
  }
  emit changed();
}

bool VEngineWidget::upper_enabled() const {
  auto on = [&](const char* k) {
    auto* i = icon(k);
    return i && i->bound() && i->enabled_sensor();
  };
  return on("engine_temp") || on("coolant_press");
}

bool VEngineWidget::lower_enabled() const {
  auto on = [&](const char* k) {
    auto* i = icon(k);
    return i && i->bound() && i->enabled_sensor();
  };
  return on("oil_temp") || on("oil_press");
}

// The engine takes the colour of its worst enabled sensor: levels 1 and 3 together give level 3.
// Unbound and disabled icons do not count, and with no sensor enabled it is grey.
QColor VEngineWidget::heat_color() const {
  if (!any_enabled()) return overview::kGrey;
  int level = 1;
  for (const auto& i : icons_) {
    if (i && i->bound() && i->enabled_sensor()) level = std::max(level, i->alert_level());
  }
  return overview::level_color(level);
}

// ---- OverviewPanel ----

OverviewPanel::OverviewPanel(QQuickItem* parent) : QQuickItem(parent) {}

// Cut first, because a configuration still waiting for the next frame captures this panel.
OverviewPanel::~OverviewPanel() { lifeline_.cut(); }

void OverviewPanel::set_channel_datas(std::map<std::string, std::shared_ptr<ChannelData>> datas) {
  channel_datas_ = std::move(datas);
  schedule_configure();
}

void OverviewPanel::set_gauge_config(const Json& config) {
  config_ = config;
  schedule_configure();
}

// Gathers several changes into one configuration: setting the data and then the config before the
// next frame runs configure once. The flag is lowered before configuring, so a change made during
// it can schedule another run.
void OverviewPanel::schedule_configure() {
  if (pending_) return;
  pending_ = true;
  frame_clock().next_frame(lifeline_.guard([this](double) {
    pending_ = false;
    configure();
  }));
}

HeatmapCorner* OverviewPanel::corner(const std::string& name) const {
  return findChild<HeatmapCorner*>(QString::fromStdString("corner_" + name));
}

OverviewIcon* OverviewPanel::sensor(const std::string& key) const {
  for (auto* i : findChildren<OverviewIcon*>()) {
    if (i->key().toStdString() == key) return i;
  }
  return nullptr;
}

// Builds all contexts anew from the data and the "overview_prefs" settings and hands them to the
// items. Does nothing until both data and configuration have been set, so the panel of an empty
// gauge stays unconfigured.
void OverviewPanel::configure() {
  if (!channel_datas_ || !config_) return;
  contexts_.clear();
  const Json& p = json::get_or_null(json::get_or_null(json::get_or_null(*config_, "Settings"), "overview"), "overview_prefs");
  // Strings are returned as they are, numbers and booleans in their wire form. A missing key or
  // any other type gives an empty string, so the callers need no null checks.
  auto opt = [&](const std::string& key) -> std::string {
    const Json& v = json::get_or_null(p, key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number() || v.is_boolean()) return json::to_wire(v);
    return {};
  };
  auto lap_data = [&](const std::string& channel) -> std::shared_ptr<ChannelData> {
    auto it = channel_datas_->find(channel);
    return it == channel_datas_->end() ? nullptr : it->second;
  };
  // Every context is also recorded in contexts_, the list update_data_index walks. One made any
  // other way would never receive values.
  auto make = [&](std::shared_ptr<ChannelData> data) {
    auto ctx = std::make_shared<ChannelDataContext>();
    ctx->channel_data = std::move(data);
    contexts_.push_back(ctx);
    return ctx;
  };

  const std::pair<const char*, const char*> corners[] = {{"LF", "lf"}, {"RF", "rf"}, {"LR", "lr"}, {"RR", "rr"}};
  for (const auto& [upper, lower] : corners) {
    // "None" and anything that is no count mean no zones.
    const int zones = static_cast<int>(std::clamp<long long>(
        EnhancedConfigParser::parse_int(opt(std::string("tire_zones_") + lower)).value_or(0), 0, 64));
    const bool brake = opt(std::string("brake_temp_") + lower + "_en") == "1";
    const bool pressure = opt(std::string("tire_press_") + lower + "_en") == "1";
    DataContexts map;
    for (int z = 0; z < zones; ++z) {
      // Channel names count zones from 1 and the keys from 0: the prefix followed by "LF1" feeds
      // "zone0". A channel without data adds no key, but its zone still counts in the number of
      // bands.
      if (auto d = lap_data(opt("tire_temp_channel_prefix") + upper + std::to_string(z + 1))) {
        map["zone" + std::to_string(z)] = make(d);
      }
    }
    if (pressure) {
      if (auto d = lap_data(opt("tire_pressure_channel_prefix") + upper)) map["TirePress"] = make(d);
    }
    if (brake) {
      if (auto d = lap_data(opt("brake_temp_channel_prefix") + upper)) map["BrakeTmp"] = make(d);
    }
    if (auto* c = corner(upper)) {
      c->set_data_contexts(map);
      c->set_tire_zones(zones);
      c->set_brake_enabled(brake);
      c->set_tire_pressure_enabled(pressure);
    }
  }

  DataContexts car;
  for (const char* s : {"engine_temp", "coolant_press", "oil_temp", "oil_press", "diff_temp", "trans_temp",
                        "heart_rate", "fuel_level"}) {
    const std::string name(s);
    auto d = lap_data(opt(name + "_channel"));
    // A sensor whose channel has no data gets no entry, which leaves its icon unbound. One with
    // data but switched off does get an entry, so its icon is bound but disabled.
    if (!d) continue;
    auto ctx = make(d);
    ctx->enabled = opt(name + "_en") == "1";
    const auto t = overview::parse_thresholds(opt(name + "_thresholds"));
    ctx->warn_threshold = t.warn;
    ctx->alert_threshold = t.alert;
    ctx->inverted = t.inverted;
    car[name] = ctx;
  }
  for (auto* i : findChildren<OverviewIcon*>()) i->set_data_contexts(car);
  // Comes after the icons received their contexts, so the engine's first change signal already
  // reflects their bound and enabled state.
  for (auto* e : findChildren<VEngineWidget*>()) e->attach();
  if (!configured_) {
    configured_ = true;
    emit configuredChanged();
  }
}

// Channels may differ in length: one that ends before the index is skipped and its item keeps the
// last reading. A negative index is ignored, and before configuration there are no contexts to
// feed.
void OverviewPanel::update_data_index(long long index) {
  if (index < 0) return;
  for (const auto& ctx : contexts_) {
    if (!ctx->channel_data || !ctx->channel_data->values) continue;
    const auto& values = *ctx->channel_data->values;
    if (static_cast<std::size_t>(index) >= values.size()) continue;
    ctx->set_value_func(values[static_cast<std::size_t>(index)]);
  }
}

// ---- OverviewGauge ----

OverviewGauge::OverviewGauge(QQuickItem* parent) : BaseGauge(parent) {
  // Without data the gauge still shows a grey car.
  schedule_refresh_view();
}

// Deletes the panels explicitly, while the gauge's own members still exist; they may be parented
// to the grid rather than to the gauge.
OverviewGauge::~OverviewGauge() { clear_panels(); }

void OverviewGauge::set_panel_grid(QQuickItem* g) {
  if (g == grid_) return;
  grid_ = g;
  emit panel_gridChanged();
}

// A new configuration does not rebuild the panels. Each receives it and configures itself again on
// the next frame, keeping its lap data.
void OverviewGauge::on_gauge_config() {
  const Json config = gauge_config().null() ? Json() : gauge_config().deep_copy();
  for (auto* p : panels_) p->set_gauge_config(config);
}

// Channels without a result are skipped. Data is appended to what the channel already holds from
// other laps, and the panels are rebuilt later by the scheduled refresh.
void OverviewGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  for (const auto& channel : channels) {
    const auto* data = results.find(channel);
    if (!data || !*data) continue;
    append_channel_data(channel_datas_[channel], *data);
  }
  schedule_refresh_view();
}

void OverviewGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  if (auto* list = channel_datas_.find(channel)) erase_lap_data(*list, source_ref);
  schedule_refresh_view();
}

// Both containers point to the same panels, so they are emptied together; a pointer left in
// panel_by_lap_ would dangle.
void OverviewGauge::clear_panels() {
  for (auto* p : panels_) {
    p->setParentItem(nullptr);
    delete p;
  }
  panels_.clear();
  panel_by_lap_.clear();
}

// Never returns null. Without a QML engine, or when the component cannot be built, it falls back
// to a bare panel, which has no corners or icons to fill.
OverviewPanel* OverviewGauge::make_panel() {
  QQuickItem* grid = grid_ ? grid_.data() : this;
  OverviewPanel* panel = nullptr;
  if (QQmlEngine* engine = qmlEngine(this)) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/OverviewPanel.qml")));
    QObject* obj = component.create(qmlContext(this));
    panel = qobject_cast<OverviewPanel*>(obj);
    if (!panel) {
      for (const auto& e : component.errors()) vlog::error("OverviewGauge: cannot build a panel: {}", e.toString().toStdString());
      delete obj;
    }
  }
  if (!panel) panel = new OverviewPanel();
  // Two parents are needed: the object parent owns the panel, and the item parent makes it appear
  // in the grid.
  panel->setParent(grid);
  panel->setParentItem(grid);
  panels_.push_back(panel);
  return panel;
}

OverviewPanel* OverviewGauge::panel_of(const SourceRef& lap) const {
  for (const auto& [ref, panel] : panel_by_lap_) {
    if (ref == lap) return panel;
  }
  return nullptr;
}

// Rebuilds everything from the stored channel data: old panels go first, then the grid shape is
// announced, then one panel per lap is made. Panel pointers obtained earlier are invalid
// afterwards. The shape depends on the gauge's proportions at this moment.
void OverviewGauge::refresh_view() {
  clear_panels();
  LapChannels laps = channels_by_lap(channel_datas_);
  const auto [rows, cols] = overview::grid_shape(laps.size(), width() > height());
  if (rows != rows_ || cols != cols_) {
    rows_ = rows;
    cols_ = cols;
    emit gridChanged();
  }
  const Json config = gauge_config().null() ? Json() : gauge_config().deep_copy();
  if (laps.empty()) {
    // No lap: one unconfigured panel, the car in grey in the top-left cell.
    make_panel()->set_gauge_config(config);
    return;
  }
  for (auto& [ref, channels] : laps) {
    OverviewPanel* panel = make_panel();
    panel->set_channel_datas(std::move(channels));
    panel->set_gauge_config(config);
    panel_by_lap_.emplace_back(ref, panel);
  }
}

// A lap without a panel is ignored, for example one whose data has arrived but whose panel is not
// built yet.
void OverviewGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (auto* p = panel_of(source_ref)) p->update_data_index(index);
}

}  // namespace velquist
