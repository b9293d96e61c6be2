/*
 * Lists the available channels as rows to mark, writes the marked ones into the gauge's
 * configuration under "channel", and connects the shared customisation dialog to the channel of
 * one row. Rows need two inputs that arrive independently, the configuration and the channel list;
 * whichever comes later fills them. A press goes from channel_selected to the subclass's press,
 * which changes the configuration, has the rows marked anew and then reports the update. The base
 * class keeps the rows and learns from the subclass's is_selected which of them are marked.
 */
#include "widgets/gauges/channel_selection_view.h"

#include "settings/system_settings.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "widgets/gauges/channel_preferences.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

namespace velquist {

// ---- BaseChannelGaugeCustomizationView ----

BaseChannelGaugeCustomizationView::BaseChannelGaugeCustomizationView(QQuickItem* parent)
    : BaseGaugeCustomizationView(parent) {
  // The editor wires the events after construction: ask for the channels on the next frame.
  frame_clock().next_frame(lifeline_.guard([this](double) {
    // Both the frame callback and the reply capture this, so each goes through the lifeline that
    // the destructor cuts.
    on_request_available_channels(lifeline_.guard([this](const ChannelMetaList& c) { set_available_channels(c); }));
  }));
}

BaseChannelGaugeCustomizationView::~BaseChannelGaugeCustomizationView() { lifeline_.cut(); }

void BaseChannelGaugeCustomizationView::set_available_channels(ChannelMetaList channels) {
  available_channels_ = std::move(channels);
  fill();
}

std::optional<ChannelMeta> BaseChannelGaugeCustomizationView::_get_channel_metadata(const std::string& name) const {
  if (!available_channels_) return std::nullopt;
  for (const auto& m : *available_channels_) {
    if (m.name == name) return m;
  }
  return std::nullopt;
}

// Does nothing until the channel list has arrived. A name is shown once, in byte order, so "Zeta"
// comes before "alpha". A configured channel that isn't available gets no row, but stays in the
// configuration.
void BaseChannelGaugeCustomizationView::fill() {
  if (!available_channels_) return;
  std::vector<std::string> names;
  for (const auto& m : *available_channels_) {
    if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
  }
  std::sort(names.begin(), names.end());
  rows_.clear();
  int first_marked = -1;
  for (const auto& n : names) {
    const bool selected = is_selected(n);
    if (selected && first_marked < 0) first_marked = static_cast<int>(rows_.size());
    rows_.push_back({static_cast<int>(rows_.size()), n, selected});
  }
  emit rowsChanged();
  emit selectionChanged();
  // The marked row near the top; the first row leaves the list at the top.
  const double y = first_marked > 0 ? 1.0 - double(first_marked) / double(rows_.size()) : 1.0;
  // With the first mark at index 3 of 12 rows, y is 1 - 3/12 = 0.75.
  if (y != scroll_y_) {
    scroll_y_ = y;
    emit scroll_yChanged();
  }
}

void BaseChannelGaugeCustomizationView::redraw() {
  for (auto& r : rows_) r.selected = is_selected(r.channel);
  emit selectionChanged();
}

QStringList BaseChannelGaugeCustomizationView::selected_channels() const {
  QStringList out;
  for (const auto& r : rows_) {
    if (r.selected) out << QString::fromStdString(r.channel);
  }
  return out;
}

QVariantList BaseChannelGaugeCustomizationView::rows() const {
  QVariantList out;
  for (const auto& r : rows_) {
    const QString name = QString::fromStdString(r.channel);
    out << QVariantMap{{QStringLiteral("index"), r.index},
                       {QStringLiteral("text"), name},
                       {QStringLiteral("channel"), name},
                       {QStringLiteral("selected"), r.selected}};
  }
  return out;
}

// The checks stand here because press indexes rows_ and dereferences the configuration without
// checks of its own.
void BaseChannelGaugeCustomizationView::channel_selected(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size()) || !gauge_config()) return;
  press(index);
}

void BaseChannelGaugeCustomizationView::channel_customize(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  customize_channel(rows_[index].channel);
}

