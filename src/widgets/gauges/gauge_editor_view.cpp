/*
 * Turns one gauge configuration into a row of tabs and keeps them in step with the chosen gauge
 * type. Assigning a configuration shows the base tabs at once and, for a known type, schedules
 * that type's tabs for the next frame. set_screen_builders reconciles the current tabs with a
 * builder list, giving each new tab the part of the configuration stored under its title. A tab
 * creates its view when first shown, and the view's events travel through the tab's callbacks back
 * to the editor, which moves on, supplies channels or rebuilds the list.
 */
#include "widgets/gauges/gauge_editor_view.h"

#include "util/frame_clock.h"
#include "util/log.h"
#include "util/whole_number.h"
#include "widgets/gauges/base_gauge.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>

namespace velquist {

// ---- BaseGaugeCustomizationView ----

BaseGaugeCustomizationView::BaseGaugeCustomizationView(QQuickItem* parent) : QQuickItem(parent) {}

// There is no equality check, so assigning the same node again still runs the hook. The hook comes
// last and sees the new configuration.
void BaseGaugeCustomizationView::set_gauge_config(JsonNode config) {
  gauge_config_ = std::move(config);
  emit gauge_configChanged();
  on_gauge_config();
}

void BaseGaugeCustomizationView::set_override_color(bool v) {
  if (v == override_color_) return;
  override_color_ = v;
  emit override_colorChanged();
}

void BaseGaugeCustomizationView::set_allow_deselect(bool v) {
  if (v == allow_deselect_) return;
  allow_deselect_ = v;
  emit allow_deselectChanged();
}

void BaseGaugeCustomizationView::set_view_name(const QString& v) {
  if (v == view_name_) return;
  view_name_ = v;
  emit view_nameChanged();
}

// ---- TabScreenContainer ----

TabScreenContainer::TabScreenContainer(BuilderPtr builder, JsonNode gauge_config, QObject* parent)
    : QObject(parent), builder_(std::move(builder)), gauge_config_(std::move(gauge_config)) {}

TabScreenContainer::~TabScreenContainer() { delete view_; }

BaseGaugeCustomizationView* TabScreenContainer::tab_view() const {
  return qobject_cast<BaseGaugeCustomizationView*>(view_);
}

void TabScreenContainer::show(QQmlEngine* engine) {
  // A failed or empty build leaves view_ null, so a later show tries again, for instance once an
  // engine exists.
  if (view_ || !builder_->build) return;
  std::unique_ptr<QQuickItem> made;
  try {
    // A builder may throw, as the type picker's does on QML errors. Catching it here leaves just
    // this tab without a view.
    made = builder_->build(engine);
  } catch (const std::exception& e) {
    vlog::error("GaugeEditorView: cannot build the tab {}: {}", builder_->title, e.what());
  }
  if (!made) return;
  // Ownership passes to the raw pointer, which the destructor deletes.
  view_ = made.release();
  if (auto* v = tab_view()) {
    // settings and catalogue first: views react to the assignment of their configuration.
    v->set_settings(settings);
    v->set_track_manager(track_manager);
    v->set_gauge_config(gauge_config_);
    v->set_selected_gauge(selected_gauge);
    // These lambdas look up the tab's callbacks when an event fires, so replacing a callback on
    // the tab also takes effect for a view that is already built.
    v->on_config_updated = [this] { on_config_updated(); };
    v->on_request_available_channels = [this](AvailableChannelsCallback cb) { on_request_available_channels(cb); };
    v->on_extended_screen_builders = [this](const BuilderList& b) { on_extended_screen_builders(b); };
    v->set_get_channel_meta_fn(get_channel_meta_fn);
  }
  emit viewChanged();
}

// ---- GaugeEditorView ----

GaugeEditorView::GaugeEditorView(QQuickItem* parent) : QQuickItem(parent) {}

GaugeEditorView::~GaugeEditorView() {
  // Cut first, so that a rebuild still queued for the next frame cannot run on a destroyed editor.
  // Tabs dropped earlier have left screens_ and are not deleted twice here.
  lifeline_.cut();
  for (auto* s : screens_) delete s;
}

BuilderPtr GaugeEditorView::gauge_selection_builder() {
  CustomizationBuilder b;
  b.title = GAUGE_TYPE_TAB;
  b.view = "GaugeSelectionView";
  b.build = [](QQmlEngine* engine) -> std::unique_ptr<QQuickItem> {
    if (!engine) return nullptr;
    QQmlComponent c(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeSelectionView.qml")));
    auto* item = qobject_cast<QQuickItem*>(c.create());
    if (!item) throw std::runtime_error(c.errorString().toStdString());
    // Without this the QML engine could garbage-collect an item that the tab still holds.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return std::unique_ptr<QQuickItem>(item);
  };
  return std::make_shared<const CustomizationBuilder>(std::move(b));
}

const BuilderList& GaugeEditorView::base_screen_builders() const { return base_list_; }

void GaugeEditorView::set_static_gauge(bool s) {
  if (s == static_gauge_) return;
  static_gauge_ = s;
  emit static_gaugeChanged();
}

QQmlEngine* GaugeEditorView::engine() const { return qmlEngine(this); }

void GaugeEditorView::set_gauge_config(JsonNode config) {
  gauge_config_ = std::move(config);
  if (!gauge_config_.exists() || !gauge_config_->is_object()) *gauge_config_ = Json::object();
  // One base list per editor, so its pair stays the same tab through every rebuild.
  base_list_.clear();
  // The new builder is a different pointer from the previous one, so the old picker tab no longer
  // counts as base and is rebuilt on the new configuration.
  if (!static_gauge_) base_list_.push_back(gauge_selection_builder());
  set_screen_builders(base_list_);

  // Read only after the base tabs are set up: that step can write a sub-map into the
  // configuration, and this reference points into it.
  const Json& type = json::get_or_null(json::get_or_null(*gauge_config_, GAUGE_TYPE_TAB), "gauge");
  if (!type.is_string() || type.get<std::string>().empty()) return;
  BuilderList extended = base_list_;
  try {
    for (auto& b : gauge_factory_get_config_screen_builders(type.get<std::string>())) {
      extended.push_back(std::make_shared<const CustomizationBuilder>(std::move(b)));
    }
  } catch (const GaugeTypeError&) {
    // A type this version does not know opens as "no type"; the configuration stays as stored.
    vlog::warning("GaugeEditorView: unknown gauge type {}", type.get<std::string>());
    return;
  }
  // The list is captured by copy because the local is gone when the frame arrives.
  frame_clock().next_frame(lifeline_.guard([this, extended](double) { set_screen_builders(extended); }));
}

void GaugeEditorView::set_screen_builders(BuilderList builders) {
  screen_builders_ = std::move(builders);
  // Builders are compared by pointer, not by title, so two with equal titles are different tabs.
  auto is_base = [this](const BuilderPtr& b) { return std::find(base_list_.begin(), base_list_.end(), b) != base_list_.end(); };
  // Type tabs are never reused: the registry hands out new builders at every lookup.
  std::vector<TabScreenContainer*> kept;
  for (auto* s : screens_) {
    if (is_base(s->builder())) {
      kept.push_back(s);
    } else {
      // Deletion waits for the event loop, and the emptied callbacks keep late events from a
      // discarded tab away from the editor.
      s->deleteLater();
      s->on_config_updated = [] {};
      s->on_request_available_channels = [](AvailableChannelsCallback) {};
      s->on_extended_screen_builders = [](const BuilderList&) {};
    }
  }
  screens_ = kept;
  for (const auto& b : screen_builders_) {
    // A kept tab retains its built view, and a builder listed twice yields one tab.
    const bool present = std::any_of(screens_.begin(), screens_.end(), [&](auto* s) { return s->builder() == b; });
    if (present) continue;
    JsonNode sub = gauge_config_.child(b->title);
    // A missing or non-object entry becomes an empty object, so the tab starts with a map to edit.
    if (!sub.exists() || !sub->is_object()) *sub = Json::object();
    auto* tab = new TabScreenContainer(b, sub);
    // These are copied once. Setting them on the editor later does not reach existing tabs,
    // whereas the channel meta is asked for afresh at each call.
    tab->settings = settings_;
    tab->track_manager = track_manager_;
    tab->selected_gauge = selected_gauge_;
    tab->get_channel_meta_fn = [this] { return get_channel_meta(); };
    wire(tab);
    screens_.push_back(tab);
  }
  // With two tabs left, index 3 becomes 1; with none it becomes 0.
  if (current_index_ >= static_cast<int>(screens_.size())) current_index_ = std::max(0, int(screens_.size()) - 1);
  emit tabsChanged();
  emit current_indexChanged();
  if (!screens_.empty()) {
    screens_.front()->show(engine());
    // The first tab is built even when another is current. The index is in range here because of
    // the clamp above.
    if (current_index_ != 0) screens_[current_index_]->show(engine());
  }
}

void GaugeEditorView::wire(TabScreenContainer* tab) {
  tab->on_config_updated = [this] { move_to_next_tab(); };
  tab->on_request_available_channels = [this](AvailableChannelsCallback cb) { cb(available_channels_); };
  tab->on_extended_screen_builders = [this](const BuilderList& builders) {
    // set_screen_builders takes the whole list, so the base tabs are put in front of the builders
    // received.
    BuilderList list = base_list_;
    list.insert(list.end(), builders.begin(), builders.end());
    set_screen_builders(std::move(list));
  };
}

QStringList GaugeEditorView::tab_titles() const {
  QStringList out;
  for (auto* s : screens_) out << s->title();
  return out;
}

QList<QObject*> GaugeEditorView::qml_tabs() const {
  QList<QObject*> out;
  for (auto* s : screens_) out << s;
  return out;
}

void GaugeEditorView::set_current_index(int index) {
  if (index < 0 || index >= static_cast<int>(screens_.size())) return;
  if (index != current_index_) {
    current_index_ = index;
    emit current_indexChanged();
  }
  // Runs for an unchanged index too, which gives a tab without a view another chance to build it.
  screens_[index]->show(engine());
}

TabScreenContainer* GaugeEditorView::current_screen() const {
  if (current_index_ < 0 || current_index_ >= static_cast<int>(screens_.size())) return nullptr;
  return screens_[current_index_];
}

void GaugeEditorView::move_to_next_tab() {
  // On the last tab a completed step changes nothing.
  if (current_index_ + 1 < static_cast<int>(screens_.size())) set_current_index(current_index_ + 1);
}

std::optional<ChannelMeta> GaugeEditorView::get_channel_meta() const {
  if (available_channels_.empty() || !gauge_config_.exists()) return std::nullopt;
  const Json& tab = json::get_or_null(*gauge_config_, "Channel");
  const Json& channel = json::get_or_null(tab, "channel");
  if (!channel.is_string()) return std::nullopt;
  const std::string name = channel.get<std::string>();
  // Holds a copy, so the overrides below never alter the available channels.
  std::optional<ChannelMeta> found;
  for (const auto& m : available_channels_) {
    if (m.name == name) found = m;  // the last match
  }
  if (!found) return std::nullopt;
  // Overrides are stored per channel name, so those kept for another channel are not applied.
  const Json& overrides = json::get_or_null(json::get_or_null(tab, "overrides"), name);
  if (overrides.is_object() && !overrides.empty()) {
    // Each override stands alone: a channel of 0 to 200 with only max_value 150 becomes 0 to 150.
    // A bound that is not a number leaves the channel's own in place.
    if (const Json& v = json::get_or_null(overrides, "min_value"); v.is_number()) found->min = v;
    if (const Json& v = json::get_or_null(overrides, "max_value"); v.is_number()) found->max = v;
    if (const std::optional<int> p = json::as_whole_toward_zero<int>(json::get_or_null(overrides, "precision"))) found->precision = *p;
  }
  return found;
}

}  // namespace velquist
