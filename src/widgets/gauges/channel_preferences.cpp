/*
 * Holds the working copy of one channel's overrides while they are edited, and the shared popup
 * that shows them beside the channel's alert rules. An opening loads the editor through
 * initialize; from then on an edit updates both the member QML reads and the matching key of
 * config_, which the save callback stores. Changes of range or precision are also signalled on to
 * the alerts tab. The popup is built once and cached, so it is reset on the frame clock after a
 * dismissal, unless it is opened again first.
 */
#include "widgets/gauges/channel_preferences.h"

#include "theme/metrics.h"
#include "uix/widget_cache.h"
#include "util/log.h"
#include "widgets/channels/channels_view.h"
#include "uix/dialog/alert_view.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace velquist {

// ---- ChannelOverrideEditor ----

double ChannelOverrideEditor::compute_step(double minimum, double maximum, int precision) {
  // The channel screen's editors step the same way.
  return channel_editor_step(minimum, maximum, precision);
}

namespace {
double number_or(const Json& v, double fallback) { return v.is_number() ? v.get<double>() : fallback; }
}  // namespace

// Only missing keys are filled: a stored min_value of 20 survives an argument of 0, and a key of
// the wrong type stays in config_ while show_values displays a fallback for it. A map that isn't
// an object counts as empty. Loading emits filled but not override_values_updated, so the caller
// must give the alerts tab its range.
void ChannelOverrideEditor::initialize(double minimum, double maximum, int precision, Json map) {
  config_ = map.is_object() ? std::move(map) : Json::object();
  if (!config_.contains("min_value")) config_["min_value"] = minimum;
  if (!config_.contains("max_value")) config_["max_value"] = maximum;
  if (!config_.contains("precision")) config_["precision"] = precision;
  if (!config_.contains("autoselect_color")) config_["autoselect_color"] = true;
  if (!config_.contains("base_color")) config_["base_color"] = Json::array({1, 1, 1, 1});
  initialized_ = true;
  show_values();
}

void ChannelOverrideEditor::set_min(double v) {
  if (v == min_) return;
  min_ = v;
  emit min_valueChanged();
}

void ChannelOverrideEditor::set_max(double v) {
  if (v == max_) return;
  max_ = v;
  emit max_valueChanged();
}

void ChannelOverrideEditor::set_precision(int v) {
  if (v == precision_) return;
  precision_ = v;
  emit precisionChanged();
}

void ChannelOverrideEditor::update_step() {
  const double step = compute_step(min_, max_, precision_);
  if (step == step_) return;
  step_ = step;
  emit step_valueChanged();
}

void ChannelOverrideEditor::show_values() {
  set_min(number_or(config_["min_value"], -1000));
  set_max(number_or(config_["max_value"], 1000));
  // Clamped for display only: a stored precision of 9 shows as 6, while config_ keeps 9 until the
  // precision is edited.
  set_precision(std::clamp(static_cast<int>(number_or(config_["precision"], 1)), 0, 6));
  const Json& auto_color = config_["autoselect_color"];
  // Null counts as on; a value that is neither null nor a boolean counts as off.
  autoselect_ = auto_color.is_null() || (auto_color.is_boolean() && auto_color.get<bool>());
  base_color_ = {1, 1, 1, 1};
  const Json& c = config_["base_color"];
  if (c.is_array() && c.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) base_color_[i] = number_or(c[i], 1);
  }
  update_step();
  emit filled();
  emit colorChanged();
}

void ChannelOverrideEditor::edit_min_value(double v) {
  if (!initialized_) return;
  // A minimum at or above the maximum pulls the maximum along: 150 typed into a range of 0 to 100
  // gives 150 to 150. The maximum moves first, so listeners don't see the new minimum above the
  // old maximum.
  if (v >= max_) {
    config_["max_value"] = v;
    set_max(v);
  }
  config_["min_value"] = v;
  set_min(v);
  emit override_values_updated();
}

void ChannelOverrideEditor::edit_max_value(double v) {
  if (!initialized_) return;
  if (v <= min_) {
    config_["min_value"] = v;
    set_min(v);
  }
  config_["max_value"] = v;
  set_max(v);
  emit override_values_updated();
}

void ChannelOverrideEditor::edit_precision(int v) {
  if (!initialized_) return;
  config_["precision"] = std::clamp(v, 0, 6);
  set_precision(std::clamp(v, 0, 6));
  update_step();
  emit override_values_updated();
}

void ChannelOverrideEditor::edit_autoselect_color(bool on) {
  if (!initialized_) return;
  autoselect_ = on;
  config_["autoselect_color"] = on;
  emit colorChanged();
}

void ChannelOverrideEditor::edit_base_color(const QVariantList& rgba) {
  if (!initialized_ || rgba.size() != 4) return;
  Json c = Json::array();
  for (int i = 0; i < 4; ++i) {
    base_color_[i] = rgba[i].toDouble();
    c.push_back(base_color_[i]);
  }
  config_["base_color"] = std::move(c);
  emit colorChanged();
}