void BaseChannelGaugeCustomizationView::customize_channel(const std::string& channel) {
  if (!gauge_config()) return;
  Json& tab = *gauge_config();
  if (!tab.contains("overrides") || !tab["overrides"].is_object()) tab["overrides"] = Json::object();
  if (!tab["overrides"].contains(channel) || !tab["overrides"][channel].is_object()) {
    tab["overrides"][channel] = Json::object();
  }
  // A copy: edits stay in the dialog's editor and reach the configuration only through the save
  // callback below.
  const Json stored = tab["overrides"][channel];

  build_alerts_editor_popup(qmlEngine(this));
  CustomizeChannelDialog* dialog = CustomizeChannelDialog::cached();
  if (!dialog) return;

  double start_min = DEFAULT_MIN, start_max = DEFAULT_MAX;
  int start_precision = DEFAULT_PRECISION;
  if (auto meta = _get_channel_metadata(channel)) {
    start_min = meta->min_value();
    start_max = meta->max_value();
    start_precision = meta->precision;
  }

  ChannelOverrideEditor* overrides = dialog->override_tab();
  AlertRulesViewModel* alerts = dialog->alerts_tab();
  VelquistUserPrefs* prefs = settings() ? &settings()->userPrefs() : nullptr;
  // The rules are edited on a copy: SAVE stores the whole collection, CANCEL drops it, and the alert
  // thread never sees a half-edited rule.
  auto load_rules = [prefs, channel] {
    if (!prefs) return std::make_shared<AlertRuleCollection>(channel);
    return prefs->get_alertrules(channel)->copy();
  };
  auto store_rules = [prefs, channel, alerts] {
    if (prefs && alerts->alertrule_collection()) prefs->set_alertrules(channel, alerts->alertrule_collection());
  };

  QPointer<BaseChannelGaugeCustomizationView> self(this);
  // Replaced each time a channel is customised, so SAVE acts for the latest view and channel. The
  // dialog can outlive the view, hence the QPointer: if the view has gone, the overrides are
  // dropped but the alert rules are still stored.
  dialog->popup_save_callback = [self, dialog, overrides, channel, store_rules] {
    if (self && self->gauge_config()) (*self->gauge_config())["overrides"][channel] = overrides->config();
    store_rules();
    if (self) self->on_config_updated();
    dialog->dismiss();
  };
  overrides->initialize(start_min, start_max, start_precision, stored);
  overrides->set_enable_color(override_color());
  // Acts at once, without waiting for SAVE: the override entry is erased from the configuration
  // and the rules are stored as they stand in the tab, so a later CANCEL doesn't bring the entry
  // back.
  overrides->use_defaults_callback = [self, overrides, alerts, channel, start_min, start_max, start_precision,
                                      store_rules, load_rules] {
    if (self && self->gauge_config()) {
      Json& ov = (*self->gauge_config())["overrides"];
      if (ov.is_object()) ov.erase(channel);
    }
    overrides->initialize(start_min, start_max, start_precision, Json::object());
    store_rules();
    // The collection the tab was editing has just been handed to the preferences, so the tab goes
    // on with a fresh copy.
    alerts->set_alertrule_collection(load_rules());
    if (self) self->on_config_updated();
  };

  // The alerts tab gets its starting range here, since initialize doesn't signal it. With a stored
  // min_value of 20 and metadata of 0 to 100, it starts at 20 to 100.
  auto stored_number = [&stored](const char* key, double fallback) {
    const Json& v = json::get_or_null(stored, key);
    return v.is_number() ? v.get<double>() : fallback;
  };
  alerts->set_alertrule_collection(load_rules());
  alerts->set_channel(QString::fromStdString(channel));
  alerts->set_min_value(stored_number("min_value", start_min));
  alerts->set_max_value(stored_number("max_value", start_max));
  alerts->set_precision(static_cast<int>(stored_number("precision", start_precision)));
  dialog->open();
}

// ---- SingleChannelSelectionView ----

std::optional<std::string> SingleChannelSelectionView::current_channel() const {
  if (!gauge_config().exists()) return std::nullopt;
  const Json& v = json::get_or_null(*gauge_config(), "channel");
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

void SingleChannelSelectionView::on_gauge_config() {
  if (!gauge_config()) return;
  Json& tab = *gauge_config();
  if (!tab.is_object()) tab = Json::object();
  // A list left by a multi-channel type: its first name.
  if (tab.contains("channel") && tab["channel"].is_array()) {
    // ["RPM", "Speed"] becomes "RPM"; an empty list, or one whose first entry isn't a string,
    // becomes null, which current_channel reads as no channel.
    const Json list = tab["channel"];
    tab["channel"] = list.empty() || !list[0].is_string() ? Json() : list[0];
  }
  fill();
}

bool SingleChannelSelectionView::is_selected(const std::string& channel) const {
  // With no channel set the optional is empty and equals no name, so no row is marked.
  return current_channel() == channel;
}

// A new name overwrites the old one, and redraw clears the mark of the row chosen before. Pressing
// the marked row stores null if deselecting is allowed; otherwise nothing is changed or reported.
void SingleChannelSelectionView::press(int index) {
  Row& row = rows_[index];
  Json& tab = *gauge_config();
  if (!row.selected) {
    tab["channel"] = row.channel;
  } else if (allow_deselect()) {
    tab["channel"] = Json();
  } else {
    return;
  }
  redraw();
  on_config_updated();
}

// ---- MultiChannelSelectionView ----

void MultiChannelSelectionView::on_gauge_config() {
  // A plain string, as a single-channel picker stores it, is taken as a list of one; non-strings
  // and repeats in a list are skipped. The configuration itself isn't rewritten until a press.
  current_channels_.clear();
  if (gauge_config()) {
    const Json& v = json::get_or_null(*gauge_config(), "channel");
    if (v.is_string()) {
      current_channels_.push_back(v.get<std::string>());
    } else if (v.is_array()) {
      for (const auto& c : v) {
        if (c.is_string() &&
            std::find(current_channels_.begin(), current_channels_.end(), c.get<std::string>()) == current_channels_.end()) {
          current_channels_.push_back(c.get<std::string>());
        }
      }
    }
  }
  fill();
}

bool MultiChannelSelectionView::is_selected(const std::string& channel) const {
  return std::find(current_channels_.begin(), current_channels_.end(), channel) != current_channels_.end();
}

void MultiChannelSelectionView::press(int index) {
  const std::string& name = rows_[index].channel;
  auto it = std::find(current_channels_.begin(), current_channels_.end(), name);
  if (it == current_channels_.end()) {
    current_channels_.push_back(name);
  } else {
    current_channels_.erase(it);
  }
  // Sorted so the stored order doesn't depend on the order of presses: pressing "RPM" with "Boost"
  // and "Speed" marked stores Boost, RPM, Speed. Unmarking the last channel stores an empty list,
  // not null.
  std::sort(current_channels_.begin(), current_channels_.end());
  (*gauge_config())["channel"] = current_channels_;
  redraw();
  on_config_updated();
}

}  // namespace velquist
