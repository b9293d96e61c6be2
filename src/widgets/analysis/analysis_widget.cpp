/*
 * Runs one dashboard cell: it builds the gauge a JSON configuration names, lays it out around the
 * controls drawn over the cell, and feeds it channel data per lap. update_gauge() replaces the
 * gauge, after which request_lap() asks for data and on_results() hands the answer to the gauge
 * and records it in data_. Those steps run later, from frame clock or data callbacks, so each
 * carries the generation_ it started under and is dropped once remove_gauge() has raised that
 * number. Laps, channels, index marks and cursor time outlive a gauge, so its successor can be
 * brought to the same state.
 */
#include "widgets/analysis/analysis_widget.h"

#include "theme/metrics.h"
#include "uix/toast.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "uix/dialog/alert_view.h"
#include "widgets/gauges/gauge_editor_view.h"
#include "widgets/gauges/gauge_registry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QUrl>

#include <algorithm>

namespace velquist {

namespace {
const char* tag(bool is_static) { return is_static ? "StaticChannelAnalysisWidget" : "ChannelAnalysisWidget"; }

template <class V, class T>
bool has_item(const V& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
}  // namespace

AnalysisWidget::AnalysisWidget(bool is_static, QQuickItem* parent)
    : QQuickItem(parent), is_static_(is_static), options_x_(dp(5)) {
  // The engine is looked up when a gauge is made, not here: qmlEngine() returns null for an item
  // that does not yet belong to a QML context.
  gauge_factory = [this](const std::string& type) { return gauge_factory_create(type, engine()); };
  if (!is_static_) {
    // The lock is read when the timer fires, so a cell locked during the delay keeps its gear
    // hidden.
    frame_clock().schedule_once(lifeline_.guard([this](double) { set_gear_visible(!locked_); }), GEAR_START_DELAY);
  }
}

AnalysisWidget::~AnalysisWidget() {
  // Pending callbacks capture this, so they are cut before the editor and the gauge are taken
  // down.
  lifeline_.cut();
  close_editor();
  if (gauge_) {
    gauge_->destroy_gauge();
    delete gauge_;
  }
}

QQmlEngine* AnalysisWidget::engine() const { return qmlEngine(this); }

// Takes the node and migrates its contents in place, so whoever shares the node sees the migrated
// form too. An empty node is stored as it is.
void AnalysisWidget::set_gauge_config(JsonNode config) {
  gauge_config_ = std::move(config);
  if (gauge_config_) migrate_gauge_config(*gauge_config_);
}

// The layout comes after locked_ has changed, because covers() counts the gear only while the cell
// is unlocked: locking can give the gauge back the space under it.
void AnalysisWidget::set_locked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  if (gauge_) gauge_->set_locked(locked);
  set_gear_visible(!locked);
  layout_gauge();
  emit lockedChanged();
}

// ---- controls over the cell ----

QQuickItem* AnalysisWidget::gear_item() const { return findChild<QQuickItem*>(QStringLiteral("gear_panel")); }

// Climbs from the parent and stops at the nearest ancestor with a page_covers list. That list
// decides even when it is empty; ancestors further up are not asked.
std::vector<QQuickItem*> AnalysisWidget::host_covers() const {
  for (QQuickItem* up = parentItem(); up; up = up->parentItem()) {
    QQmlListReference list(up, "page_covers");
    if (!list.isValid()) continue;
    std::vector<QQuickItem*> out;
    for (qsizetype i = 0; i < list.count(); ++i) {
      if (auto* item = qobject_cast<QQuickItem*>(list.at(i))) out.push_back(item);
    }
    return out;
  }
  return {};
}

// Rectangles of whatever lies over the cell, in the cell's own coordinates: first the gear, if it
// counts, then the host's controls that touch the cell. Without a window only the gear can be
// reported.
std::vector<QRectF> AnalysisWidget::covers() const {
  std::vector<QRectF> out;
  const QRectF cell(0, 0, width(), height());
  if (!is_static_ && !locked_) {
    if (QQuickItem* gear = gear_item(); gear && gear->isVisible()) {
      out.push_back(mapRectFromItem(gear, QRectF(0, 0, gear->width(), gear->height())));
    }
  }
  if (!window()) return out;
  for (QQuickItem* control : host_covers()) {
    // A control faded to an opacity of 0.01 or less counts as hidden, so it takes no room from the
    // gauge.
    if (control->window() != window() || !control->isVisible() || control->opacity() <= 0.01) continue;
    const QRectF r = mapRectFromItem(control, QRectF(0, 0, control->width(), control->height()));
    if (r.intersects(cell)) out.push_back(r);
  }
  return out;
}

// Places the option bar first, then the gauge. A gauge that keeps clear of covers by itself gets
// the whole cell and the list of covered areas; another is moved into a free part of the cell if a
// cover would hide something it draws.
void AnalysisWidget::layout_gauge() {
  const QRectF cell(0, 0, width(), height());
  const std::vector<QRectF> over = covers();
  QQuickItem* gear = gear_item();
  const QRectF gear_rect = gear ? mapRectFromItem(gear, QRectF(0, 0, gear->width(), gear->height())) : QRectF();

  // The option bar keeps its row and starts right of the host's controls over it.
  if (auto* bar = findChild<QQuickItem*>(QStringLiteral("options_bar"))) {
    const double start = dp(5);
    const double w = bar->implicitWidth() > 0 ? bar->implicitWidth() : bar->childrenRect().width();
    std::vector<QRectF> in_row;
    for (const QRectF& r : over) {
      // covers() maps the gear with the same call as above, so an exact comparison is enough to
      // leave it out of the row.
      if (r != gear_rect) in_row.push_back(r);
    }
    // The single pass below only moves the bar to the right, so it has to meet the controls from
    // left to right.
    std::sort(in_row.begin(), in_row.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    double x = start;
    for (const QRectF& r : in_row) {
      // With dp(5) = 5, a bar 100 wide and controls at 0-40 and 60-90 in its row, x goes from 5 to
      // 45, then to 95. In a cell 180 wide, 95 + 100 does not fit, so the bar returns to 5.
      if (QRectF(x, bar->y(), std::max(w, 1.0), bar->height()).intersects(r)) x = r.right() + dp(5);
    }
    if (x + w > width()) x = start;  // no room beside them: the bar stays where it was
    if (x != options_x_) {
      options_x_ = x;
      emit options_xChanged();
    }
  }

  if (!gauge_) {
    gauge_rect_ = cell;
    return;
  }
  // The whole cell is also the fallback when no candidate below is clear of all covers.
  QRectF chosen = cell;
  QList<QRectF> areas;
  if (gauge_->keeps_clear_of_covers()) {
    for (const QRectF& r : over) areas << r;
  } else {
    std::vector<QRectF> hits;
    for (const QRectF& r : over) {
      if (gauge_->draws_under(r, cell.size())) hits.push_back(r);
    }
    if (!hits.empty()) {
      // Below, above, right or left of one of them: the part clear of all that shows the most.
      std::vector<QRectF> candidates;
      // For a cell of 200 x 100 and a cover of 50 x 20 in its top left corner, the part below is
      // 200 x 80 from y = 20 and the part to the right is 150 x 100 from x = 50. The parts above
      // and to the left have no size and are skipped. Clamping keeps a cover that sticks out of
      // the cell from giving a part outside it.
      for (const QRectF& r : hits) {
        const double top = std::clamp(r.bottom(), 0.0, cell.height()), bottom = std::clamp(r.top(), 0.0, cell.height());
        const double left = std::clamp(r.right(), 0.0, cell.width()), right = std::clamp(r.left(), 0.0, cell.width());
        candidates.emplace_back(0, top, cell.width(), cell.height() - top);
        candidates.emplace_back(0, 0, cell.width(), bottom);
        candidates.emplace_back(left, 0, cell.width() - left, cell.height());
        candidates.emplace_back(0, 0, right, cell.height());
      }
      double best = -1;
      for (const QRectF& c : candidates) {
        if (c.width() < 1 || c.height() < 1) continue;
        // Tested against every cover, not just the hits: a smaller gauge draws in other places and
        // may slide under one that was harmless at full size. The rectangle is shifted because
        // draws_under() is asked in the gauge's coordinates.
        const bool clear = std::none_of(over.begin(), over.end(), [&](const QRectF& r) {
          return gauge_->draws_under(r.translated(-c.topLeft()), c.size());
        });
        const double score = gauge_->layout_score(c.size());
        // On equal scores the earlier candidate stays, so the order below, above, right, left
        // settles ties.
        if (clear && score > best) {
          best = score;
          chosen = c;
        }
      }
    }
  }
  gauge_rect_ = chosen;
  gauge_->setPosition(chosen.topLeft());
  gauge_->setSize(chosen.size());
  for (QRectF& r : areas) r.translate(-chosen.topLeft());
  // Called for both kinds of gauge; one that does not keep clear by itself gets an empty list.
  gauge_->set_covered_areas(areas);
}

// Connects a signal to relayout() at most once per object, so watch_covers() can run again
// whenever the scene or the buttons change without stacking up connections.
void AnalysisWidget::watch(QObject* object, const char* signal) {
  if (!object) return;
  const QByteArray normalized = QMetaObject::normalizedSignature(signal);
  // Ancestors and covers are of many types, and a signal the object lacks is passed over here
  // instead of making connect() print a warning.
  if (object->metaObject()->indexOfSignal(normalized.constData()) < 0) return;
  // The QPointer turns null when its object dies, so a new object at the same address is not taken
  // for one already connected.
  for (const auto& [watched, name] : watched_) {
    if (watched == object && name == normalized) return;
  }
  watched_.push_back({QPointer<QObject>(object), normalized});
  // The leading "2" is the code Qt's SIGNAL() macro puts before a signature; the string form of
  // connect() needs it when the name is built at run time.
  connect(object, QByteArray("2" + normalized).constData(), this, SLOT(relayout()));
}

void AnalysisWidget::watch_covers() {
  std::vector<QQuickItem*> moving = host_covers();
  if (QQuickItem* gear = gear_item()) moving.push_back(gear);
  for (QQuickItem* item : moving) {
    for (const char* signal : {"xChanged()", "yChanged()", "widthChanged()", "heightChanged()", "visibleChanged()",
                               "opacityChanged()"}) {
      watch(item, signal);
    }
  }
  if (auto* bar = findChild<QQuickItem*>(QStringLiteral("options_bar"))) watch(bar, "implicitWidthChanged()");
  // What moves the cell under the host's controls: a page that scrolls, the carousel coming to rest.
  for (QQuickItem* up = parentItem(); up; up = up->parentItem()) {
    watch(up, "contentYChanged()");
    watch(up, "slide_loaded(int)");
  }
}

void AnalysisWidget::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) layout_gauge();
}

