/*
 * Shows the current sample of a channel as text, one tile per lap in a grid, and derives each
 * tile's colours, edge labels and tinted background. Configuration, lap data and alerts all land
 * in the gauge's own fields, and refresh_elements_style copies them onto the tiles, which then
 * recompute and signal QML. A change made straight on a tile's copied fields is overwritten by the
 * next such pass. Cursor moves take a shorter path: update_data_index picks the lap's tile and
 * changes its text only. The tile vector and the lap map hold plain pointers to the same objects,
 * so a tile that leaves the grid must leave both.
 */
#include "widgets/gauges/digital_gauge.h"

#include "alerts/dashboard_state.h"
#include "sentry/sentry_handler.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "util/log.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velquist {

namespace {

// The picture as a PNG data address, or empty.
QString png_source(const QImage& image) {
  // A null image gives an empty address, which render_background also uses as its sign that
  // nothing has been encoded yet.
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

Rgba contrast_text_color(const Rgba& b) {
  // Relative luminance of the background; light backgrounds take black text.
  auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double l = 0.2126 * lin(b[0]) + 0.7152 * lin(b[1]) + 0.0722 * lin(b[2]);
  // Compares the contrast ratio against black with the one against white; a tie gives white. For a
  // grey of 0.5, l is about 0.214, so black scores 0.264 / 0.05 = 5.3 and white 1.05 / 0.264 =
  // 4.0, and black wins. The background's alpha plays no part.
  return (l + 0.05) / 0.05 > 1.05 / (l + 0.05) ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
}

// ---- DigitalGaugeElement ----

DigitalGaugeElement::DigitalGaugeElement(QQuickItem* parent) : QQuickItem(parent) {
  // Until the gauge copies its look here, outline and labels are fully transparent, so a new
  // element does not flash the default colours of DigitalLook.
  look.corner_radius_pct = 0;
  look.outline_color = {0, 0, 0, 0};
  look.channel_labels_colors = {Rgba{0, 0, 0, 0}, Rgba{0, 0, 0, 0}, Rgba{0, 0, 0, 0}};
}

// Both pointers are tested before the series itself, as an element without a lap has no channel
// data. The alert handling relies on this answer as well as the text.
bool DigitalGaugeElement::shows_value() const {
  return value_formatter && channel_values && channel_values->values && !channel_values->values->empty();
}

QString DigitalGaugeElement::compute_value_text() const {
  if (!shows_value()) return NO_DATA;
  // Rules are looked up by the formatted text, not by the number. If the formatter yields "3", a
  // rule with key "3" applies, while one with key "3.0" does not.
  QString text = value_formatter(current_channel_value);
  if (auto it = comparison_rules.find(text); it != comparison_rules.end()) return it->second;
  return text;
}

// The alert colour is withheld while there is no value, so an element reading "No data" keeps its
// normal colours even though alert_color is still stored.
AlertFace DigitalGaugeElement::alert_face() const {
  return {look.channel_alert_element, shows_value() ? alert_color : AlertFace::NO_ALERT, look.background_color};
}

// Picks the normal colour first: contrast in legacy mode, the first label colour for a lone
// element, and the lap's colour when several laps must be told apart. The alert face then has the
// last word.
Rgba DigitalGaugeElement::compute_value_color() const {
  // In legacy mode the value is black or white, whichever reads on the element's own colour.
  const Rgba own = legacy_mode ? contrast_text_color(look.background_color)
                               : (is_single_element ? look.channel_labels_colors[0] : lap_color);
  return alert_face().color("channel_value", own, FaceLayer::OverFace);
}

Rgba DigitalGaugeElement::on_face(const Rgba& color) const { return alert_face().color({}, color, FaceLayer::OverFace); }

Rgba DigitalGaugeElement::compute_fill_color() const {
  return alert_face().color("background", look.background_color, FaceLayer::Face);
}

Rgba DigitalGaugeElement::compute_outline_color() const {
  return alert_face().color("outline", look.outline_color, FaceLayer::Face);
}

QColor DigitalGaugeElement::value_color() const { return ColorScheme::to_qcolor(compute_value_color()); }
QColor DigitalGaugeElement::fill_color() const { return ColorScheme::to_qcolor(compute_fill_color()); }
QColor DigitalGaugeElement::outline_draw_color() const { return ColorScheme::to_qcolor(compute_outline_color()); }
QColor DigitalGaugeElement::name_color() const { return ColorScheme::to_qcolor(on_face(look.channel_labels_colors[1])); }
QColor DigitalGaugeElement::unit_color() const { return ColorScheme::to_qcolor(on_face(look.channel_labels_colors[2])); }

// With name "WaterTemp" and unit "C" both shown at "bottom", that edge gives {"WaterTemp", " / C"}
// and "top" gives two empty strings. The parts stay separate because each has its own colour and
// font size.
std::pair<QString, QString> DigitalGaugeElement::edge_parts(const std::string& edge) const {
  QString name, unit;
  if (look.channel_name_position == edge && look.show_channel_name && !channel_name.empty())
    name = QString::fromStdString(channel_name);
  if (look.channel_unit_position == edge && look.show_channel_unit && !channel_unit.empty()) {
    const bool joined = look.show_channel_name && look.channel_name_position == look.channel_unit_position;
    unit = (joined ? QStringLiteral(" / ") : QString()) + QString::fromStdString(channel_unit);
  }
  return {name, unit};
}

// A smaller side of 120 with 0.05 gives 120 * 0.05 / 3 = 2; a side of 40 would give 0.67 and is
// raised to 1.
double DigitalGaugeElement::outline_thickness_for(double m, const DigitalLook& look) {
  return std::max(1.0, m * look.outline_thickness_pct / 3.0);
}

// For a side of 120 and a corner setting of 0.25 the radius is 120 * 0.25 / 2 = 15. Settings above
// 1 are held at half the side, and a setting of 0 still leaves a radius equal to the outline's
// thickness.
double DigitalGaugeElement::corner_radius_for(double m, const DigitalLook& look) {
  const double t = outline_thickness_for(m, look);
  return std::max(t, std::min(m / 2.0, m * look.corner_radius_pct / 2.0));
}

QRectF DigitalGaugeElement::clip_rect(bool top, double label_centre_x, double text_width) const {
  if (text_width <= 0) return {};
  const double w = text_width + dp(12);
  // With a height of 90 this is 60, so the top rectangle runs from y = -15 to 45 and the bottom
  // one from 45 to 105. Each reaches past the item's edge and so covers the full thickness of the
  // outline there.
  const double h = height() / 1.5;
  const double cy = height() / 2.0;
  return QRectF(label_centre_x - text_width / 2.0 - dp(6), top ? cy - h : cy, w, h);
}

void DigitalGaugeElement::set_value_text(const QString& text) {
  // Cursor moves often yield the same text, and skipping those spares QML a needless update.
  if (text == value_text_) return;
  value_text_ = text;
  emit value_textChanged();
}

void DigitalGaugeElement::render_background() {
  // The picture tinted by the fill colour (multiplied), re-made only when either changed.
  const Rgba fill = compute_fill_color();
  if (background_texture.isNull()) {
    tinted_source_ = QImage();
    background_source_.clear();
    // No real colour has channels of -1, so the next picture cannot match the remembered tint and
    // is rendered anew.
    tinted_with_ = {-1, -1, -1, -1};
    return;
  }
  // Tinting and PNG encoding are costly, and refresh_style runs for many changes that touch
  // neither the fill nor the picture.
  if (fill == tinted_with_ && !background_source_.isEmpty() && tinted_source_.size() == background_texture.size()) return;
  QImage out = background_texture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  // The fill is made opaque so that the multiplication applies in full: a picture channel of 0.5
  // under a fill of 0.8 becomes 0.4.
  p.fillRect(out.rect(), ColorScheme::to_qcolor({fill[0], fill[1], fill[2], 1}));
  // Multiplying with an opaque colour has also made the picture's transparent pixels opaque.
  // Drawing the original in this mode keeps the tinted colours but cuts them back to the original
  // alpha.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.drawImage(0, 0, background_texture);
  // Painting has to end before the image is shared with tinted_source_ and encoded.
  p.end();
  tinted_source_ = out;
  tinted_with_ = fill;
  background_source_ = png_source(out);
}

void DigitalGaugeElement::refresh_style() {
  // The picture comes before the signal, since QML reads background_source again on styleChanged
  // and would otherwise fetch the previous one.
  render_background();
  set_value_text(compute_value_text());
  emit styleChanged();
}

void DigitalGaugeElement::set_alert_color(const std::optional<Rgba>& color) {
  if (color == alert_color) return;
  alert_color = color;
  // A full refresh is needed because the alert may change the fill, and with it the tinted
  // picture.
  refresh_style();
}

void DigitalGaugeElement::update_data_index(long long index) {
  if (!channel_values || !channel_values->values) return;
  // Tested ahead of the range check because this index is a marker and not a position in the
  // series.
  if (index == NO_SAMPLE_INDEX) {
    // The lap has no sample at the cursor's time: no value of another moment.
    set_value_text(value_formatter ? value_formatter(std::nullopt) : NO_VALUE_TEXT);
    return;
  }
  const auto& values = *channel_values->values;
  if (index < 0 || index >= static_cast<long long>(values.size()))
    throw std::out_of_range("DigitalGaugeElement: index " + std::to_string(index) + " past the end");
  const std::optional<double>& v = values[static_cast<std::size_t>(index)];
  if (!v) {
    // A sample without this channel's value.
    set_value_text(NO_DATA);
    return;
  }
  // Stored first, as compute_value_text reads the field and takes no argument.
  current_channel_value = *v;
  set_value_text(compute_value_text());
}

// Drops what belongs to the lap but keeps the look, the rules and the alert colour. With
// channel_values gone, shows_value turns false, so the refresh gives "No data" without alert
// painting.
void DigitalGaugeElement::reset_data() {
  channel_values.reset();
  current_channel_value = 0;
  lap_color = {1, 1, 1, 1};
  channel_name.clear();
  channel_unit.clear();
  value_formatter = ValueFormatter{};
  refresh_style();
}

void DigitalGaugeElement::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  // Font sizes, corner radius and outline thickness are computed from the size on each read, so a
  // resize must tell QML to read them again. A mere move changes none of them.
  if (new_geometry.size() != old_geometry.size()) emit styleChanged();
}

// ---- DigitalGauge ----

DigitalGauge::DigitalGauge(QQuickItem* parent) : BaseGauge(parent) {
  // Made once here and armed by geometryChange, so resizing does not decode and scale the picture
  // on the spot.
  picture_trigger_ = frame_clock().create_trigger([this](double) { render_picture(); }, PICTURE_DELAY);
}

DigitalGauge::~DigitalGauge() {
  // The callback holds this gauge's pointer and must not fire after the gauge is gone.
  if (picture_trigger_) picture_trigger_->cancel();
}

// Fills every key in DigitalLook::KEYS, so loading the map replaces the whole look and no earlier
// setting shines through. The layout of 1 by 4 stacks up to four laps in a single column.
Json DigitalGauge::legacy_mode_visual_settings(const Rgba& legacy_background_color) {
  Json m = Json::object();
  m["corner_radius_pct"] = 0.5;
  m["outline_thickness_pct"] = 0.05;
  m["background_color"] = rgba_json(legacy_background_color);
  m["outline_color"] = Json::array({0, 0, 1, 1});
  m["channel_alert_element"] = "background";
  m["channel_name_position"] = "bottom";
  m["channel_unit_position"] = "top";
  m["channel_labels_colors"] = Json::array({rgba_json({0, 0, 0, 1}), rgba_json({0, 0, 0, 1}), rgba_json({0, 0, 0, 1})});
  m["background_encoded_image"] = "";
  m["assets_md5_hash"] = Json{{"background", ""}};
  m["show_channel_name"] = true;
  m["show_channel_unit"] = false;
  m["show_outline"] = false;
  m["channel_labels_font_size_pct"] = Json::array({0.5, 0.25, 0.0});
  m["gauge_grouping_layout"] = Json::array({1, 4});
  return m;
}

Json DigitalGauge::look_properties() const {
  auto list = [](const auto& items, auto to_json) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(to_json(item));
    return out;
  };
  const auto number = [](double v) { return Json(v); };
  Json m = Json::object();
  m["corner_radius_pct"] = look_.corner_radius_pct;
  m["outline_thickness_pct"] = look_.outline_thickness_pct;
  m["background_color"] = rgba_json(look_.background_color);
  m["outline_color"] = rgba_json(look_.outline_color);
  m["channel_alert_element"] = look_.channel_alert_element;
  m["channel_name_position"] = look_.channel_name_position;
  m["channel_unit_position"] = look_.channel_unit_position;
  m["channel_labels_colors"] = list(look_.channel_labels_colors, rgba_json);
  // Written as held in memory, one Base64 layer less than a look map has. Feeding this result to
  // load_visual_settings would strip the remaining layer, and render_picture would then fail to
  // decode the picture.
  m["background_encoded_image"] = look_.background_encoded_image;
  m["assets_md5_hash"] = look_.assets_md5_hash;
  m["show_channel_name"] = look_.show_channel_name;
  m["show_channel_unit"] = look_.show_channel_unit;
  m["show_outline"] = look_.show_outline;
  m["channel_labels_font_size_pct"] = list(look_.channel_labels_font_size_pct, number);
  m["gauge_grouping_layout"] = Json::array({look_.gauge_grouping_layout[0], look_.gauge_grouping_layout[1]});
  return m;
}

