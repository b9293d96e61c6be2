#include "widgets/gauges/thermal_image_gauge.h"

#include "settings/enhanced_config_parser.h"
#include "util/colorgradient.h"
#include "util/log.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquist {

namespace thermal {

int clamp_pixels_per_channel(long long p) { return static_cast<int>(std::clamp<long long>(p, 1, kMaxPixelsPerChannel)); }

long long channel_count(long long rows, long long cols, long long pixels_per_channel) {
  if (rows < 1 || cols < 1) return 0;
  const long long p = clamp_pixels_per_channel(pixels_per_channel);
  long long pixels = rows * cols;
  if (pixels % p != 0) pixels += 1;
  return pixels / p;
}

std::uint8_t pixel_of(double value, int byte) {
  if (!std::isfinite(value)) return 0;
  // The integer part, held to the 64-bit range so the conversion is defined.
  const double t = std::trunc(value);
  constexpr double lo = -9223372036854775808.0;
  const long long whole = t <= lo ? std::numeric_limits<long long>::min()
                          : t >= -lo ? std::numeric_limits<long long>::max()
                                     : static_cast<long long>(t);
  const int shift = 8 * std::clamp(byte, 0, kMaxPixelsPerChannel - 1);
  return static_cast<std::uint8_t>((static_cast<unsigned long long>(whole) >> shift) & 255U);
}

QString missing_message(const QStringList& missing) {
  if (missing.isEmpty()) return {};
  QString text = QStringLiteral("Missing channels:\r\n") + missing.front();
  if (missing.size() > 1) text += QStringLiteral("\r\n...and %1 more").arg(missing.size() - 1);
  return text;
}

void Scale::colour(std::uint8_t pixel, std::uint8_t* rgb) const {
  const double f = max > min ? (pixel - min) / (max - min) : 0.0;
  static const HeatColorGradient gradient;
  const Rgba c = gradient.get_color_value(f);
  rgb[0] = static_cast<std::uint8_t>(std::clamp(c[0], 0.0, 1.0) * 255);
  rgb[1] = static_cast<std::uint8_t>(std::clamp(c[1], 0.0, 1.0) * 255);
  rgb[2] = static_cast<std::uint8_t>(std::clamp(c[2], 0.0, 1.0) * 255);
}

std::vector<std::uint8_t> make_frame(const ChannelsByNumber& channels, int rows, int cols, int pixels_per_channel,
                                     const Scale& scale, std::size_t index) {
  if (rows < 1 || cols < 1) return {};
  const int p = clamp_pixels_per_channel(pixels_per_channel);
  std::uint8_t lut[256][3];
  for (int v = 0; v < 256; ++v) scale.colour(static_cast<std::uint8_t>(v), lut[v]);
  const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  std::vector<std::uint8_t> rgb(pixels * 3);
  for (std::size_t k = 0; k < pixels; ++k) {
    const std::size_t channel = k / p;
    std::uint8_t pixel = 0;
    if (channel < channels.size() && channels[channel] && channels[channel]->values) {
      const ChannelValues& values = *channels[channel]->values;
      if (index < values.size() && values[index]) pixel = pixel_of(*values[index], static_cast<int>(k % p));
    }
    std::copy(lut[pixel], lut[pixel] + 3, rgb.begin() + static_cast<long>(k * 3));
  }
  return rgb;
}

}  // namespace thermal

// ---- ThermalImageView ----

ThermalImageView::ThermalImageView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(false);
}

std::size_t ThermalImageView::length() const {
  std::size_t n = 0;
  for (const auto& [name, data] : channel_datas_) {
    if (data && data->values) n = std::max(n, data->values->size());
  }
  return n;
}

