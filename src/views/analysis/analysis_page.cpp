/*
 * Builds a page of gauge cells once its data source is open, then relays laps, samples and cursor
 * moves between the host, the playback and those cells. The channel registry is the shared state:
 * a cell enters it when it reports its gauge's channels, the fan-outs walk the registry, and
 * removal takes the cell out again. A cursor move starts in one gauge, goes to the playback
 * callback and from there to the other cells. Gauge changes end in one delayed save, which is
 * dropped while the page loads and held back while it is built ahead. wire_cell must run before a
 * cell is used, because it installs the callbacks this traffic runs on.
 */
#include "views/analysis/analysis_page.h"

#include "settings/system_settings.h"
#include "theme/metrics.h"
#include "uix/util/aspect_ratio.h"
#include "util/log.h"
#include "uix/dialog/alert_view.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace velquist {

// ---- AnalysisPage ----

AnalysisPage::AnalysisPage(QQuickItem* parent) : QQuickItem(parent) {}

// The open poll captures this through lifeline_.guard, so the lifeline is cut while the members
// still exist.
AnalysisPage::~AnalysisPage() { lifeline_.cut(); }

void AnalysisPage::set_locked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  emit lockedChanged();
}

void AnalysisPage::set_dash_name(const std::string& name) {
  if (name == dash_name_) return;
  dash_name_ = name;
  emit dash_nameChanged();
}

// There is no equality check here, unlike in the other setters: setting the same ratio again still
// signals and refits the page.
void AnalysisPage::set_dash_aspect_ratio(const std::string& ratio) {
  aspect_ratio_ = ratio;
  emit dash_aspect_ratioChanged();
  fit_to_parent();
}

void AnalysisPage::prepare() {
  // Either flag blocks a second start, so prepare followed by on_enter while the source is still
  // closed leaves a single poll chain running.
  if (!is_initialized_ && !initializing_) {
    initializing_ = true;
    try_initialize();
  }
}

void AnalysisPage::on_enter() {
  prepare();
  if (!is_visible_) {
    is_visible_ = true;
    emit is_visibleChanged();
  }
  // Runs on each call, even when the page was already visible, and possibly before the gauges
  // exist, since the source may still be closed.
  on_shown();
}

void AnalysisPage::try_initialize() {
  // A null source counts as closed, so the host may set it after prepare; the next poll picks it
  // up.
  if (!datastore || !datastore->is_open()) {
    frame_clock().schedule_once(lifeline_.guard([this](double) { try_initialize(); }), OPEN_POLL_INTERVAL);
    return;
  }
  // initializing_ is still true during init_view, so a prepare called from inside it does nothing.
  // Listeners hear of the initialisation only after the view is built.
  init_view();
  initializing_ = false;
  is_initialized_ = true;
  emit is_initializedChanged();
}

// Only the visible flag changes: the gauges stay built, and a poll for the data source carries on.
void AnalysisPage::on_exit() {
  if (!is_visible_) return;
  is_visible_ = false;
  emit is_visibleChanged();
}

QSizeF AnalysisPage::fitted_size(const std::string& ratio, QSizeF parent) {
  std::optional<std::pair<int, int>> wh;
  try {
    wh = AspectRatio::from_string(ratio).tuple();
  } catch (const std::invalid_argument&) {
    // A ratio this version does not know: the page fills its parent.
  }
  if (!wh) return parent;
  const double w = wh->first, h = wh->second;
  // The smaller of the two scales decides which side fills the parent. For 16 by 9 in 1000 x 1000,
  // 62.5 < 111.1, so the width fills and the result is 1000 x 562.5. In 1920 x 1000, 120 is not
  // below 111.1, so the height fills and the width is about 1777.8.
  if (parent.width() / w < parent.height() / h) return {parent.width(), parent.width() * h / w};
  return {parent.height() * w / h, parent.height()};
}

void AnalysisPage::fit_to_parent() {
  QQuickItem* p = parentItem();
  if (!p || !fits_parent_) return;
  const QSizeF s = fitted_size(aspect_ratio_, p->size());
  setSize(s);
  // Centres the page: a height of 562.5 in a parent of 1000 leaves 218.75 above and below.
  setPosition({(p->width() - s.width()) / 2, (p->height() - s.height()) / 2});
}