void DigitalGauge::load_visual_settings(const Json& map) {
  if (!map.is_object()) return;
  // Kept to find out afterwards whether the grid or the picture changed, since those two need more
  // than a style refresh. Keys absent from the map leave their current settings alone.
  const DigitalLook before = look_;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = *it;
    bool ok = true;
    // These setters write only when the JSON kind fits; otherwise they leave the field as it was
    // and clear ok, which leads to the warning at the end of the pass.
    auto number = [&](double& out) { v.is_number() ? void(out = v.get<double>()) : void(ok = false); };
    auto color = [&](Rgba& out) {
      auto c = rgba_of(v);
      c ? void(out = *c) : void(ok = false);
    };
    auto text = [&](std::string& out) { v.is_string() ? void(out = v.get<std::string>()) : void(ok = false); };
    auto flag = [&](bool& out) { v.is_boolean() ? void(out = v.get<bool>()) : void(ok = false); };
    if (key == "corner_radius_pct") number(look_.corner_radius_pct);
    else if (key == "outline_thickness_pct") number(look_.outline_thickness_pct);
    else if (key == "background_color") color(look_.background_color);
    else if (key == "outline_color") color(look_.outline_color);
    else if (key == "channel_alert_element") text(look_.channel_alert_element);
    else if (key == "channel_name_position") text(look_.channel_name_position);
    else if (key == "channel_unit_position") text(look_.channel_unit_position);
    else if (key == "channel_labels_colors") {
      ok = v.is_array() && v.size() == 3;
      for (std::size_t i = 0; ok && i < 3; ++i) {
        auto c = rgba_of(v[i]);
        ok = c.has_value();
        if (ok) look_.channel_labels_colors[i] = *c;
      }
    } else if (key == "background_encoded_image") {
      ok = v.is_string();
      // Removes the outer Base64 layer only. The result is still Base64 text, and render_picture
      // removes the second layer.
      if (ok) look_.background_encoded_image = QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>())).toStdString();
    } else if (key == "assets_md5_hash") look_.assets_md5_hash = v;
    else if (key == "show_channel_name") flag(look_.show_channel_name);
    else if (key == "show_channel_unit") flag(look_.show_channel_unit);
    else if (key == "show_outline") flag(look_.show_outline);
    else if (key == "channel_labels_font_size_pct") {
      ok = v.is_array() && v.size() == 3;
      for (std::size_t i = 0; ok && i < 3; ++i) {
        ok = v[i].is_number();
        if (ok) look_.channel_labels_font_size_pct[i] = v[i].get<double>();
      }
    } else if (key == "gauge_grouping_layout") {
      // Both numbers are checked before either is stored, so the layout changes as a pair or not
      // at all.
      ok = v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer();
      if (ok) look_.gauge_grouping_layout = {v[0].get<int>(), v[1].get<int>()};
    } else {
      vlog::warning("DigitalGauge: unknown visual setting '{}'", key);
      // Skips the check of ok below, which would have nothing to say about an unknown key.
      continue;
    }
    if (!ok) vlog::warning("DigitalGauge: visual setting '{}' has an unexpected value: {}", key, json::to_wire(v));
  }
  if (before.gauge_grouping_layout != look_.gauge_grouping_layout) emit layoutChanged();
  // Decoding waits for the next frame. The refresh below runs before that with the old texture,
  // and render_picture refreshes the elements again once the new one is ready.
  if (before.background_encoded_image != look_.background_encoded_image) frame_clock().next_frame([this](double) { render_picture(); });
  refresh_elements_style();
}