void ThermalImageView::setup(std::map<std::string, std::shared_ptr<ChannelData>> channel_datas, const Params& params,
                             const SourceRef* lap) {
  channel_datas_ = std::move(channel_datas);
  params_ = params;
  params_.pixels_per_channel = thermal::clamp_pixels_per_channel(params.pixels_per_channel);
  cache_.clear();
  lru_.clear();
  const int w = std::max(params_.cols, 0);
  const int h = std::max(params_.rows, 0);
  image_ = (w > 0 && h > 0) ? QImage(w, h, QImage::Format_RGB888) : QImage();
  if (!image_.isNull()) image_.fill(Qt::black);

  QString title;
  for (const auto& [name, data] : channel_datas_) {
    if (data && !data->name.empty() && lap) {
      title = QStringLiteral("%1 : %2").arg(lap->lap()).arg(QString::fromStdString(data->name));
      break;
    }
  }
  if (title != title_) {
    title_ = title;
    emit titleChanged();
  }

  // The channels the stated count needs must all be there; the gauge also reads the next one, when the
  // lap has it, for a last pixel the count leaves out.
  const long long n = thermal::channel_count(params_.rows, params_.cols, params_.pixels_per_channel);
  QStringList missing;
  by_number_.assign(static_cast<std::size_t>(n) + 1, nullptr);
  for (long long i = 1; i <= n + 1; ++i) {
    const std::string name = params_.prefix + std::to_string(i);
    auto it = channel_datas_.find(name);
    if (it != channel_datas_.end()) {
      by_number_[static_cast<std::size_t>(i - 1)] = it->second;
    } else if (i <= n) {
      missing << QString::fromStdString(name);
    }
  }
  missing_ = missing;
  emit missingChanged();
  update();
}

const std::vector<std::uint8_t>& ThermalImageView::frame(std::size_t index, bool fresh) {
  auto it = cache_.find(index);
  if (it != cache_.end() && !fresh) {
    lru_.splice(lru_.begin(), lru_, it->second.second);
    return it->second.first;
  }
  auto rgb = thermal::make_frame(by_number_, params_.rows, params_.cols, params_.pixels_per_channel, params_.scale, index);
  if (it != cache_.end()) {
    it->second.first = std::move(rgb);
    lru_.splice(lru_.begin(), lru_, it->second.second);
    return it->second.first;
  }
  while (cache_.size() >= FRAME_CACHE_LIMIT && !lru_.empty()) {
    cache_.erase(lru_.back());
    lru_.pop_back();
  }
  lru_.push_front(index);
  auto& entry = cache_[index];
  entry = {std::move(rgb), lru_.begin()};
  return entry.first;
}

void ThermalImageView::draw(const std::vector<std::uint8_t>& rgb) {
  if (image_.isNull() || rgb.size() < static_cast<std::size_t>(image_.width()) * image_.height() * 3) return;
  const int w = image_.width();
  const int h = image_.height();
  // Pixel 0 is the bottom-left pixel of the drawn image: packing rows run upwards.
  for (int r = 0; r < h; ++r) {
    std::copy_n(rgb.data() + static_cast<std::size_t>(r) * w * 3, w * 3, image_.scanLine(h - 1 - r));
  }
  update();
}

void ThermalImageView::show_index(long long index) {
  if (!missing_.isEmpty() || index < 0 || static_cast<std::size_t>(index) >= length()) return;
  draw(frame(static_cast<std::size_t>(index), false));
}

void ThermalImageView::update_newest() {
  if (!missing_.isEmpty()) return;
  const std::size_t n = length();
  if (n == 0) return;
  frame(n - 1, true);
}