void AnalysisPage::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemParentHasChanged) return;
  // Dropping the former parent's connections keeps its later size changes from refitting the page.
  // On the first parent both handles are still empty, and disconnecting them has no effect. With a
  // null new parent the page keeps its last size.
  disconnect(parent_width_);
  disconnect(parent_height_);
  if (QQuickItem* p = value.item) {
    parent_width_ = connect(p, &QQuickItem::widthChanged, this, [this] { fit_to_parent(); });
    parent_height_ = connect(p, &QQuickItem::heightChanged, this, [this] { fit_to_parent(); });
    fit_to_parent();
  }
}

// ---- BaseConfigurableAnalysisPage ----

namespace {

// A 1 dp line inset by 1 dp round its parent, drawn over the cells while the page is unlocked.
class PageBorder : public QQuickItem {
 public:
  static constexpr const char* COLOR = "#27AE60";

  explicit PageBorder(QQuickItem* page) : QQuickItem(page) {
    setFlag(ItemHasContents);
    // Stacking goes by z before child order, so items added to the page later still lie below the
    // border.
    setZ(1e6);
    setObjectName(QStringLiteral("page_border"));
    auto fill = [this, page] { setSize(page->size()); };
    connect(page, &QQuickItem::widthChanged, this, fill);
    connect(page, &QQuickItem::heightChanged, this, fill);
    fill();
  }
  // Hiding only changes the colour at the next paint; the item and its four line nodes stay in
  // place.
  void set_shown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    update();
  }
  bool shown() const { return shown_; }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
    QQuickWindow* win = window();
    if (!win) return old;
    // Qt hands back the node returned last time, so the four rectangles are created once and
    // afterwards only moved and recoloured.
    auto* root = old ? old : new QSGNode();
    while (root->childCount() < 4) root->appendChildNode(win->createRectangleNode());
    const double inset = dp(1), line = dp(1);
    const double w = std::max(0.0, width() - 2 * inset), h = std::max(0.0, height() - 2 * inset);
    // Top, bottom, left, right. With 1 dp equal to 1 pixel, a 100 x 50 page gives w = 98 and h =
    // 48, so the bottom line starts at y = 48 and the right one at x = 98, each leaving one pixel
    // outside. The clamp above keeps a tiny page from giving negative sizes.
    const QRectF sides[4] = {{inset, inset, w, line},
                             {inset, inset + h - line, w, line},
                             {inset, inset, line, h},
                             {inset + w - line, inset, line, h}};
    const QColor color = shown_ ? QColor(QString::fromLatin1(COLOR)) : QColor(Qt::transparent);
    QSGNode* n = root->firstChild();
    for (const auto& r : sides) {
      auto* rect = static_cast<QSGRectangleNode*>(n);
      rect->setRect(r);
      rect->setColor(color);
      n = n->nextSibling();
    }
    return root;
  }

 private:
  // Agrees with a new page, whose locked_ starts false; set_locked keeps the two opposite from
  // then on.
  bool shown_ = true;
};

}  // namespace

BaseConfigurableAnalysisPage::BaseConfigurableAnalysisPage(QQuickItem* parent)
    // No gauge has reported a move yet: the playback's first position (its reset to the laps' start,
    // which comes as the page is built) reaches the cells, so their read-outs are filled at once.
    : AnalysisPage(parent), last_user_move_(-std::numeric_limits<double>::infinity()), border_(new PageBorder(this)) {
  // Qt Quick calls updatePaintNode only for items with this flag; without it the black background
  // would not be drawn.
  setFlag(ItemHasContents);
  confirm = [this](const QString& title, const QString& question, std::function<void(bool)> answer) {
    // The engine is looked up when the question is asked, because a page under construction may
    // not have one yet. Without an engine the answer callback is never called, so the action asked
    // about does not happen.
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) {
      vlog::warning("BaseConfigurableAnalysisPage: no window to ask \"{}\"", question.toStdString());
      return;
    }
    Dialogs(*engine).confirm_popup(title, question, [answer = std::move(answer)](bool yes) {
      if (answer) answer(yes);
    });
  };
}

BaseConfigurableAnalysisPage::~BaseConfigurableAnalysisPage() {
  // This part of the object is destroyed before ~AnalysisPage cuts the lifeline, and the save uses
  // members of this class, so it has to be cancelled here.
  if (pending_save_) pending_save_->cancel();
}