void DigitalGauge::set_legacy_mode(bool legacy) {
  // Set before the map is loaded, because loading ends in a refresh that copies this flag onto the
  // elements.
  legacy_mode_ = legacy;
  if (legacy) load_visual_settings(legacy_mode_visual_settings(legacy_background_color_));
  refresh_elements_style();
}

void DigitalGauge::set_channel(std::string name, std::string unit) {
  channel_name_ = std::move(name);
  channel_unit_ = std::move(unit);
  refresh_elements_style();
}

void DigitalGauge::clear_elements() {
  for (DigitalGaugeElement* e : elements_) {
    // Unparenting takes the element off the screen at once, while deleteLater leaves the object
    // alive until control returns to the event loop, in case one of its own handlers is still
    // running.
    e->setParentItem(nullptr);
    e->deleteLater();
  }
  elements_.clear();
  lap_elements_.clear();
  emit layoutChanged();
}

// The element returned has only its constructor's look; the caller has to run
// refresh_elements_style to give it the gauge's settings. Adding the same lap twice points the map
// at the newer element, and the older one stays in the grid.
DigitalGaugeElement* DigitalGauge::add_lap_element(const SourceRef& lap) {
  DigitalGaugeElement* element = make_element();
  lap_elements_[lap] = element;
  return element;
}