void AnalysisWidget::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // value.window is null when the item leaves its scene. On entering one the ancestors can be
  // searched for covers, so this is where watching starts.
  if (change == ItemSceneChange && value.window) {
    watch_covers();
    layout_gauge();
  }
}

void AnalysisWidget::set_gear_visible(bool v) {
  if (v == gear_visible_) return;
  gear_visible_ = v;
  emit gear_visibleChanged();
}

// Returns false if no type is chosen or the factory yields nothing, and true for an unknown type,
// which leaves the cell with a placeholder and no gauge. The previous gauge is removed in each
// case.
bool AnalysisWidget::update_gauge(JsonNode config) {
  set_gauge_config(std::move(config));
  remove_gauge();
  const Json& type_entry = json::get_or_null(json::get_or_null(*gauge_config_, "Gauge Type"), "gauge");
  if (!type_entry.is_string() || type_entry.get<std::string>().empty()) {
    toast(QStringLiteral("Please select a gauge type"));
    return false;
  }
  const std::string type = type_entry.get<std::string>();
  // Held by unique_ptr because the lookups after the factory call can throw as well; a gauge
  // already made is then freed.
  std::unique_ptr<BaseGauge> made;
  std::vector<std::string> user_keys, required_keys, preset;
  try {
    made = gauge_factory(type);
    user_keys = gauge_factory_get_user_channel_keys(type);
    required_keys = gauge_factory_get_required_channel_keys(type);
    preset = gauge_factory_get_preset_channels(type);
    optional_channels_ = gauge_factory_get_optional_channels(type);
  } catch (const GaugeTypeError&) {
    // A type this version does not know: a placeholder names it and the configuration stays as stored.
    vlog::warning("{}: unknown gauge type {}", tag(is_static_), type);
    unknown_type_ = QString::fromStdString(type);
    emit gaugeChanged();
    return true;
  }
  if (!made) return false;
  made->set_gauge_config(gauge_config_);
  made->set_settings(settings);
  made->set_track_manager(track_manager);
  made->set_dashboard_state(dashboard_state);
  made->set_color_sequence(color_sequence);
  made->set_datastore_wrapper(datastore_wrapper);
  made->set_livestream_mode(livestream_mode);
  made->set_update_playback_state_cb(update_playback_state_cb);
  made->set_data_index_callback(data_index_callback);

  // From here the gauge is a raw pointer that remove_gauge() or the destructor must take down,
  // calling destroy_gauge() before deletion.
  gauge_ = made.release();
  gauge_->set_livestream_mode(livestream_mode);
  gauge_->set_datastore_wrapper(datastore_wrapper);
  gauge_->set_update_playback_state_cb(update_playback_state_cb);
  gauge_->set_locked(locked_);
  // The QObject parent governs lifetime and the parent item governs drawing; Qt keeps the two
  // apart, so both are set.
  gauge_->setParent(this);
  gauge_->setParentItem(this);
  gauge_->setZ(-1);  // below the gear panel and the options bar
  layout_gauge();
  connect(gauge_, &BaseGauge::reload_data, this, [this] { reload_data(); });
  // The buttons are built one frame later. If the gauge is replaced before that, the numbers
  // differ and the stale callback does nothing.
  const unsigned long generation = generation_;
  frame_clock().next_frame(lifeline_.guard([this, generation](double) {
    if (generation == generation_) rebuild_option_buttons();
  }));
  emit gaugeChanged();

  std::vector<std::string> channels;
  // Keeps first-seen order and drops repeats: chosen channels speed and rpm with a preset of speed
  // give speed, rpm.
  auto add = [&channels](const std::string& c) {
    if (!has_item(channels, c)) channels.push_back(c);
  };
  bool chosen = false;  // a channel of a key the gauge cannot do without
  for (const auto& key : user_keys) {
    const bool required = has_item(required_keys, key);
    const Json& v = json::get_or_null(json::get_or_null(*gauge_config_, key), "channel");
    if (v.is_string()) {
      add(v.get<std::string>());
      chosen = chosen || required;
    } else if (v.is_array()) {
      for (const auto& c : v) {
        if (!c.is_string()) continue;
        add(c.get<std::string>());
        chosen = chosen || required;
      }
    }
  }
  for (const auto& c : preset) add(c);
  // A gauge whose only channel tab is optional (the track map's heat) needs none chosen.
  const bool needs = !required_keys.empty() && !chosen;
  // One channel under any required key is enough: with two required keys and only one filled,
  // nothing is missing. remove_gauge() left the flag false, so this extra signal goes out only
  // when a channel is needed.
  if (needs_channel_ != needs) {
    needs_channel_ = needs;
    emit gaugeChanged();
  }
  on_gauge_updated(channels);
  return true;
}

