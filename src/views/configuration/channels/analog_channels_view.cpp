/*
 * Shows an analog channel as texts, a smoothing position and a plotted curve, and writes edits
 * straight back into the channel. The tab makes one AnalogChannelEditor per channel; fill_controls
 * loads it and hands the channel's scaling map to the map grid. Edits of the formula, the mode or
 * the map end in channel_modified and regen_plot, the grid's edits arriving through
 * on_map_updated. Number fields remember the value from before an edit, so that unreadable text
 * can be undone. A preset is read into a copy, and the controls are filled again from the result.
 */
#include "views/configuration/channels/analog_channels_view.h"

#include "config/config_read.h"
#include "presets/preset_manager.h"
#include "util/field_filters.h"
#include "util/log.h"
#include "views/configuration/channels/smoothing.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <algorithm>

namespace velquist {

namespace {

// A map cell's entry: empty, "." and "-" count as 0.
std::optional<double> parse_cell(const QString& text) {
  const QString t = text.trimmed();
  // These are what a cell holds while a number is being started: typing "-5" passes through "-",
  // which reads as 0 until the digit follows.
  if (t.isEmpty() || t == "." || t == "-") return 0.0;
  return fields::parse_decimal(t);
}

}  // namespace

std::vector<QPointF> analog_plot_points(int scaling_mode, double factor, double offset, const ScalingMap& map) {
  std::vector<QPointF> out;
  // The map's points are the curve itself, so factor and offset play no part.
  if (scaling_mode == ANALOG_SCALING_MODE_MAP) {
    for (int i = 0; i < ScalingMap::SCALING_MAP_POINTS; ++i) out.emplace_back(map.getVolts(i), map.getScaled(i));
    return out;
  }
  // Any other mode plots the plain voltage: factor 1 and offset 0 make y equal to x.
  if (scaling_mode != ANALOG_SCALING_MODE_LINEAR) {
    factor = 1.0;
    offset = 0.0;
  }
  for (int i = 0; i < 5; ++i) {
    // Five points from 0 to 5 V in steps of 1.25 V. With factor 20 and offset -10, the third point
    // lies at 2.5 V and 2.5 * 20 - 10 = 40.
    const double volts = i * (5.0 / 4.0);
    out.emplace_back(volts, volts * factor + offset);
  }
  return out;
}

// ------------------------------------------------------------------------------------------ map grid

AnalogScalingMapEditor::AnalogScalingMapEditor(ConfigViewUi* ui, QObject* parent) : QObject(parent), ui_(ui) {}

void AnalogScalingMapEditor::on_config_changed(ScalingMap* map) {
  // Points into the channel being shown and is not owned. Null empties the grid and turns its
  // edits into no-ops.
  map_ = map;
  // Dropped and filled again for each map, so that undoing an unreadable text cannot bring back a
  // value of the channel shown before.
  taken_scaled_.assign(ScalingMap::SCALING_MAP_POINTS, {});
  if (map_) {
    for (int i = 0; i < ScalingMap::SCALING_MAP_POINTS; ++i) taken_scaled_[i].fill(map_->getScaled(i));
  }
  show_map();
}

namespace {

// A map value as the grid shows it: `significant` digits in the general form, but never in exponent form
// ("1.5e+06"), which no number field reads back: a cell would then hold text that is not its value and keep
// WRITE waiting for a number the user never typed.
QString map_cell_text(double value, int significant) {
  QString text = QString::number(value, 'g', significant);
  if (!text.contains(QLatin1Char('e'))) return text;
  // The general form is read back first, so the rounding to `significant` digits stays: 1234567
  // with 5 digits becomes "1.2346e+06", then 1234600 with twelve zeros behind the point, and after
  // trimming "1234600".
  text = QString::number(QString::number(value, 'g', significant).toDouble(), 'f', 12);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  // The decimal point stops the trimming of zeros, so those of a whole number survive; then the
  // bare point goes too.
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

}  // namespace

void AnalogScalingMapEditor::show_map() {
  volts_.clear();
  scaled_.clear();
  if (map_) {
    for (int i = 0; i < ScalingMap::SCALING_MAP_POINTS; ++i) {
      // Volts show 3 significant digits and scaled values 5. The rounding is in the text alone:
      // the map keeps its full value.
      volts_ << fields::field_text(map_cell_text(map_->getVolts(i), 3));
      scaled_ << fields::field_text(map_cell_text(map_->getScaled(i), 5));
    }
  }
  emit texts_changed();
}

// Takes the volts of a cell whose entry is finished. Returns an empty text when the map took the
// value or there is no map, and otherwise the reason it was refused.
QString AnalogScalingMapEditor::confirm_volts(int bin, const QString& text) {
  if (!map_) return {};
  const auto v = parse_cell(text);
  try {
    // Text that does not parse goes on as a string, which leaves the verdict and the wording of
    // the message to the map.
    map_->setVolts(bin, v ? Json(*v) : Json(text.trimmed().toStdString()));
    show_map();
    emit on_map_updated();
    return {};
  } catch (const ScalingMapException& e) {
    // The refused entry is replaced by what the map holds. This kind of refusal is reported for
    // its own cell through volts_refused, while other errors get a popup.
    show_map();
    const QString message = QString::fromStdString(e.what());
    emit volts_refused(bin, message);
    return message;
  } catch (const std::exception& e) {
    show_map();
    const QString message = QString::fromStdString(e.what());
    if (ui_) ui_->ok_popup("Scaling Map", message);
    return message;
  }
}

void AnalogScalingMapEditor::set_scaled_text(int bin, const QString& text) {
  if (!map_ || bin < 0 || bin >= ScalingMap::SCALING_MAP_POINTS) return;
  // The value in the map is offered as the one to return to before the new text can overwrite it.
  taken_scaled_[bin].begin_change(map_->getScaled(bin));
  // The typed text is kept as it is, without texts_changed, so the grid is not rewritten from the
  // map in the middle of an entry.
  if (bin < scaled_.size()) scaled_[bin] = text;
  std::optional<double> v = parse_cell(text);
  if (v) {
    taken_scaled_[bin].stored();
  } else {
    // A text that can be no number keeps the value taken before this edit, never what it read on the way.
    if (!taken_scaled_[bin].put_back()) return;
    v = taken_scaled_[bin].taken();
    // Going back to the value the map already holds is no edit, and the channel must not become
    // stale for it.
    if (map_->getScaled(bin) == *v) return;
  }
  try {
    map_->setScaled(bin, *v);
    emit on_map_updated();
  } catch (const std::exception& e) {
    vlog::error("Error updating chart with scaled value: {}", e.what());
  }
}

// ------------------------------------------------------------------------------------------ editor

QString AnalogChannelEditor::screen_of(int scaling_mode) {
  // The raw mode has nothing to set and shares the blank screen with unknown modes.
  switch (scaling_mode) {
    case ANALOG_SCALING_MODE_LINEAR:
      return QStringLiteral("linear");
    case ANALOG_SCALING_MODE_MAP:
      return QStringLiteral("map");
    default:
      return QStringLiteral("blank");
  }
}

AnalogChannelEditor::AnalogChannelEditor(QString id, RuntimeChannels* channels, PresetManager* preset_manager,
                                         ConfigViewUi* ui, QObject* parent)
    : BaseChannelView(std::move(id), channels, preset_manager, parent),
      ui_(ui),
      map_editor_(new AnalogScalingMapEditor(ui, this)),
      presets_(new PresetsButton("analog", "analog", preset_manager, this)) {
  // The grid knows only its map. Marking the channel stale and redrawing the curve is done by this
  // editor.
  connect(map_editor_, &AnalogScalingMapEditor::on_map_updated, this, &AnalogChannelEditor::on_map_updated);
  bind_presets_button(presets_, this,
                      {[this](long long id) { import_system_preset(id); },
                       [this](const Json& data) { import_preset(data); }, [this] { return preset_data(); },
                       [this] { emit on_login_request(); }});
}

void AnalogChannelEditor::on_vantri_changed() { presets_->set_vantri(vantri()); }

QString AnalogChannelEditor::view_qml() const {
  return QStringLiteral("views/configuration/channels/AnalogChannelView.qml");
}

QString AnalogChannelEditor::smoothing_label() const { return smoothing::label(smoothing_position_); }

void AnalogChannelEditor::fill_controls(BaseChannel& channel) {
  // Valid only for analog channels, so the tab's section must hold no others.
  auto& a = static_cast<AnalogChannel&>(channel);
  scaling_mode_ = a.scalingMode;
  smoothing_position_ = smoothing::position_from_alpha(cfgread::to_real_or_zero(a.alpha));
  factor_text_ = fields::field_text(QString::fromStdString(cfgread::number_text(a.linearScaling)));
  offset_text_ = fields::field_text(QString::fromStdString(cfgread::number_text(a.linearOffset)));
  // Remembered as stored, not as the text shows it, so an undone edit restores the exact value.
  taken_factor_.fill(a.linearScaling);
  taken_offset_.fill(a.linearOffset);
  map_editor_->on_config_changed(&a.scalingMap);
  // Passes the channel along because channelConfig() is still null during a fill.
  regen_plot(a);
  emit display_changed();
}

void AnalogChannelEditor::regen_plot(const AnalogChannel& channel) {
  plot_ = analog_plot_points(channel.scalingMode, cfgread::to_real_or_zero(channel.linearScaling), cfgread::to_real_or_zero(channel.linearOffset),
                             channel.scalingMap);
  emit plot_changed();
}

QVariantList AnalogChannelEditor::plot_points() const {
  QVariantList out;
  for (const QPointF& p : plot_) out << QVariant(p);
  return out;
}

double AnalogChannelEditor::plot_ymin() const {
  double v = 0.0;
  // Starts from the first point instead of 0, so a curve between 3 and 8 has the minimum 3.
  // Without points the result is 0.
  for (std::size_t i = 0; i < plot_.size(); ++i) v = i == 0 ? plot_[i].y() : std::min(v, plot_[i].y());
  return v;
}

double AnalogChannelEditor::plot_ymax() const {
  double v = 0.0;
  for (std::size_t i = 0; i < plot_.size(); ++i) v = i == 0 ? plot_[i].y() : std::max(v, plot_[i].y());
  // A flat curve still needs a range to be drawn in.
  return v > plot_ymin() ? v : plot_ymin() + 1.0;
}

void AnalogChannelEditor::select_mode(int scaling_mode) {
  // The range check relies on the mode constants being consecutive, from raw up to map.
  if (!analog() || scaling_mode < ANALOG_SCALING_MODE_RAW || scaling_mode > ANALOG_SCALING_MODE_MAP) return;
  analog()->scalingMode = scaling_mode;
  scaling_mode_ = scaling_mode;
  channel_modified();
  emit display_changed();
  regen_plot(*analog());
}

void AnalogChannelEditor::set_smoothing_position(int position) {
  position = std::clamp(position, smoothing::MIN_SMOOTHING_RANGE, smoothing::MAX_SMOOTHING_RANGE);
  if (position == smoothing_position_ && !analog()) return;
  smoothing_position_ = position;
  emit display_changed();
  // Without a channel the position and its label still follow the control, but there is no alpha
  // to write.
  if (!analog()) return;
  analog()->alpha = smoothing::alpha_from_position(position);
  channel_modified();
}

// The shared path of the factor and offset fields: `value` names the member of the channel to
// write, and `taken` remembers what that same member held before the edit.
void AnalogChannelEditor::set_formula_text(QString& field, Json AnalogChannel::*value, TakenNumber<Json>& taken,
                                           const QString& text) {
  field = text;
  if (!analog()) return;
  taken.begin_change(analog()->*value);
  const fields::NumberReading read = fields::read_number(text, true);
  if (read.value) taken.stored();
  // A text that is no number keeps the value taken before this edit, never what it read on the way.
  if (!read.value && !taken.put_back()) return;
  const Json v = read.value ? Json(*read.value) : taken.taken();
  // Restoring what the channel already holds changes nothing, so it is not marked stale and the
  // plot stays.
  if (!read.value && analog()->*value == v) return;
  analog()->*value = v;
  channel_modified();
  regen_plot(*analog());
}

void AnalogChannelEditor::set_factor_text(const QString& text) {
  set_formula_text(factor_text_, &AnalogChannel::linearScaling, taken_factor_, text);
}

void AnalogChannelEditor::set_offset_text(const QString& text) {
  set_formula_text(offset_text_, &AnalogChannel::linearOffset, taken_offset_, text);
}

void AnalogChannelEditor::on_map_updated() {
  if (!analog()) return;
  channel_modified();
  regen_plot(*analog());
}

void AnalogChannelEditor::import_preset(const Json& preset) {
  AnalogChannel* channel = analog();
  if (!channel) return;
  // Read into a scratch record first: a preset that does not read leaves the channel as it was.
  AnalogChannel scratch = *channel;
  try {
    scratch.fromJson(preset);
  } catch (const std::exception& e) {
    vlog::error("Failed to import analog preset {}", e.what());
    if (ui_) ui_->ok_popup("Error", "There was an error loading the preset:\n\n" + QString::fromStdString(e.what()));
    // Passed on after the message, so the caller learns that the import failed;
    // import_system_preset lets it through as well.
    throw;
  }
  *channel = scratch;
  // The refill marks nothing stale, so channel_modified has to follow. It cannot come earlier in
  // the fill, because the editor has its channel again only once on_config_updated returns.
  on_config_updated(*channel, max_sample_rate());
  channel_modified();
}

void AnalogChannelEditor::import_system_preset(long long id) {
  if (!preset_manager()) return;
  const auto preset = preset_manager()->get_preset_by_id(id);
  // An id without a preset is ignored silently, and so is a call without a preset manager.
  if (!preset) return;
  import_preset(preset->mapping);
}

Json AnalogChannelEditor::preset_data() const { return analog() ? analog()->toJson() : Json::object(); }

// ------------------------------------------------------------------------------------------ the tab

AnalogChannelsView::AnalogChannelsView(ConfigViewKeywords keywords, QObject* parent)
    : BaseMultiChannelConfigView(std::move(keywords), parent) {
  // The space separates the word from the number: "Analog 1".
  set_channel_title("Analog ");
  set_accordion_item_height(350);
}

QString AnalogChannelsView::view_qml() const {
  return QStringLiteral("views/configuration/channels/AnalogChannelsView.qml");
}

// Above 500 dp the expanded editor gets 350 dp; at 500 or less it gets twice that height.
void AnalogChannelsView::set_view_width(double dp) { set_accordion_item_height(dp > 500 ? 350 : 700); }

std::unique_ptr<BaseChannelView> AnalogChannelsView::create_channel_view(int index) {
  return std::make_unique<AnalogChannelEditor>("analog" + QString::number(index), channels(), preset_manager(), ui());
}

}  // namespace velquist