void DigitalGauge::on_gauge_config() {
  // Static, so that references taken into it stay valid when there is no configuration.
  static const Json empty = Json::object();
  const Json& config = gauge_config().exists() ? gauge_config().get() : empty;
  // The grid starts with one placeholder element.
  if (elements_.empty()) make_element();
  // Until its data comes the gauge names the channel it waits for ("No data" over "WaterTemp").
  const Json& configured = json::get_or_null(json::get_or_null(config, "Channel"), "channel");
  // A name already set by a lap or by set_channel takes precedence over the configured one.
  if (channel_name_.empty() && configured.is_string()) channel_name_ = configured.get<std::string>();
  const Json& visual = json::get_or_null(json::get_or_null(config, "Settings"), "visual_settings");
  if (visual.is_null() || visual.empty()) {
    set_legacy_mode(true);
  } else {
    load_visual_settings(visual);
  }
  const Json& text_values = json::get_or_null(config, "Text Values");
  // Without text values the rules loaded earlier stay in force; only a non-empty section replaces
  // them.
  if (text_values.is_null() || text_values.empty()) return;
  comparison_rules_.clear();
  const Json& rules = json::get_or_null(text_values, "comparison_rules");
  if (rules.is_array()) {
    for (const auto& rule : rules) {
      const Json& key = json::get_or_null(rule, "key");
      const Json& value = json::get_or_null(rule, "value");
      auto as_text = [](const Json& j) {
        // Non-string keys and values become their JSON text, so a key given as the number 3
        // matches the formatted value "3".
        return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString::fromStdString(json::to_wire(j));
      };
      if (key.is_null()) continue;
      // A rule without a value blanks the read-out for its key. If a key occurs twice, the later
      // rule wins.
      comparison_rules_[as_text(key)] = value.is_null() ? QString() : as_text(value);
    }
  }
  refresh_elements_style();
}