void AnalysisWidget::remove_gauge() {
  // Answers on the way belong to the gauge that is going.
  ++generation_;
  for (auto& b : option_buttons_) {
    if (b) b->deleteLater();
  }
  option_buttons_.clear();
  // Read before the resets below, so that clearing an already empty cell emits nothing.
  const bool had = gauge_ || !unknown_type_.isEmpty() || needs_channel_;
  unknown_type_.clear();
  needs_channel_ = false;
  if (gauge_) {
    gauge_->destroy_gauge();
    gauge_->setParentItem(nullptr);
    // Deletion waits for the event loop, since the gauge may be the sender of the signal being
    // handled. Taking it off its parent item removes it from the scene at once.
    gauge_->deleteLater();
    gauge_ = nullptr;
  }
  // Only the data goes. laps_, channels_, index_marks_ and cursor_time_ stay, and on_results()
  // applies the marks and the time to the next gauge.
  data_.clear();
  if (had) emit gaugeChanged();
}

void AnalysisWidget::rebuild_option_buttons() {
  for (auto& b : option_buttons_) {
    if (b) b->deleteLater();
  }
  option_buttons_.clear();
  if (!gauge_) return;
  auto* bar = findChild<QQuickItem*>(QStringLiteral("options_bar"));
  for (QQuickItem* b : gauge_->create_option_buttons()) {
    if (bar) {
      b->setParentItem(bar);
      // A button that declares its option_width sizes itself (the chart gauges' read-outs); the others
      // get the bar's standard width.
      if (b->property("option_width").isValid()) {
        b->setHeight(bar->height());
      } else {
        b->setSize({dp(OPTION_BUTTON_WIDTH_DP), bar->height()});
      }
    }
    option_buttons_.push_back(b);
  }
  // New buttons change the bar's implicit width, so the bar and the gauge are placed again.
  watch_covers();
  layout_gauge();
  // The gear hides a frame after the buttons are built; touched() brings it back while the cell is
  // unlocked.
  if (!is_static_) frame_clock().next_frame(lifeline_.guard([this](double) { set_gear_visible(false); }));
}