// A cell is listed under each of its channels, so repeats are filtered out: Speed with A and B,
// then RPM with B, gives A, B. The result is a copy, which lets callers change the registry while
// looping over it. A cell that has reported no channels is not in it.
std::vector<AnalysisWidget*> BaseConfigurableAnalysisPage::cells() const {
  std::vector<AnalysisWidget*> out;
  for (const auto& [channel, list] : channel_widgets_) {
    (void)channel;
    for (auto* c : list) {
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
  }
  return out;
}

void BaseConfigurableAnalysisPage::session_updated() {
  for (auto* c : cells()) {
    if (auto* g = c->current_gauge()) g->refresh_view();
  }
}

void BaseConfigurableAnalysisPage::update_data(const SourceRef& lap, std::size_t appended, std::size_t removed) {
  for (auto* c : cells()) c->update_data(lap, appended, removed);
}

void BaseConfigurableAnalysisPage::clear_data(const SourceRef& lap) {
  for (auto* c : cells()) c->clear_data(lap);
}

void BaseConfigurableAnalysisPage::set_locked(bool locked) {
  // The base returns early when nothing changes, but the lines below still run, so the cells are
  // told the lock state on each call.
  AnalysisPage::set_locked(locked);
  static_cast<PageBorder*>(border_)->set_shown(!locked);
  for (auto* c : cells()) c->set_locked(locked);
}

QSGNode* BaseConfigurableAnalysisPage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  if (!win) return old;
  auto* node = old ? static_cast<QSGRectangleNode*>(old) : win->createRectangleNode();
  node->setRect(boundingRect());
  node->setColor(Qt::black);
  return node;
}

Json BaseConfigurableAnalysisPage::page_config_base() const {
  Json config = {{"locked", locked()}, {"dash_type", dash_type}, {"dash_name", dash_name()}};
  if (dash_aspect_ratio() != AspectRatio(AspectRatio::UNCONSTRAINED).string()) {
    config["dash_aspect_ratio"] = dash_aspect_ratio();
  }
  return config;
}

// A value of the wrong type is treated like a missing one: the page becomes unlocked, and the
// ratio stays as it is.
void BaseConfigurableAnalysisPage::apply_page_config(const Json& config) {
  const Json& locked = json::get_or_null(config, "locked");
  set_locked(locked.is_boolean() && locked.get<bool>());
  const Json& ratio = json::get_or_null(config, "dash_aspect_ratio");
  if (ratio.is_string()) set_dash_aspect_ratio(ratio.get<std::string>());
}

Json BaseConfigurableAnalysisPage::start_loading() {
  // Blocks schedule_save_config while gauges are being built. Nothing in this class clears the
  // flag, so the layout must do so when it has finished, or later changes are not saved.
  is_loading = true;
  Json config = Json::object();
  if (preset_config && preset_config->is_object() && !preset_config->empty()) {
    config = *preset_config;
  } else if (ahead_entry_) {
    // Built ahead: a lookup that would create the entry would change the stored preferences.
    const auto stored = settings ? settings->userPrefs().find_pref_dict(prefs_section, page_key) : nullptr;
    config = stored ? *stored : *ahead_entry_;
    // Used once: a later load takes the ordinary path through the stored preferences.
    ahead_entry_.reset();
  } else if (settings) {
    config = *settings->userPrefs().get_pref_dict(prefs_section, page_key);
  }
  const Json& ratio = json::get_or_null(config, "dash_aspect_ratio");
  if (ratio.is_string()) set_dash_aspect_ratio(ratio.get<std::string>());
  return config;
}

// childItems ignores z, so the border has to be skipped by pointer wherever it stands in the list.
// A layout that adds another child in front of its container would get that child here instead.
// Null when the border is the only child.
QQuickItem* BaseConfigurableAnalysisPage::gauge_container() const {
  const QList<QQuickItem*> kids = childItems();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (*it != border_) return *it;
  }
  return nullptr;
}