double DigitalGauge::grid_spacing() const { return elements_.size() > 1 ? dp(10) : 0.0; }

int DigitalGauge::grid_columns() const {
  const int shown = std::max<int>(1, int(elements_.size()));
  // The inner maximum keeps the clamp's upper bound at 1 or more even if the layout holds zero or
  // a negative number; std::clamp requires bounds in order.
  return std::clamp(shown, 1, std::max(1, look_.gauge_grouping_layout[0]));
}

int DigitalGauge::grid_rows() const {
  const int shown = std::max<int>(1, int(elements_.size()));
  const int columns = grid_columns();
  // Division rounded up, then capped. In a 2 by 2 layout three elements give (3 + 2 - 1) / 2 = 2
  // rows; five give 3, which is cut to 2.
  return std::clamp((shown + columns - 1) / columns, 1, std::max(1, look_.gauge_grouping_layout[1]));
}

void DigitalGauge::set_element_container(QQuickItem* container) {
  if (container == element_container_) return;
  // Only make_element reads this, so elements that already exist stay under their former parent.
  element_container_ = container;
  emit element_containerChanged();
}

void DigitalGauge::componentComplete() {
  BaseGauge::componentComplete();
  // The configuration may already have created the placeholder, and a second one would turn off
  // the single-element look.
  if (elements_.empty()) make_element();
  refresh_elements_style();
}