bool AnalysisWidget::lap_selected(const SourceRef& lap) const { return has_item(laps_, lap); }

void AnalysisWidget::add_lap(const SourceRef& lap) {
  if (lap_selected(lap)) {
    if (is_static_) {
      vlog::warning("StaticChannelAnalysisWidget: lap {} already added for {}", lap.to_string(),
                 gauge_config_ ? json::to_wire(*gauge_config_) : std::string("{}"));
    }
    return;
  }
  laps_.push_back(lap);
  // A live cell without channels has nothing to ask for yet. The lap is remembered, and
  // select_channels() later requests data for each lap in laps_.
  if (is_static_ || !channels_.empty()) request_lap(lap, channels_);
}

// Takes the lap's channels off the gauge, then forgets the lap and its mark. A request still under
// way for it is dropped by the lap_selected() checks.
void AnalysisWidget::remove_lap(const SourceRef& lap) {
  for (const auto& c : std::vector<std::string>(channels_)) remove_channel(c, lap);
  laps_.erase(std::remove(laps_.begin(), laps_.end(), lap), laps_.end());
  index_marks_.erase(std::remove_if(index_marks_.begin(), index_marks_.end(), [&](const auto& m) { return m.first == lap; }),
                     index_marks_.end());
}

void AnalysisWidget::select_channels(const std::vector<std::string>& updated) {
  // Walks a copy, since the loop erases from channels_.
  for (const auto& c : std::vector<std::string>(channels_)) {
    if (has_item(updated, c)) continue;
    channels_.erase(std::remove(channels_.begin(), channels_.end(), c), channels_.end());
    for (const auto& lap : std::vector<SourceRef>(laps_)) remove_channel(c, lap);
  }
  // Kept channels hold their place and new ones go to the end: a, b updated with c, b becomes b,
  // c.
  for (const auto& c : updated) {
    if (!has_item(channels_, c)) channels_.push_back(c);
  }
  // Kept channels are requested again too; on_results() replaces their entries in data_ instead of
  // adding second ones.
  for (const auto& lap : laps_) request_lap(lap, channels_);
}