void BaseConfigurableAnalysisPage::add_lap(const SourceRef& lap) {
  // A nested call is dropped, not queued: the lap it names must be added again later.
  if (in_lap_fanout_) {
    vlog::error("BaseConfigurableAnalysisPage: lap {} added during a lap fan-out; ignored", lap.to_string());
    return;
  }
  if (std::find(laps_.begin(), laps_.end(), lap) != laps_.end()) {
    vlog::info("BaseConfigurableAnalysisPage: source ref {} already in {}; skipping", lap.to_string(), page_key);
    return;
  }
  in_lap_fanout_ = true;
  // Recorded before the cells hear of it, so a cell that reports its gauge during the fan-out is
  // given this lap too by on_gauge_updated.
  laps_.push_back(lap);
  for (auto* c : cells()) c->add_lap(lap);
  in_lap_fanout_ = false;
}

void BaseConfigurableAnalysisPage::remove_lap(const SourceRef& lap) {
  if (in_lap_fanout_) {
    vlog::error("BaseConfigurableAnalysisPage: lap {} removed during a lap fan-out; ignored", lap.to_string());
    return;
  }
  in_lap_fanout_ = true;
  laps_.erase(std::remove(laps_.begin(), laps_.end(), lap), laps_.end());
  // The cells are told even when the page did not hold the lap.
  for (auto* c : cells()) c->remove_lap(lap);
  in_lap_fanout_ = false;
}

void BaseConfigurableAnalysisPage::update_gauge_state(const std::string& state) {
  // Only video gauges follow the playback state.
  for (auto* c : cells()) {
    BaseGauge* g = c->current_gauge();
    if (!g || !c->gauge_config()) continue;
    const Json& type = json::get_or_null(json::get_or_null(*c->gauge_config(), "Gauge Type"), "gauge");
    // Set by property name, so the page does not depend on the video gauge's class.
    if (type == "Video") g->setProperty("playback_state", QString::fromStdString(state));
  }
}

AnalysisWidget* BaseConfigurableAnalysisPage::make_cell(bool is_static) {
  // With an engine the cell gets its look (gear panel, menu); without one it is the bare cell.
  QQuickItem* item = create_qml_item(is_static ? "src/widgets/analysis/StaticChannelAnalysisWidget.qml"
                                               : "src/widgets/analysis/ChannelAnalysisWidget.qml");
  if (auto* cell = qobject_cast<AnalysisWidget*>(item)) return cell;
  // Reached with null when nothing was built, which delete ignores, or with an item of another
  // type, which is discarded in favour of the bare cell.
  delete item;
  if (is_static) return new StaticChannelAnalysisWidget();
  return new ChannelAnalysisWidget();
}

QQuickItem* BaseConfigurableAnalysisPage::create_qml_item(const char* file) {
  QQmlEngine* engine = qmlEngine(this);
  if (!engine) return nullptr;
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/") + QString::fromLatin1(file)));
  QObject* obj = component.create(qmlContext(this));
  auto* item = qobject_cast<QQuickItem*>(obj);
  // Null both when creation failed and when the file's root is not a visual item; in the second
  // case obj still exists and is deleted below.
  if (!item) {
    vlog::error("BaseConfigurableAnalysisPage: cannot build {}: {}", file, component.errorString().toStdString());
    delete obj;
    return nullptr;
  }
  // Keeps the QML garbage collector from deleting an item that C++ code still points to.
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  return item;
}

void BaseConfigurableAnalysisPage::wire_cell(AnalysisWidget* cell) {
  // The cell is handed the values these fields hold now, so the host sets them on the page before
  // cells are made.
  cell->settings = settings;
  cell->dashboard_state = dashboard_state;
  cell->track_manager = track_manager;
  cell->color_sequence = color_sequence;
  cell->datastore_wrapper = datastore_wrapper;
  cell->livestream_mode = livestream_mode;
  cell->update_playback_state_cb = update_playback_state_cb;
  cell->set_locked(locked());
  cell->data_index_callback = [this](BaseGauge& gauge, const MarkerEvents& events) { on_gauge_data_index(gauge, events); };
  cell->on_request_data = [this](const std::vector<std::string>& channels, const std::vector<std::string>& optional,
                                 const SourceRef& lap, ChannelResultsCallback cb) {
    // datastore is read at each request, so a source replaced later is used. Without a source the
    // request goes unanswered: cb is not called.
    if (datastore) datastore->get_channel_data(lap, channels, std::move(cb), optional);
  };
  cell->on_request_available_channels = [this](const std::vector<SourceRef>& laps,
                                               std::function<void(const ChannelMetaList&)> cb) {
    on_request_available_channels(laps, cb);
  };
  cell->on_gauge_updated = [this, cell](const std::vector<std::string>& channels) { on_gauge_updated(cell, channels); };
  // Static cells get no callbacks for removal or restacking.
  if (!cell->is_static()) {
    cell->on_remove = [this, cell] { on_remove(cell); };
    cell->on_update_z_index = [this, cell](const std::string& mode) { update_z_index(cell, mode); };
  }
}