DigitalGaugeElement* DigitalGauge::make_element() {
  // The container is held by a QPointer, which becomes null when the container is destroyed, so
  // new elements then go under the gauge itself.
  auto* element = create_element<DigitalGaugeElement>(element_container_ ? element_container_.data() : this,
                                                       "DigitalGaugeElement.qml");
  elements_.push_back(element);
  emit layoutChanged();
  return element;
}

DigitalGaugeElement* DigitalGauge::element(const SourceRef& lap) const {
  auto it = lap_elements_.find(lap);
  return it == lap_elements_.end() ? nullptr : it->second;
}

void DigitalGauge::refresh_elements_style(bool alert_only) {
  for (DigitalGaugeElement* e : elements_) {
    if (alert_only) {
      // The setter compares and refreshes by itself, so elements that already have this colour do
      // no work.
      e->set_alert_color(alert_color_);
      continue;
    }
    e->look = look_;
    // The base colour can change with each added series, after the legacy map was loaded into
    // look_, so the current one is laid over the copy.
    if (legacy_mode_) e->look.background_color = legacy_background_color_;
    e->legacy_mode = legacy_mode_;
    e->comparison_rules = comparison_rules_;
    e->alert_color = alert_color_;
    e->background_texture = background_texture_;
    // Depends on the size of the grid, so adding or removing an element calls for a refresh of all
    // the others too.
    e->is_single_element = elements_.size() == 1;
    // The gauge's channel, unit and formatter, so an emptied placeholder keeps its edge labels.
    e->channel_name = channel_name_;
    e->channel_unit = channel_unit_;
    e->value_formatter = value_formatter();
    e->refresh_style();
  }
}