void AnalysisWidget::forget(const std::string& channel, const SourceRef& lap) {
  data_.erase(std::remove_if(data_.begin(), data_.end(),
                             [&](const auto& e) { return e.first.first == channel && e.first.second == lap; }),
              data_.end());
}

void AnalysisWidget::remove_channel(const std::string& channel, const SourceRef& lap) {
  std::vector<std::string> channels;
  // "*" stands for the channels data_ holds for this lap. The names are collected first because
  // forget() erases from data_, which would break a loop running over it.
  if (channel == "*") {
    for (const auto& [key, d] : data_) {
      (void)d;
      if (key.second == lap && !has_item(channels, key.first)) channels.push_back(key.first);
    }
  } else {
    channels.push_back(channel);
  }
  for (const auto& c : channels) {
    if (gauge_) gauge_->remove_channel(c, lap);
    forget(c, lap);
  }
}

void AnalysisWidget::update_data(const SourceRef& lap, std::size_t appended, std::size_t removed) {
  if (gauge_) gauge_->update_data(lap, appended, removed);
}

void AnalysisWidget::clear_data(const SourceRef& lap) {
  if (gauge_) gauge_->clear_data(lap);
}

// The mark is stored before the gauge is checked, so a cell with no gauge yet still has it to
// replay in on_results(). A missing index changes nothing, not even the cursor time.
void AnalysisWidget::update_data_index(const SourceRef& lap, std::optional<long long> index) {
  if (!index) return;
  // A moment given with these marks follows them; marks alone stand for no moment.
  cursor_time_.reset();
  auto mark = std::find_if(index_marks_.begin(), index_marks_.end(), [&](const auto& m) { return m.first == lap; });
  if (mark == index_marks_.end()) {
    index_marks_.emplace_back(lap, *index);
  } else {
    mark->second = *index;
  }
  if (!gauge_) return;
  try {
    gauge_->update_data_index(lap, *index);
  } catch (const std::out_of_range&) {
    // The gauge keeps its previous cursor.
  }
}