AnalysisWidget* BaseConfigurableAnalysisPage::create_analysis_widget() {
  AnalysisWidget* cell = make_cell(false);
  wire_cell(cell);
  // The new cell is not in the registry yet, so page fan-outs miss it until its gauge reports
  // channels; the laps present now have to be given directly.
  for (const auto& lap : laps_) cell->add_lap(lap);
  return cell;
}

AnalysisWidget* BaseConfigurableAnalysisPage::create_static_analysis_widget() {
  AnalysisWidget* cell = make_cell(true);
  wire_cell(cell);
  return cell;
}

void BaseConfigurableAnalysisPage::on_gauge_updated(AnalysisWidget* cell, const std::vector<std::string>& channels) {
  // The same cell may be entered twice under a channel; cells() filters repeats and unregister
  // removes all of them.
  for (const auto& c : channels) channel_widgets_[c].push_back(cell);
  cell->select_channels(channels);
  // Catches up on laps added between the cell's creation and its registration. Laps the cell was
  // given earlier are passed again.
  for (const auto& lap : laps_) cell->add_lap(lap);
  schedule_save_config();
}

void BaseConfigurableAnalysisPage::on_request_available_channels(
    const std::vector<SourceRef>& laps, const std::function<void(const ChannelMetaList&)>& callback) {
  ChannelMetaList merged;
  // Merges by channel name: the later list's entry wins but keeps the earlier position. Speed, RPM
  // followed by RPM, Throttle gives Speed, RPM, Throttle, with RPM from the second list.
  auto merge = [&merged](const ChannelMetaList& list) {
    for (const auto& m : list) {
      auto it = std::find_if(merged.begin(), merged.end(), [&](const ChannelMeta& x) { return x.name == m.name; });
      if (it == merged.end()) {
        merged.push_back(m);
      } else {
        *it = m;
      }
    }
  };
  if (datastore) {
    if (laps.empty()) {
      merge(datastore->get_channel_list(std::nullopt));
    } else {
      for (const auto& lap : laps) merge(datastore->get_channel_list(lap.session_id()));
    }
  }
  // Called in every case; without a data source the list is empty.
  callback(merged);
}

void BaseConfigurableAnalysisPage::on_gauge_data_index(BaseGauge& gauge, const MarkerEvents& events) {
  // Stamped before the callbacks below: if the playback answers the move by sending positions back
  // without a source gauge, they fall inside the waiting time and are ignored.
  last_user_move_ = frame_clock().now();
  // One moment for every gauge and the playback: the one the user put the cursor at on a time axis, else
  // the one the playback takes from the sample of the lap it times by (a cursor on a distance axis).
  std::optional<double> moment = gauge.cursor_time();
  std::optional<double> taken;
  for (const MarkerEvent* e : events) {
    if (!e) continue;
    // Passing the gauge both bypasses that waiting time and leaves the gauge's own cell out of the
    // update.
    update_index_mark(e->sourceref, e->data_index, &gauge);
    if (auto t = update_playback_progress_cb(e->sourceref, e->data_index, moment)) taken = t;
  }
  // The gauge's own time wins; otherwise the last moment the playback returned among the events is
  // used. If neither exists, the other cells get indexes but no time.
  if (!moment) moment = taken;
  for (auto* c : cells()) {
    if (c->current_gauge() == &gauge) c->keep_own_cursor(events, moment);
  }
  if (moment) update_cursor_time(*moment, &gauge);
}

void BaseConfigurableAnalysisPage::update_index_mark(const SourceRef& lap, std::optional<long long> index,
                                                     BaseGauge* source_widget) {
  // Only calls without a source gauge wait. After a move at 10.0 s, a position at 10.6 s is
  // ignored and one at 11.0 s passes, as the difference is no longer below 1.0.
  if (!source_widget && frame_clock().now() - last_user_move_ < USER_INTERACTION_DELAY) return;
  for (auto* c : cells()) {
    if (source_widget && c->current_gauge() == source_widget) continue;
    c->update_data_index(lap, index);
  }
}