void DigitalGauge::add_results(const std::vector<std::string>& channels, const ChannelResults& results) {
  (void)channels;
  for_each_shown_series(results, [this](const ShownSeries& shown) {
    // Name, unit and base colour belong to the gauge and not to the lap, so the last series
    // handled decides them for every element.
    channel_name_ = shown.channel;
    channel_unit_ = shown.data->units;
    legacy_background_color_ = shown.overrides.base_color.value_or(Rgba{1, 1, 1, 1});

    DigitalGaugeElement* element = nullptr;
    // A live lap reuses the last element, and the first lap takes over the unused placeholder. Any
    // other lap gets an element of its own: with one lap mapped, a second one that is not live
    // makes the grid two elements long.
    if (shown.lap.is_live() || (lap_elements_.empty() && elements_.size() == 1)) {
      if (elements_.empty()) make_element();
      element = elements_.back();
    } else {
      try {
        element = make_element();
      } catch (const std::exception& e) {
        std::string laps = "{";
        for (const auto& [l, el] : lap_elements_) laps += "'" + l.to_string() + "', ";
        laps += "}";
        const std::string text = "DigitalGauge: DigitalGaugeElement issue, dict: " + laps +
                                 ", widgets: " + std::to_string(elements_.size()) +
                                 ", live: " + (livestream_mode() ? "True" : "False") + ", error: " + e.what();
        vlog::critical("{}", text);
        sentry_handle(text);
        return false;
      }
    }
    // The data must be in place before the refresh below, which computes the value text and the
    // alert state from it.
    element->channel_values = shown.data;
    element->lap_color = shown.lap_color;
    lap_elements_[shown.lap] = element;
    refresh_elements_style();
    return true;
  });
}

void DigitalGauge::remove_channel(const std::string& channel, const SourceRef& source_ref) {
  (void)channel;
  auto it = lap_elements_.find(source_ref);
  if (it == lap_elements_.end()) return;
  DigitalGaugeElement* element = it->second;
  // Unmapped even if the element stays: an empty map with one element is the state in which
  // add_results reuses the placeholder.
  lap_elements_.erase(it);
  // The last element is emptied and not deleted, so the grid keeps a tile that can say "No data".
  if (elements_.size() > 1) {
    elements_.erase(std::remove(elements_.begin(), elements_.end(), element), elements_.end());
    element->setParentItem(nullptr);
    element->deleteLater();
    emit layoutChanged();
  } else {
    element->reset_data();
  }
  // Going from two elements to one makes the survivor a single element, and its value changes from
  // the lap's colour to the label colour.
  refresh_elements_style();
}

void DigitalGauge::update_data_index(const SourceRef& source_ref, long long index) {
  // The alert is brought up to date before the value. An absent action yields no colour, which
  // ends an earlier alert.
  if (dashboard_state()) {
    auto action = dashboard_state()->get_gauge_color(channel_name_);
    std::optional<Rgba> color = action ? std::optional<Rgba>(action->color_rgba) : std::nullopt;
    // This runs on each cursor step, so the elements are touched only when the colour differs from
    // the last one.
    if (color != alert_color_) {
      alert_color_ = color;
      refresh_elements_style(true);
    }
  }
  if (DigitalGaugeElement* e = element(source_ref)) e->update_data_index(index);
}

void DigitalGauge::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  BaseGauge::geometryChange(new_geometry, old_geometry);
  // The texture is fitted to the gauge's size, so only a resize with a picture set calls for a new
  // one.
  if (new_geometry.size() != old_geometry.size() && !look_.background_encoded_image.empty()) picture_trigger_->arm();
}

void DigitalGauge::render_picture() {
  QImage picture;
  const double w = std::max(width(), MIN_SIZE), h = std::max(height(), MIN_SIZE);
  // Before layout the item may have no size yet; the texture is then left null, and a later resize
  // renders it.
  if (!look_.background_encoded_image.empty() && width() >= 1 && height() >= 1) {
    const QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(look_.background_encoded_image));
    if (picture.loadFromData(png, "PNG")) {
      // Pictures are only shrunk, never enlarged: 400 by 200 in a gauge of 100 by 100 becomes 100
      // by 50. Each run starts from the encoded original, so a gauge that grows again regains the
      // detail.
      if (picture.width() > w || picture.height() > h)
        picture = picture.scaled(QSize(int(w), int(h)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
      vlog::warning("DigitalGauge: the background picture is no PNG");
      picture = QImage();
    }
  }
  // A null picture is passed on as well, since that is how the elements learn to drop their old
  // background.
  background_texture_ = picture;
  refresh_elements_style();
}

}  // namespace velquist