void AnalysisWidget::update_cursor_time(double time) {
  cursor_time_ = time;
  if (gauge_) gauge_->update_cursor_time(time);
}

// Records where this cell's own cursor stands without calling the gauge; the values are used when
// on_results() next restores the cursor. Events that are null or have no index are skipped.
void AnalysisWidget::keep_own_cursor(const MarkerEvents& events, std::optional<double> time) {
  for (const MarkerEvent* e : events) {
    if (!e || !e->data_index) continue;
    auto mark = std::find_if(index_marks_.begin(), index_marks_.end(), [&](const auto& m) { return m.first == e->sourceref; });
    if (mark == index_marks_.end()) {
      index_marks_.emplace_back(e->sourceref, *e->data_index);
    } else {
      mark->second = *e->data_index;
    }
  }
  // A cursor that stands at no moment (over a chart still without its laps) leaves the last one.
  if (time) cursor_time_ = time;
}

void AnalysisWidget::request_lap(const SourceRef& lap, std::vector<std::string> channels) {
  const unsigned long generation = generation_;
  // The lambda holds copies of the lap and the channels, since both lists may change during the
  // delay. Lap and generation are checked when it fires, so a lap deselected in time is never
  // asked for, and on_results() checks them again for the answer.
  frame_clock().schedule_once(lifeline_.guard([this, lap, channels, generation](double) {
    if (generation != generation_ || !lap_selected(lap)) return;
    on_request_data(channels, optional_channels_, lap, lifeline_.guard([this, channels, lap, generation](const ChannelResults& results) {
      on_results(channels, lap, generation, results);
    }));
  }), ADD_LIVE_LAP_DELAY);
}