void BaseConfigurableAnalysisPage::update_cursor_time(double time, BaseGauge* source_widget) {
  if (!source_widget && frame_clock().now() - last_user_move_ < USER_INTERACTION_DELAY) return;
  for (auto* c : cells()) {
    if (source_widget && c->current_gauge() == source_widget) continue;
    c->update_cursor_time(time);
  }
}

void BaseConfigurableAnalysisPage::build_ahead(const Json& entry) {
  if (is_initialized()) return;
  // The entry and the hold are set before prepare, which runs init_view at once when the source is
  // already open. If it is closed, the entry waits for the poll.
  ahead_entry_ = entry;
  held_until_shown_ = true;
  prepare();
}

void BaseConfigurableAnalysisPage::on_shown() {
  if (!held_until_shown_) return;
  // Cleared before scheduling, or schedule_save_config would hold the save back again.
  held_until_shown_ = false;
  if (std::exchange(save_held_, false)) schedule_save_config();
}

void BaseConfigurableAnalysisPage::schedule_save_config() {
  // A save asked for while loading is dropped for good, whereas one asked for before the first
  // showing is remembered.
  if (is_loading) return;
  if (held_until_shown_) {
    save_held_ = true;
    return;
  }
  // Each change restarts the delay: changes at 0.00 s and 0.06 s give one save at about 0.16 s.
  if (pending_save_) pending_save_->cancel();
  pending_save_ = frame_clock().schedule_once(lifeline_.guard([this](double) {
    // Reset before saving, so a save requested from within save_config gets an event of its own
    // and save_pending does not write this one again.
    pending_save_.reset();
    save_config();
  }), UPDATE_CONFIG_DELAY);
}

void BaseConfigurableAnalysisPage::save_pending() {
  // A save held back until the first showing has no pending event, so it is not written here.
  if (!pending_save_) return;
  pending_save_->cancel();
  pending_save_.reset();
  save_config();
}

void BaseConfigurableAnalysisPage::write_page_config() {
  if (!settings) return;
  settings->userPrefs().set_pref_dict(prefs_section, page_key, get_page_config());
}

void BaseConfigurableAnalysisPage::unregister(AnalysisWidget* cell) {
  for (auto& [channel, list] : channel_widgets_) {
    (void)channel;
    list.erase(std::remove(list.begin(), list.end(), cell), list.end());
  }
  // Emptied channels are gathered first, so the map is not changed while it is being iterated.
  // Afterwards no channel is left with an empty list.
  std::vector<std::string> empty;
  for (const auto& [channel, list] : channel_widgets_) {
    if (list.empty()) empty.push_back(channel);
  }
  for (const auto& c : empty) channel_widgets_.erase(c);
}

void BaseConfigurableAnalysisPage::on_remove(AnalysisWidget* cell) {
  // A cell without a gauge has nothing to lose and goes without a question.
  if (!cell->has_current_gauge()) {
    remove_analysis_widget(cell);
    return;
  }
  // The answer may come long after the question, and the cell may have been deleted by then; the
  // pointer is null in that case.
  QPointer<AnalysisWidget> guarded(cell);
  confirm(QStringLiteral("Confirm"), QStringLiteral("Remove gauge?"), lifeline_.guard([this, guarded](bool yes) {
    if (yes && guarded) remove_analysis_widget(guarded);
  }));
}

void BaseConfigurableAnalysisPage::remove_analysis_widget(AnalysisWidget* cell, bool auto_save_config) {
  QQuickItem* container = cell->parentItem();
  // A container without a parent has already been detached by an earlier removal, so a second call
  // does nothing.
  if (!container || !container->parentItem()) return;
  container->setParentItem(nullptr);
  cell->remove_gauge();
  unregister(cell);
  if (auto_save_config) schedule_save_config();
  // Deletion waits for the event loop, because this can run inside a callback of the very cell
  // being removed.
  container->deleteLater();
}

void BaseConfigurableAnalysisPage::remove_all_gauges() {
  // Passing false keeps a cleared page from scheduling a save of its empty state.
  for (auto* c : cells()) remove_analysis_widget(c, false);
  // Also drops cells that remove_analysis_widget returned early on and so left registered.
  channel_widgets_.clear();
}