void ThermalImageView::paint(QPainter* painter) {
  if (image_.isNull() || !missing_.isEmpty()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

// ---- ThermalImageGauge ----

ThermalImageGauge::ThermalImageGauge(QQuickItem* parent) : BaseGauge(parent) {}

ThermalImageGauge::~ThermalImageGauge() {
  lifeline_.cut();
  clear_views();
}

void ThermalImageGauge::set_image_area(QQuickItem* area) {
  if (area == image_area_) return;
  image_area_ = area;
  emit image_areaChanged();
}

void ThermalImageGauge::on_gauge_config() {
  frame_clock().next_frame(lifeline_.guard([this](double) { read_options(); }));
}

void ThermalImageGauge::read_options() {
  const Json config = gauge_config().null() ? Json() : gauge_config().deep_copy();
  const Json& prefs =
      json::get_or_null(json::get_or_null(json::get_or_null(config, "Settings"), "thermalimage"), "thermalimage_prefs");
  auto text = [&](const char* key) -> std::optional<std::string> {
    const Json& v = json::get_or_null(prefs, key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return json::to_wire(v);
    return std::nullopt;
  };
  auto whole = [&](const char* key, long long absent) -> long long {
    const auto t = text(key);
    if (!t) return absent;
    return EnhancedConfigParser::parse_int(*t).value_or(absent);
  };
  rows_ = static_cast<int>(std::clamp<long long>(whole("rows", 0), 0, 4096));
  cols_ = static_cast<int>(std::clamp<long long>(whole("cols", 0), 0, 4096));
  pixels_per_channel_ = thermal::clamp_pixels_per_channel(whole("pixels_per_channel", 1));
  prefix_ = text("thermalimage_prefix").value_or("");
  const auto scale = text("thermal_scale_enabled");
  show_thermal_scale_ = !scale || EnhancedConfigParser::parse_bool(*scale).value_or(true);
  if (const auto overrides = text("channel_overrides")) {
    if (const auto j = json::try_parse_lenient(*overrides); j && j->is_object()) {
      if (auto v = json::as_double(json::get_or_null(*j, "min_value"))) min_value_ = *v;
      if (auto v = json::as_double(json::get_or_null(*j, "max_value"))) max_value_ = *v;
    } else {
      vlog::warning("ThermalImageGauge: channel_overrides is no JSON map; the scale stays");
    }
  }
  emit optionsChanged();
  schedule_refresh_view();
}

void ThermalImageGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  for (const auto& channel : channels) {
    const auto* data = results.find(channel);
    if (!data || !*data) continue;
    append_channel_data(channel_datas_[channel], *data);
  }
  schedule_refresh_view();
}

void ThermalImageGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  if (auto* list = channel_datas_.find(channel)) erase_lap_data(*list, source_ref);
  schedule_refresh_view();
}

void ThermalImageGauge::clear_data(const SourceRef&) { schedule_refresh_view(); }

void ThermalImageGauge::clear_views() {
  for (auto* v : views_) {
    v->setParentItem(nullptr);
    delete v;
  }
  views_.clear();
  view_by_lap_.clear();
}

ThermalImageView* ThermalImageGauge::view_of(const SourceRef& lap) const {
  for (const auto& [ref, view] : view_by_lap_) {
    if (ref == lap) return view;
  }
  return nullptr;
}

void ThermalImageGauge::refresh_view() {
  clear_views();
  LapChannels laps = channels_by_lap(channel_datas_);
  QQuickItem* area = image_area_ ? image_area_.data() : this;
  ThermalImageView::Params params{rows_, cols_, pixels_per_channel_, prefix_, {min_value_, max_value_}};
  for (auto& [ref, channels] : laps) {
    ThermalImageView* view = nullptr;
    if (QQmlEngine* engine = qmlEngine(this)) {
      QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/ThermalImageView.qml")));
      QObject* obj = component.create(qmlContext(this));
      view = qobject_cast<ThermalImageView*>(obj);
      if (!view) {
        vlog::error("ThermalImageGauge: cannot build a view: {}", component.errorString().toStdString());
        delete obj;
      }
    }
    if (!view) view = new ThermalImageView();
    view->setParent(area);
    view->setParentItem(area);
    view->setup(std::move(channels), params, &ref);
    views_.push_back(view);
    view_by_lap_.emplace_back(ref, view);
  }
}

void ThermalImageGauge::update_data(const SourceRef& source_ref, std::size_t, std::size_t) {
  if (auto* v = view_of(source_ref)) v->update_newest();
}

void ThermalImageGauge::update_data_index(const SourceRef& source_ref, long long index) {
  if (auto* v = view_of(source_ref)) v->show_index(index);
}

}  // namespace velquist