void AnalysisWidget::on_results(const std::vector<std::string>& requested, const SourceRef& lap,
                                unsigned long generation, const ChannelResults& results) {
  // An answer for a lap since deselected or for a gauge since replaced is never drawn.
  if (generation != generation_ || !lap_selected(lap)) {
    vlog::debug("{}: dropped a late answer for lap {}", tag(is_static_), lap.to_string());
    return;
  }
  // A cell without a gauge (an unknown type) has nothing to hand the answer to.
  if (!gauge_) return;
  std::vector<std::string> delivered = requested;
  // A request for "*" names no real channel, so the names are taken from the answer.
  if (requested.size() == 1 && requested[0] == "*") delivered = results.keys();
  gauge_->add_results(delivered, results);
  for (const auto& c : delivered) {
    forget(c, lap);
    // A channel the answer lacks is recorded with null data. It still counts as held, so
    // reload_data() will ask for it again.
    const auto* d = results.find(c);
    data_.push_back({{c, lap}, d ? *d : nullptr});
  }
  // The range only widens: a gauge at 0 to 100 that receives values from -5 to 80 ends at -5 to
  // 100. Channels without values are left out, as their min and max describe nothing.
  double lo = gauge_->minval(), hi = gauge_->maxval();
  for (const auto& [name, d] : results) {
    (void)name;
    if (!d || !d->values || d->values->empty()) continue;
    lo = std::min(lo, d->min);
    hi = std::max(hi, d->max);
  }
  gauge_->set_minval(lo);
  gauge_->set_maxval(hi);
  // Marks may have arrived before the data, so this lap's mark is applied once the gauge has the
  // results.
  for (const auto& [marked, index] : index_marks_) {
    if (!(marked == lap)) continue;
    try {
      gauge_->update_data_index(lap, index);
    } catch (const std::out_of_range&) {
      // An index past this lap's data: the gauge keeps its own cursor.
    }
  }
  if (cursor_time_) gauge_->update_cursor_time(*cursor_time_);
}

// Works from the channels in data_, not channels_, so it covers those that came in through "*".
// The names are gathered before removal empties data_; with none there is nothing to reload.
void AnalysisWidget::reload_data() {
  std::vector<std::string> channels;
  for (const auto& [key, d] : data_) {
    (void)d;
    if (!has_item(channels, key.first)) channels.push_back(key.first);
  }
  for (const auto& c : channels) {
    for (const auto& lap : std::vector<SourceRef>(laps_)) remove_channel(c, lap);
  }
  if (channels.empty()) return;
  for (const auto& lap : laps_) request_lap(lap, channels);
}

// Drops visual settings carried over from another gauge type. If the type changes and the look is
// the same as before, the look belonged to the old type and is erased; if the look was edited as
// well, it is kept.
void AnalysisWidget::post_process_visual_settings(const Json& current, Json& updated) {
  auto type_of = [](const Json& c) { return json::get_or_null(json::get_or_null(c, "Gauge Type"), "gauge"); };
  auto look_of = [](const Json& c) { return json::get_or_null(json::get_or_null(c, "Settings"), "visual_settings"); };
  // look_of returns by value, so this reference holds a copy that stays valid after the erase
  // below.
  const Json& new_look = look_of(updated);
  const bool new_look_empty = new_look.is_null() || new_look.empty();
  if (!json::same_value(type_of(current), type_of(updated)) && json::same_value(look_of(current), new_look) &&
      !new_look_empty) {
    updated["Settings"].erase("visual_settings");
  }
}