void ChannelOverrideEditor::restore_defaults() {
  if (use_defaults_callback) use_defaults_callback();
}

void ChannelOverrideEditor::set_enable_color(bool v) {
  if (v == enable_color_) return;
  enable_color_ = v;
  emit sectionsChanged();
}

void ChannelOverrideEditor::set_enable_precision(bool v) {
  if (v == enable_precision_) return;
  enable_precision_ = v;
  emit sectionsChanged();
}

void ChannelOverrideEditor::set_window_width_dp(double width) {
  const QString o = width <= VERTICAL_MAX_WIDTH_DP ? QStringLiteral("vertical") : QStringLiteral("horizontal");
  if (o == orientation_) return;
  orientation_ = o;
  emit orientationChanged();
}

QVariantList ChannelOverrideEditor::qml_base_color() const {
  return {base_color_[0], base_color_[1], base_color_[2], base_color_[3]};
}

// ---- CustomizeChannelDialog ----

CustomizeChannelDialog::CustomizeChannelDialog(QObject* parent)
    : QObject(parent), override_tab_(new ChannelOverrideEditor(this)), alerts_tab_(new AlertRulesViewModel(this)) {
  connect(override_tab_, &ChannelOverrideEditor::override_values_updated, this,
          [this] {
            alerts_tab_->override_values_updated(override_tab_->min_value(), override_tab_->max_value(),
                                                 override_tab_->precision());
          });
}

CustomizeChannelDialog::~CustomizeChannelDialog() {
  if (reset_event_) reset_event_->cancel();
  // The drawn dialog is under C++ ownership, so the QML engine won't collect it and it is deleted
  // here. If it has already gone, the QPointer is null and the delete does nothing.
  delete dialog_;
}

CustomizeChannelDialog* CustomizeChannelDialog::cached() {
  return qobject_cast<CustomizeChannelDialog*>(WidgetCache::get(WidgetCache::POPUPS, CACHE_KEY));
}

void CustomizeChannelDialog::set_current_tab(int index) {
  if (index == current_tab_) return;
  current_tab_ = index;
  emit current_tabChanged();
}

void CustomizeChannelDialog::open() {
  // A reset still pending from a dismissal less than 0.5 s ago would hit the alert rules just
  // loaded and switch back to the first tab.
  if (reset_event_) reset_event_->cancel();
  open_ = true;
  emit is_openChanged();
  if (dialog_) QMetaObject::invokeMethod(dialog_, "open");
}

void CustomizeChannelDialog::do_save_callback() { popup_save_callback(); }

void CustomizeChannelDialog::dismiss() {
  if (!open_) return;
  // Cleared before the drawn dialog is told, so a dismiss that comes back from it returns at once.
  open_ = false;
  emit is_openChanged();
  if (dialog_) QMetaObject::invokeMethod(dialog_, "dismiss");
  if (reset_event_) reset_event_->cancel();
  QPointer<CustomizeChannelDialog> self(this);
  reset_event_ = frame_clock().schedule_once([self](double) { if (self) self->reset(); }, RESET_DELAY);
}

void CustomizeChannelDialog::reset() {
  alerts_tab_->reset();
  set_current_tab(0);
}

void build_alerts_editor_popup(QQmlEngine* engine) {
  // Later calls return here whatever engine they pass, so a holder first built without an engine
  // doesn't get a drawing afterwards.
  if (CustomizeChannelDialog::cached()) return;
  auto* holder = new CustomizeChannelDialog();
  if (engine) {
    QQuickItem* host = AlertView::of(*engine)->host();
    if (host) holder->override_tab()->set_window_width_dp(host->width() / dp(1));
    // The size follows from the orientation at build time: a host 400 dp wide gives vertical and
    // 650 by 800 dp, one 900 dp wide gives 650 by 500. Without a host the editor's default,
    // horizontal, holds.
    const bool horizontal = holder->override_tab()->orientation() == QStringLiteral("horizontal");
    QQmlComponent c(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/CustomizeChannelDialog.qml")));
    QObject* dialog = c.createWithInitialProperties(
        {{QStringLiteral("holder"), QVariant::fromValue(holder)},
         {QStringLiteral("size"), QVariantList{dp(650), dp(horizontal ? 500 : 800)}}});
    if (!dialog) {
      vlog::error("CustomizeChannelDialog: cannot build: {}", c.errorString().toStdString());
    } else {
      QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
      if (host) dialog->setProperty("parent", QVariant::fromValue(host));
      holder->dialog_ = dialog;
    }
  }
  // Cached even when the QML could not be built, so the build isn't tried again and open works
  // without a drawing.
  WidgetCache::append(WidgetCache::POPUPS, CustomizeChannelDialog::CACHE_KEY, holder);
  // The first reset, as after every dismissal.
  QPointer<CustomizeChannelDialog> self(holder);
  // When customize_channel builds the dialog, it opens it in the same call, and open cancels this
  // event before it can run.
  holder->reset_event_ = frame_clock().schedule_once([self](double) { if (self) self->reset(); },
                                                     CustomizeChannelDialog::RESET_DELAY);
}

}  // namespace velquist