void BaseConfigurableAnalysisPage::update_z_index(AnalysisWidget* cell, const std::string& mode) {
  QQuickItem* frames = gauge_container();
  // childItems runs back to front. With A, B, C and C in front, the reversed order is C, B, A;
  // raising B moves it from 1 to 0, giving B, C, A, which is restacked as A, C, B.
  if (!frames) return;
  // Front to back: position 0 is the frontmost.
  QList<QQuickItem*> order = frames->childItems();
  std::reverse(order.begin(), order.end());
  QQuickItem* frame = cell->parentItem();
  const int current = order.indexOf(frame);
  if (current < 0) return;
  int target = current;
  if (mode == "RAISE") {
    target = current - 1;
  } else if (mode == "LOWER") {
    target = current + 1;
  } else if (mode == "RAISE TO TOP") {
    target = 0;
  } else if (mode == "LOWER TO BOTTOM") {
    target = static_cast<int>(order.size()) - 1;
  }
  // Raising the frontmost frame gives -1 and lowering the rearmost gives the size, so both end
  // here. An unknown mode leaves target equal to current and ends here too, without a save.
  if (target < 0 || target >= order.size() || target == current) return;
  order.removeAt(current);
  order.insert(target, frame);
  // Back to front again, each stacked after the one behind it.
  std::reverse(order.begin(), order.end());
  // The rearmost frame stays put, and each following one is placed directly above its predecessor,
  // so the loop must run from back to front.
  for (int i = 1; i < order.size(); ++i) order[i]->stackAfter(order[i - 1]);
  schedule_save_config();
}

// ---- AnalysisPageCollection ----

void AnalysisPageCollection::remove_screen(AnalysisPage* page) {
  // The page loses its gauges and its place in the list, but the page object itself is not deleted
  // here.
  page->remove_all_gauges();
  screens_.erase(std::remove(screens_.begin(), screens_.end(), page), screens_.end());
}

// Wraps round: after the last page comes the first, and a lone page is its own successor. Null for
// a page not in the collection.
AnalysisPage* AnalysisPageCollection::get_next_screen(AnalysisPage* page) const {
  auto it = std::find(screens_.begin(), screens_.end(), page);
  if (it == screens_.end()) return nullptr;
  ++it;
  return it == screens_.end() ? screens_.front() : *it;
}

AnalysisPage* AnalysisPageCollection::get_previous_screen(AnalysisPage* page) const {
  auto it = std::find(screens_.begin(), screens_.end(), page);
  if (it == screens_.end()) return nullptr;
  // Before the first page comes the last.
  return it == screens_.begin() ? screens_.back() : *(it - 1);
}

void AnalysisPageCollection::session_updated() {
  for (auto* p : screens_) p->session_updated();
}
void AnalysisPageCollection::clear_data(const SourceRef& lap) {
  for (auto* p : screens_) p->clear_data(lap);
}
void AnalysisPageCollection::add_lap(const SourceRef& lap) {
  for (auto* p : screens_) p->add_lap(lap);
}
void AnalysisPageCollection::remove_lap(const SourceRef& lap) {
  for (auto* p : screens_) p->remove_lap(lap);
}
// Appended samples, cursor marks and the playback state go to visible pages only, while laps,
// clears and session updates reach hidden pages as well.
void AnalysisPageCollection::update_data(const SourceRef& lap, std::size_t appended, std::size_t removed) {
  for (auto* p : screens_) {
    if (p->is_visible()) p->update_data(lap, appended, removed);
  }
}
void AnalysisPageCollection::update_index_mark(const SourceRef& lap, std::optional<long long> index) {
  for (auto* p : screens_) {
    if (p->is_visible()) p->update_index_mark(lap, index);
  }
}
void AnalysisPageCollection::update_gauge_state(const std::string& state) {
  for (auto* p : screens_) {
    if (p->is_visible()) p->update_gauge_state(state);
  }
}
void AnalysisPageCollection::set_track_manager(TrackManager* manager) {
  for (auto* p : screens_) p->set_track_manager(manager);
}
// A page still polling for an open source finds the new one at its next poll.
void AnalysisPageCollection::set_datastore(AnalysisDataSource* datastore) {
  for (auto* p : screens_) p->set_datastore(datastore);
}

}  // namespace velquist