void AnalysisWidget::show_customize_dialog() {
  close_editor();
  // The editor starts from a deep copy, so edits that are cancelled never reach the cell's
  // configuration.
  editor_copy_ = gauge_config_ ? gauge_config_.deep_copy() : Json::object();
  if (!editor_copy_.is_object()) editor_copy_ = Json::object();
  on_request_available_channels(laps_, lifeline_.guard([this](const ChannelMetaList& channels) {
    QQmlEngine* e = engine();
    QObject* dialog = nullptr;
    GaugeEditorView* editor = nullptr;
    if (e) {
      QQmlComponent c(e, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/widgets/analysis/GaugeEditorDialog.qml")));
      dialog = c.createWithInitialProperties(
          {{QStringLiteral("cell"), QVariant::fromValue(static_cast<QObject*>(this))},
           {QStringLiteral("title"), has_current_gauge() ? QStringLiteral("Customize Gauge") : QStringLiteral("Add Gauge")}});
      if (!dialog) {
        vlog::error("{}: cannot build the editor: {}", tag(is_static_), c.errorString().toStdString());
        return;
      }
      // Without this the QML engine could garbage-collect the dialog while editor_dialog_ still
      // points to it; close_editor() is what lets it go.
      QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
      editor = qobject_cast<GaugeEditorView*>(dialog->property("editor").value<QObject*>());
    }
    // Without an engine there is no dialog, and a bare editor view is used; editor_opened() then
    // carries null.
    if (!editor) editor = new GaugeEditorView();
    editor_dialog_ = dialog;
    editor_ = editor;
    editor->set_static_gauge(is_static_);
    editor->set_settings(settings);
    editor->set_track_manager(track_manager);
    editor->set_available_channels(channels);
    if (!is_static_) editor->set_selected_gauge(gauge_);
    editor->set_gauge_config(JsonNode(std::make_shared<Json>(editor_copy_)));
    emit editor_opened(dialog);
  }));
}

bool AnalysisWidget::editor_save() {
  if (!editor_) return false;
  Json updated = editor_->gauge_config().deep_copy();
  // Needs the old configuration for its comparison, so it runs before the shared node is
  // overwritten.
  post_process_visual_settings(gauge_config_ ? *gauge_config_ : Json::object(), updated);
  // The cell's own node: the page's stored entry is the same object.
  JsonNode target = gauge_config_ ? gauge_config_ : JsonNode(Json::object());
  // Kept by value because the node itself is overwritten next. If update_gauge() refuses the new
  // configuration, the old contents go back into the same node and the editor stays open.
  const Json before = *target;
  *target = updated;
  if (!update_gauge(target)) {
    *target = before;
    set_gauge_config(target);
    return false;
  }
  close_editor();
  return true;
}

void AnalysisWidget::editor_cancel() {
  // A live cell that still has no gauge was just being added, so cancelling removes the cell as
  // well. on_remove() comes last, and nothing of the cell is used after it.
  const bool remove_me = !is_static_ && !has_current_gauge();
  close_editor();
  if (remove_me) on_remove();
}

void AnalysisWidget::close_editor() {
  // With a dialog, it is the dialog that is released; the editor is deleted directly only when it
  // stands alone.
  if (editor_dialog_) {
    release_when_closed(editor_dialog_);
  } else if (editor_) {
    editor_->deleteLater();
  }
  editor_dialog_ = nullptr;
  editor_ = nullptr;
  emit editor_closed();
}

void AnalysisWidget::touched() {
  if (!locked_) set_gear_visible(true);
}

QStringList AnalysisWidget::menu_items() {
  // Built once and kept, so the parent at the first call decides whether the stacking entries
  // appear.
  if (!menu_items_) {
    QStringList items{QStringLiteral("EDIT"), QStringLiteral("DELETE")};
    QQuickItem* frame = parentItem();
    // A substring match, because the class name of a type defined in QML carries a generated
    // suffix.
    if (frame && QString::fromLatin1(frame->metaObject()->className()).contains(QLatin1String("FreeScatter"))) {
      items << QStringLiteral("RAISE") << QStringLiteral("LOWER") << QStringLiteral("RAISE TO TOP")
            << QStringLiteral("LOWER TO BOTTOM");
    }
    menu_items_ = items;
  }
  return *menu_items_;
}

void AnalysisWidget::menu_action(const QString& label) {
  if (label == QLatin1String("EDIT")) {
    show_customize_dialog();
  } else if (label == QLatin1String("DELETE")) {
    if (!locked_) on_remove();
  } else if (label == QLatin1String("RAISE")) {
    if (!locked_) on_update_z_index("RAISE");
  } else if (!label.isEmpty()) {
    on_update_z_index(label.toStdString());
  }
}

// A press opens the editor directly only on an unlocked static cell; other cells reach it through
// the EDIT menu entry.
void AnalysisWidget::pressed() {
  if (is_static_ && !locked_) show_customize_dialog();
}

}  // namespace velquist
