/*
 * Runs the live dashboard screen in stages. init() takes the application's parts and creates the
 * workers, prepare_pages() may build the pages while hidden, and the first on_enter() reaches
 * set_up(), which connects the bus and starts the alerts. After that the live lap calls in with
 * offered and withdrawn laps and with sample batches, which are passed on to the page collection,
 * the gauge bar and the flag overlay, while read-outs move at most once a frame. Page changes from
 * the carousel end in on_current_slide(), which keeps the current page, the lock state and the
 * stored last page in step. The flags initialised_, prepared_, set_up_ and rebuilding_ decide
 * which of these calls take effect.
 */
#include "views/dashboard/dashboard_view.h"

#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "help/help_info.h"
#include "settings/settings_listener.h"
#include "settings/system_settings.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "util/color.h"
#include "uix/toast.h"
#include "uix/util/widget_query.h"
#include "util/colorsequence.h"
#include "util/frame_clock.h"
#include "util/json.h"
#include "util/log.h"
#include "views/dashboard/dashboard_features.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysiscarousel.h"
#include "views/dashboard/fcflag_indicator.h"
#include "views/dashboard/pitstop_timer_view.h"
#include "views/dashboard/popup_alert_view.h"
#include "views/dashboard/triple_gauge_bar.h"
#include "widgets/analysis/analysis_widget.h"
#include "widgets/gauges/base_gauge.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <fstream>
#include <utility>

namespace velquist {

namespace {

constexpr const char* kQmlBase = "qrc:/qt/qml/Velquist/";

// Builds a QML look of the module in the engine of `host`; null without an engine or on a failure (logged).
QQuickItem* make_qml_item(QQuickItem* host, const char* file) {
  QQmlEngine* engine = qmlEngine(host);
  if (!engine) return nullptr;
  QQmlComponent component(engine, QUrl(QString::fromLatin1(kQmlBase) + QString::fromLatin1(file)));
  QObject* obj = component.create(qmlContext(host));
  auto* item = qobject_cast<QQuickItem*>(obj);
  // Covers both a component that could not be created (obj is null, and deleting null does
  // nothing) and a root object that is not a QQuickItem, which would leak without the delete.
  if (!item) {
    vlog::error("DashboardView: cannot build {}: {}", file, component.errorString().toStdString());
    delete obj;
    return nullptr;
  }
  // The item has no parent yet, so explicit C++ ownership keeps the QML garbage collector from
  // deleting it should it pass through script. The caller must parent it or delete it.
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  return item;
}

}  // namespace

// The notice starts at its usual place, the same dp(20) that place_stale_notice() falls back to,
// so a first placement with no gear in the way emits no change.
DashboardView::DashboardView(QQuickItem* parent) : QQuickItem(parent), stale_notice_y_(dp(20)) {
  DashboardHost& host = *this;
  customization_ = new DashboardCustomization(host);
  setFlag(ItemIsFocusScope, true);
  setAcceptHoverEvents(true);
  // Without this flag childMouseEventFilter() would not be called for events aimed at the pages
  // and the bar.
  setFiltersChildMouseEvents(true);
}

// Turns visibility into the enter and leave steps. Changes before init() are ignored, so a view
// that is already visible when init() runs gets no on_enter() from here.
void DashboardView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // The application shows one main screen at a time by its visibility.
  if (change != ItemVisibleHasChanged || !initialised_) return;
  if (value.boolValue) {
    if (live_) live_->shown_again();
    // Shown again, the read-outs show the newest values at once, in the first frame: what came while
    // hidden, or a mark held back by the hiding.
    if (pending_mark_) {
      // The mark is made right now, so a frame still queued for it is dropped. mark_newest()
      // clears mark_event_ itself, which lets the next batch schedule a new frame.
      if (mark_event_) mark_event_->cancel();
      mark_newest();
    }
    on_pre_enter();
    on_enter();
  } else {
    on_leave();
  }
}

bool DashboardView::childMouseEventFilter(QQuickItem* item, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::HoverMove:
      brighten_lock_button();
      break;
    default:
      break;
  }
  // Brightening is only a side effect; the base class decides about the event, so presses still
  // reach the pages.
  return QQuickItem::childMouseEventFilter(item, event);
}

void DashboardView::hoverMoveEvent(QHoverEvent* event) {
  brighten_lock_button();
  event->ignore();
}

// The order matters. The lifeline is cut before anything the guarded callbacks use goes away, the
// features go while the host they refer to is still whole, and the alert thread and the live lap
// are stopped before the pages are discarded.
DashboardView::~DashboardView() {
  lifeline_.cut();
  if (mark_event_) mark_event_->cancel();
  features_.reset();
  shutdown();
  if (live_) live_->stop();
  if (parts_.vq_api && link_lost_listener_) {
    // An exception leaving a destructor ends the program, so a failure to unregister is swallowed
    // here.
    try {
      parts_.vq_api->remove_disconnect_listener(link_lost_listener_);
    } catch (const std::exception&) {
    }
  }
  // Discarding pages can change the carousel's current slide. Still connected, that would enter
  // pages about to go and overwrite the stored last page.
  if (carousel_) QObject::disconnect(carousel_, nullptr, this, nullptr);
  // The pages hold this view as their data source: they go first.
  clear_pages();
}

// ------------------------------------------------------------------------------------------ construction

void DashboardView::init(DashboardParts parts) {
  // A repeated call is ignored: parts handed in a second time are not taken over.
  if (initialised_) return;
  initialised_ = true;
  parts_ = std::move(parts);
  GaugeConfig::set_for_pages();
  color_sequence_ = std::make_shared<ColorSequence>();
  VelquistUserPrefs* prefs = parts_.settings ? &parts_.settings->userPrefs() : nullptr;
  // The alert thread starts with the set-up, when the dashboard is first shown.
  alert_runner_ = std::make_unique<AlertRunner>(
      dashboard_state_, prefs,
      lifeline_.guard([this](const DashboardState::PopupAlerts& popups) { reconcile_alerts(popups); }));
  AlertRunner* alerts = alert_runner_.get();
  // LiveLapListener is a private base, so the conversion has to be made here, inside a member.
  // Within make_unique it would not be accessible. The same holds for DashboardHost further down.
  LiveLapListener& screen = *this;
  live_ = std::make_unique<LiveLap>(screen, prefs, PREFS_SECTION,
                                    [alerts](const ChannelValueMap& sample) { alerts->offer(sample); });
  pages_ = std::make_unique<AnalysisPageCollection>();
  if (parts_.vq_config) vq_config_ = std::make_unique<LgxConfig>(*parts_.vq_config);
  find_or_make_parts();
  customization_->init(parts_.preset_manager);
  if (alert_bar_) alert_bar_->set_settings(parts_.settings);
  DashboardHost& host = *this;
  features_ = std::make_unique<DashboardFeatures>(host);

  // The bar gets its settings, data source, colours and keys before init_view(), which therefore
  // runs with them in place.
  if (gauge_bar_) {
    gauge_bar_->settings = parts_.settings;
    gauge_bar_->set_track_manager(parts_.track_manager);
    gauge_bar_->set_datastore(this);
    gauge_bar_->color_sequence = color_sequence_;
    gauge_bar_->dashboard_state = dashboard_state_;
    gauge_bar_->prefs_section = TripleGaugeBar::PREFS_SECTION;
    gauge_bar_->page_key = TripleGaugeBar::PAGE_KEY;
    gauge_bar_->init_view();
  }
  if (flag_overlay_) flag_overlay_->datastore = this;
  // Made before any page is built, because wire_page() hands each page the raw pointer.
  video_source_ = std::make_unique<DashboardDatastore>(parts_.settings);
  if (carousel_) {
    connect(carousel_, &AnalysisCarousel::current_slideChanged, this,
            [this] { on_current_slide(carousel_ ? carousel_->current_slide() : nullptr); });
  }
  // Size changes that came before this point found no parts to place, so the first real layout is
  // made here.
  layout();
}

void DashboardView::find_or_make_parts() {
  // The QML look declares the parts; a bare view makes bare ones in the same stacking order.
  carousel_ = findChild<AnalysisCarousel*>(QStringLiteral("carousel"));
  if (!carousel_) carousel_ = new AnalysisCarousel(this);
  gauge_bar_ = findChild<TripleGaugeBar*>(QStringLiteral("gauge_bar"));
  if (!gauge_bar_) gauge_bar_ = new TripleGaugeBar(this);
  // The one part without a bare substitute: lock_button_ stays null in a view without the QML
  // look, so its users test it.
  lock_button_ = findChild<QQuickItem*>(QStringLiteral("lock_combo"));
  flag_overlay_ = findChild<FullCourseFlagIndicator*>(QStringLiteral("flag_overlay"));
  if (!flag_overlay_) flag_overlay_ = new FullCourseFlagIndicator(this);
  alert_bar_ = findChild<PopupAlertView*>(QStringLiteral("alert_bar"));
  if (!alert_bar_) alert_bar_ = new PopupAlertView(this);
}

void DashboardView::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // A mere move changes nothing inside the view; only a new size needs a new layout.
  if (now.size() != before.size()) {
    layout();
    place_stale_notice_soon();
  }
}

QColor DashboardView::background_color() {
  return AppTheme::to_qcolor(adjust_brightness(AppTheme::default_background_color(), 100));
}

double DashboardView::gauge_bar_top() const { return gauge_bar_ ? gauge_bar_->y() : height(); }

void DashboardView::layout() {
  if (gauge_bar_) {
    // The width is clamped at zero for a view narrower than the margin. With dp(1) = 1 and a width
    // of 1024 the bar is 1024 - 150 = 874 wide and starts at x = 75.
    gauge_bar_->setSize({std::max(0.0, width() - dp(GAUGE_BAR_MARGIN_DP)), dp(GAUGE_BAR_HEIGHT_DP)});
    gauge_bar_->setX((width() - gauge_bar_->width()) / 2);
  }
  _toggle_triple_gauge_bar();
}

// Places the bar by the stored preference and fits the rest to it; without settings the bar counts
// as enabled. At a height of 600 and a bar of 75, the bar sits at 525 and the carousel is 525
// high; disabled, the bar sits at 600 and the carousel gets all 600.
void DashboardView::_toggle_triple_gauge_bar() {
  if (!gauge_bar_) return;
  bool enabled = true;
  if (parts_.settings) enabled = parts_.settings->userPrefs().get_pref_bool(PREFS_SECTION, BOTTOM_BAR_ENABLED, true);
  // Below the screen when disabled, so the pages take the whole height.
  gauge_bar_->setY(enabled ? height() - gauge_bar_->height() : height());
  if (carousel_) {
    carousel_->setPosition({0, 0});
    carousel_->setSize({width(), std::max(0.0, gauge_bar_->y())});
  }
  // The flag overlay covers the whole view, the gauge bar included.
  if (flag_overlay_) flag_overlay_->setSize(size());
  // Also the notify signal of gauge_bar_top, so it is emitted only after the bar has its new y.
  emit layoutChanged();
}

// ------------------------------------------------------------------------------------------ the live lap

void DashboardView::live_channels_changed(const ChannelMetaMap& metas) {
  // By name, before any gauge asks: the same channels get the same colours in every run, whichever page
  // or gauge is drawn first.
  std::vector<std::string> names;
  for (const auto& [name, meta] : metas) names.push_back(name);
  std::sort(names.begin(), names.end());
  color_sequence_->assign_in_order(names);
}

void DashboardView::live_lap_withdrawn(const SourceRef& source) {
  // An index of the lap let go means nothing in the lap built again.
  pending_mark_.reset();
  pages_->remove_lap(source);
  if (gauge_bar_) gauge_bar_->remove_lap(source);
  if (flag_overlay_) flag_overlay_->remove_lap(source);
}

void DashboardView::live_lap_offered(const SourceRef& source) {
  pages_->add_lap(source);
  if (gauge_bar_) gauge_bar_->add_lap(source);
  if (flag_overlay_) flag_overlay_->add_lap(source);
}

void DashboardView::set_values_stale(bool stale) {
  // Each batch of samples calls this with false, so the early return keeps steady streaming from
  // emitting a signal every time.
  if (stale == values_stale_) return;
  values_stale_ = stale;
  if (stale) place_stale_notice_soon();
  emit values_staleChanged();
}

void DashboardView::set_stale_notice_size(double width, double height) {
  if (QSizeF(width, height) == stale_notice_size_) return;
  stale_notice_size_ = QSizeF(width, height);
  place_stale_notice_soon();
}

void DashboardView::place_stale_notice_soon() {
  // Only a notice shown needs a place; it is placed as it comes.
  if (!values_stale_) return;
  if (!stale_notice_trigger_) {
    stale_notice_trigger_ = frame_clock().create_trigger(lifeline_.guard([this](double) { place_stale_notice(); }), 0);
  }
  stale_notice_trigger_->arm();
}

void DashboardView::place_stale_notice() {
  // The gears shown: those of the page in view and of the bar while they are unlocked.
  std::vector<QRectF> gears;
  // Null when there is no page or it is of another type; then only the bar's cells are looked at.
  auto* page = qobject_cast<BaseConfigurableAnalysisPage*>(current_screen());
  std::vector<AnalysisWidget*> cells = page ? page->cells() : std::vector<AnalysisWidget*>{};
  if (gauge_bar_) cells.insert(cells.end(), gauge_bar_->bar_cells().begin(), gauge_bar_->bar_cells().end());
  for (AnalysisWidget* cell : cells) {
    if (!cell || cell->locked() || !cell->isVisible()) continue;
    // Direct children only, so that a panel of the same name deeper inside the gauge is not taken
    // for the cell's own gear.
    auto* gear = cell->findChild<QQuickItem*>(QStringLiteral("gear_panel"), Qt::FindDirectChildrenOnly);
    if (gear && gear->isVisible()) gears.push_back(gear->mapRectToItem(this, QRectF(0, 0, gear->width(), gear->height())));
  }
  const double top = dp(20);
  const double w = stale_notice_size_.width(), h = stale_notice_size_.height();
  double y = top;
  // Down past each gear it would cover, as long as it stays on the screen; where none is clear it keeps
  // its usual place.
  for (std::size_t pass = 0; pass <= gears.size(); ++pass) {
    // Each pass that moves the notice puts it below at least one more gear for good, so
    // gears.size() + 1 passes are enough. With dp(1) = 1, a notice 40 high at y = 20 that meets a
    // gear ending at 50 moves to 56; the next pass tests 56 to 96 against the gears again.
    const QRectF at((width() - w) / 2, y, w, h);
    double below = -1;
    for (const QRectF& g : gears) {
      if (g.intersects(at)) below = std::max(below, g.bottom());
    }
    if (below < 0) break;
    y = below + dp(6);
    // Moving down would push the notice off the bottom edge. It goes back to the top, where it may
    // cover a gear, instead of leaving the screen.
    if (y + h > height()) {
      y = top;
      break;
    }
  }
  if (y == stale_notice_y_) return;
  stale_notice_y_ = y;
  emit stale_notice_yChanged();
}

void DashboardView::live_update(const SourceRef& source, std::size_t appended, std::size_t removed,
                                long long last_index) {
  // The data change is passed on at once for every batch, while the mark waits. Only the marks may
  // be merged: skipping an appended or removed count would leave the receivers out of step with
  // the lap.
  pages_->update_data(source, appended, removed);
  if (gauge_bar_) gauge_bar_->update_data(source, appended, removed);
  if (flag_overlay_) flag_overlay_->update_data(source, appended, removed);
  // A batch may come with every sample (the receive thread hands each over as the GUI thread takes the
  // last): the read-outs move to the newest once a frame, which is all the window shows.
  pending_mark_ = last_index;
  // A frame already scheduled serves later batches too. If batches ending at 100, 105 and 110
  // arrive before it, only 110 is marked.
  if (!mark_event_) mark_event_ = frame_clock().next_frame(lifeline_.guard([this](double) { mark_newest(); }));
}

void DashboardView::mark_newest() {
  // Cleared before the early return as well; otherwise live_update() would take the frame as still
  // scheduled and never ask for another.
  mark_event_.reset();
  // Hidden, nothing is drawn: the mark waits for the showing.
  if (!pending_mark_ || !isVisible()) return;
  // The exchange empties pending_mark_ while taking its value, so the same index is not marked
  // again when the screen is next shown.
  const long long index = *std::exchange(pending_mark_, std::nullopt);
  const SourceRef& source = live_source();
  pages_->update_index_mark(source, index);
  if (gauge_bar_) gauge_bar_->update_index_mark(source, index);
  if (flag_overlay_) flag_overlay_->update_index_mark(source, index);
}

// ------------------------------------------------------------------------------------------ alerts

void DashboardView::reconcile_alerts(const DashboardState::PopupAlerts& popups) {
  if (!alert_bar_) return;
  // A copy taken before the changes below, so removing alerts does not disturb the loop over it.
  // Alerts and popups are matched by the identity of their action: with A and B raised, and B and
  // an engine alert C on the bar, A is added, B stays and C is removed.
  const std::vector<AlertScreen*> shown = alert_bar_->get_active_alerts();
  auto is_shown = [&shown](const PopupAlertAction* action) {
    return std::any_of(shown.begin(), shown.end(), [action](AlertScreen* s) { return s->popup_alertaction().get() == action; });
  };
  for (const auto& [channel, action] : popups) {
    // Squelching only stops a popup from being added. One already on the bar stays as long as its
    // action is among the raised ones.
    if (!action || action->is_squelched.load() || is_shown(action.get())) continue;
    alert_bar_->add_alert(channel, action, nullptr);
  }
  for (AlertScreen* s : shown) {
    // A null source is the alert engine; pit-to-car messages are answered by the user, never removed here.
    if (s->source() != nullptr) continue;
    const bool raised = std::any_of(popups.begin(), popups.end(),
                                    [s](const auto& entry) { return entry.second.get() == s->popup_alertaction().get(); });
    if (!raised) alert_bar_->remove_alert(s->key());
  }
}

// ------------------------------------------------------------------------------------------ configuration

void DashboardView::on_config_updated(const LgxConfig& config) {
  // The old object is replaced, so pointers and references got earlier from vq_config(),
  // track_setup_config() or track_setup_config_made() are no longer valid. The new one is in place
  // before the features hear of the change and read it.
  vq_config_ = std::make_unique<LgxConfig>(config);
  if (features_) features_->config_changed();
}

void DashboardView::on_config_written(const LgxConfig& config) {
  vq_config_ = std::make_unique<LgxConfig>(config);
  if (features_) features_->config_changed();
}

// Unlike track_setup_config(), which may return null, this creates a default configuration when
// none has been handed in yet.
LgxConfig& DashboardView::track_setup_config_made() {
  if (!vq_config_) vq_config_ = std::make_unique<LgxConfig>();
  return *vq_config_;
}

void DashboardView::_set_vq_track(const TrackConfig& track_cfg, const TrackMap& track_map) {
  // One writer for the logger's track: it also keeps the application's configuration in step.
  if (features_) features_->_set_vq_track(track_cfg, track_map);
}

// ------------------------------------------------------------------------------------------ set-up and pages

std::string DashboardView::pref(const std::string& key, const std::string& def) const {
  if (!parts_.settings) return def;
  return parts_.settings->userPrefs().get_pref(PREFS_SECTION, key, def);
}

void DashboardView::prepare_pages() {
  // Does nothing once set_up() has run, since that builds the pages itself. Without a track
  // manager prepared_ stays false and a later call can still succeed.
  if (prepared_ || set_up_ || !parts_.track_manager || !initialised_) return;
  prepared_ = true;
  _toggle_triple_gauge_bar();
  build_pages();
  // Selects the slide only: while set_up_ is false on_current_slide() returns at once, so no page
  // is entered and no preference is written.
  show_initial_page();
}

void DashboardView::prepare_first_page() {
  // The page shown first builds its gauges; it hears that it is shown with the set-up (which builds them
  // itself when it comes first).
  if (!prepared_ || set_up_) return;
  if (AnalysisPage* page = carousel_ ? carousel_->current_slide() : nullptr) page->prepare();
}

// First-showing set-up, called from on_enter(). When the track manager is missing set_up_ stays
// false, so the next on_enter() tries again.
void DashboardView::set_up() {
  if (set_up_ || !parts_.track_manager || !initialised_) return;
  // Placed for the size the dashboard has now, which may have changed since it was prepared.
  _toggle_triple_gauge_bar();
  if (!prepared_) build_pages();
  if (parts_.databus) {
    if (parts_.vq_api) {
      // The callback only posts to the GUI thread, because both the stale flag and the timer
      // belong to it.
      link_lost_listener_ = parts_.vq_api->add_disconnect_listener([this] {
        post_to_gui(lifeline_.guard([this] {
          set_values_stale(true);
          if (PitstopTimerView* timer = pitstop_timer()) timer->link_lost();
        }));
      });
    }
    live_->listen(*parts_.databus);
  }
  auto* timer = qobject_cast<PitstopTimerView*>(make_qml_item(this, "src/views/dashboard/PitstopTimerView.qml"));
  // A bare timer stands in when no QML engine is there or the look fails to build, so the code
  // below has one in either case.
  if (!timer) timer = new PitstopTimerView();
  timer->setParent(this);
  timer->setParentItem(this);
  timer->set_title(QStringLiteral("Pit Stop"));
  timer->set_databus(parts_.databus);
  alert_widgets_["pit_stop"] = timer;
  // Sent after the pages and the timer are in the item tree, which is where the listeners are
  // searched for.
  _notify_preference_listeners();
  show_initial_page();
  // Set only after the initial page was chosen, so slide changes up to here are ignored. The
  // direct on_current_slide() call below then enters the first page, which would be refused if the
  // flag were still false.
  set_up_ = true;
  alert_runner_->start();
  if (features_) features_->set_up();
  on_current_slide(carousel_ ? carousel_->current_slide() : nullptr);
  if (!help_) help_ = new HelpInfo(this);
  help_->help_popup(QStringLiteral("dashboard_gauge_help"), this, QStringLiteral("right_mid"), HELP_DELAY);
}

// Restores the pages from the preferences. An empty section is first filled from the defaults
// file, so the defaults become the user's own stored pages.
void DashboardView::build_pages() {
  if (!parts_.settings) return;
  VelquistUserPrefs& prefs = parts_.settings->userPrefs();
  DictSectionPtr section = prefs.get_pref_section(PAGES_SECTION);
  if (section->empty()) {
    const std::string path = parts_.settings->base_dir() + "/" + DEFAULTS_FILE;
    try {
      std::ifstream in(path);
      if (!in) throw std::runtime_error("cannot open " + path);
      const Json defaults = Json::parse(in);
      // Valid JSON that is no object has no page keys to go by, so it takes the same path as an
      // unreadable file.
      if (!defaults.is_object()) throw std::runtime_error(path + " holds no pages");
      for (const auto& [key, config] : defaults.items()) prefs.set_pref_dict(PAGES_SECTION, key, config);
    } catch (const std::exception& e) {
      // An empty dashboard still shows the gauge bar and the alerts.
      vlog::error("DashboardView: could not read the default pages: {}", e.what());
    }
    section = prefs.get_pref_section(PAGES_SECTION);
  }
  // Copied out of the section, so the loop below can remove a preference without disturbing what
  // it iterates over.
  std::vector<std::pair<std::string, Json>> entries;
  for (const auto& [key, value] : *section) entries.emplace_back(key, value ? *value : Json::object());
  auto name_of = [](const Json& config) {
    const Json& n = json::get_or_null(config, "dash_name");
    return n.is_string() ? n.get<std::string>() : std::string();
  };
  // Page order is by name, not by key, and a page without a name sorts first: "B", "" and "A"
  // become "", "A", "B". The stable sort keeps pages of equal name in the section's order.
  std::stable_sort(entries.begin(), entries.end(),
                   [&name_of](const auto& a, const auto& b) { return name_of(a.second) < name_of(b.second); });
  QQmlEngine* engine = qmlEngine(this);
  for (const auto& [key, config] : entries) {
    const Json& type = json::get_or_null(config, "dash_type");
    const std::string dash_type = type.is_string() ? type.get<std::string>() : std::string();
    BaseConfigurableAnalysisPage* page = AnalysisViewFactory::create_view_for_type(dash_type, std::nullopt, engine);
    if (!page) {
      vlog::warning("DashboardView: could not restore unknown dashboard type {}", dash_type);
      // An unknown type is deleted from the stored preferences, not just skipped, so renaming a
      // type in the factory would drop users' pages of that type.
      prefs.remove_pref(PAGES_SECTION, key);
      continue;
    }
    page->set_dash_name(name_of(config));
    // The page's own stored lock, unlocked when it was never stored.
    const Json& locked = json::get_or_null(config, "locked");
    page->set_locked(locked.is_boolean() && locked.get<bool>());
    // Wired before it enters the carousel and the collection, so the page has its data source,
    // settings and key when they first use it.
    wire_page(page, key);
    if (carousel_) carousel_->add_widget(page);
    pages_->add_screen(page);
  }
}

void DashboardView::wire_page(BaseConfigurableAnalysisPage* page, const std::string& key) {
  page->setParent(carousel_.data());
  page->datastore_wrapper = video_source_.get();
  page->livestream_mode = true;
  page->set_track_manager(parts_.track_manager);
  page->dashboard_state = dashboard_state_;
  page->set_datastore(this);
  page->color_sequence = color_sequence_;
  page->settings = parts_.settings;
  // The key ties the page to its entry in the pages section. remove_page() deletes by it, and the
  // last page shown is stored and found by it.
  page->page_key = key;
}

void DashboardView::add_page(BaseConfigurableAnalysisPage* page) {
  pages_->add_screen(page);
  // A page added while a lap is live has missed live_lap_offered(), so it is given the lap here.
  if (live_ && live_->lap()) page->add_lap(live_source());
  if (carousel_) {
    carousel_->add_widget(page);
    carousel_->load_slide(page, "next");
  }
}

// Removes the page and its stored entry for good, whereas discard_page() leaves the preferences
// alone.
void DashboardView::remove_page(AnalysisPage* page) {
  if (parts_.settings) parts_.settings->userPrefs().remove_pref(PAGES_SECTION, page->page_key);
  if (current_page_.data() == page) {
    // The exit comes while the page still has its gauges. Clearing current_page_ then keeps
    // on_current_slide() from calling on_exit() on it a second time.
    page->on_exit();
    current_page_ = nullptr;
  }
  discard_page(page);
  // Enters the page now in view. If the carousel's signal has already done so, the page equals
  // current_page_ and the call returns at once.
  on_current_slide(current_screen());
}

void DashboardView::discard_page(AnalysisPage* page) {
  page->remove_lap(live_source());
  if (carousel_) carousel_->remove_widget(page);
  pages_->remove_screen(page);
  page->remove_all_gauges();
  // deleteLater() waits for the event loop, so the page is taken out of the scene now and cannot
  // be drawn in the meantime. The delay also lets a removal start from one of the page's own
  // handlers.
  page->setParentItem(nullptr);
  page->deleteLater();
}

void DashboardView::clear_pages() {
  if (!pages_) return;
  // A copy, because discard_page() takes each page out of the collection being walked.
  const std::vector<AnalysisPage*> pages = pages_->screens();
  for (AnalysisPage* page : pages) discard_page(page);
  // A QPointer turns null only when its object is destroyed, which deleteLater() puts off, so both
  // are cleared by hand.
  current_page_ = nullptr;
  page_being_loaded_ = nullptr;
}

const std::vector<AnalysisPage*>& DashboardView::pages() const {
  // Gives the returned reference something lasting to refer to before init().
  static const std::vector<AnalysisPage*> none;
  return pages_ ? pages_->screens() : none;
}

PitstopTimerView* DashboardView::pitstop_timer() const {
  auto it = alert_widgets_.find("pit_stop");
  return it == alert_widgets_.end() ? nullptr : it->second.data();
}

void DashboardView::show_initial_page() {
  if (!carousel_ || carousel_->slides().empty()) return;
  const std::string last = pref(LAST_DASH_SCREEN, DEFAULT_SCREEN);
  const auto& slides = carousel_->slides();
  auto it = std::find_if(slides.begin(), slides.end(), [&last](AnalysisPage* p) { return p->page_key == last; });
  // When the stored key matches no page, the last slide is chosen: index 2 of three slides.
  const int index = it == slides.end() ? int(slides.size()) - 1 : int(it - slides.begin());
  // At once, without the carousel's animation.
  carousel_->set_index(index);
}

void DashboardView::refresh_dashboard() {
  if (!set_up_) return;
  // Held through the whole rebuild: a passing slide would otherwise be stored as the last page,
  // and show_initial_page() would then read that key instead of the user's choice.
  rebuilding_ = true;
  clear_pages();
  build_pages();
  show_initial_page();
  rebuilding_ = false;
  on_current_slide(carousel_ ? carousel_->current_slide() : nullptr);
}

AnalysisPage* DashboardView::current_screen() const { return carousel_ ? carousel_->current_slide() : nullptr; }

// The one place where a slide becomes the current page. It ignores changes before the set-up,
// during a rebuild and to the page already current, so one change reported twice is handled once.
void DashboardView::on_current_slide(AnalysisPage* page) {
  if (!set_up_ || rebuilding_ || !page || page == current_page_) return;
  if (!page->dash_name().empty()) toast(QString::fromStdString(page->dash_name()), QString::fromLatin1(PAGE_NOTICE));
  if (current_page_ && current_page_ != page) current_page_->on_exit();
  current_page_ = page;
  page->on_enter();
  // Swiping is possible only on a locked page; the bar and the lock button take their state from
  // the page entered, since each page has its own lock.
  if (carousel_) carousel_->set_swipe_enabled(page->locked());
  if (gauge_bar_) gauge_bar_->set_locked(page->locked());
  set_lock_button(page->locked());
  if (parts_.settings) parts_.settings->userPrefs().set_pref(PREFS_SECTION, LAST_DASH_SCREEN, page->page_key);
}

// ------------------------------------------------------------------------------------------ navigation and lock

void DashboardView::on_nav_left() {
  frame_clock().next_frame(lifeline_.guard([this](double) { navigate(false); }));
}

void DashboardView::on_nav_right() {
  frame_clock().next_frame(lifeline_.guard([this](double) { navigate(true); }));
}

void DashboardView::navigate(bool forward) {
  if (!carousel_ || !pages_) return;
  AnalysisPage* current = current_screen();
  AnalysisPage* target = forward ? pages_->get_next_screen(current) : pages_->get_previous_screen(current);
  // Further presses towards a page that is already loading are ignored until slide_loaded clears
  // page_being_loaded_.
  if (!target || target == page_being_loaded_) return;
  page_being_loaded_ = target;
  if (current) current->on_exit();
  target->on_enter();
  // Drops the handler of an earlier load that has not finished, so at most one is connected. The
  // handler disconnects itself after its first signal.
  QObject::disconnect(load_handler_);
  load_handler_ = connect(carousel_, &AnalysisCarousel::slide_loaded, this, [this](int) {
    page_being_loaded_ = nullptr;
    QObject::disconnect(load_handler_);
  });
  if (carousel_->current_slide() != target) carousel_->load_slide(target, forward ? "next" : "prev");
}

// Applies a lock change to the current page and to the same controls on_current_slide() sets on a
// page change; a new control that depends on the lock belongs in both.
void DashboardView::_update_locked_state(bool locked) {
  if (AnalysisPage* page = current_screen()) page->set_locked(locked);
  if (carousel_) carousel_->set_swipe_enabled(locked);
  if (gauge_bar_) gauge_bar_->set_locked(locked);
  set_lock_button(locked);
}

void DashboardView::set_lock_button(bool locked) {
  if (lock_button_) lock_button_->setProperty("locked", locked);
  // The gears came or went with the lock or the page.
  place_stale_notice_soon();
}

void DashboardView::brighten_lock_button() {
  // Called by name because the button is a plain QQuickItem here and the method lives in its QML
  // look.
  if (lock_button_) QMetaObject::invokeMethod(lock_button_, "brighten");
}

// The listeners hear of the new preferences first, then the bar is placed again, as its enabled
// setting may have changed.
void DashboardView::preferences_changed() {
  _notify_preference_listeners();
  _toggle_triple_gauge_bar();
  if (alert_bar_) alert_bar_->user_prefs_changed();
}

const ChannelMetaMap& DashboardView::cached_channel_metas() const {
  static const ChannelMetaMap none;
  return live_ ? live_->cached_channel_metas() : none;
}

void DashboardView::_notify_preference_listeners() {
  if (!parts_.settings) return;
  VelquistUserPrefs& prefs = parts_.settings->userPrefs();
  for (SettingsListener* listener : widgetFindClass<SettingsListener>(this)) listener->user_preferences_updated(prefs);
  for (auto& [name, widget] : alert_widgets_) {
    // Already reached through the widget tree when it sits in it.
    if (widget && !widget->parentItem()) widget->user_preferences_updated(prefs);
  }
}

// ------------------------------------------------------------------------------------------ screen life

void DashboardView::on_pre_enter() { brighten_lock_button(); }

void DashboardView::on_enter() {
  brighten_lock_button();
  if (alert_bar_) alert_bar_->on_enter();
  // Tested at each entry, but the work is done once. It comes before the focus is taken, so a
  // first showing has its pages by then.
  if (!set_up_) set_up();
  forceActiveFocus();
}

void DashboardView::on_leave() {
  // No page of the dashboard is shown any more: its name is no news.
  withdraw_toast(QString::fromLatin1(PAGE_NOTICE));
  // The current page is not told: it keeps receiving samples while another screen is shown.
  if (alert_bar_) alert_bar_->on_leave();
}

void DashboardView::on_activity() { brighten_lock_button(); }

// Only starts the navigation, which runs on the next frame; other keys do nothing.
void DashboardView::on_key(int key) {
  if (key == Qt::Key_Left) on_nav_left();
  if (key == Qt::Key_Right) on_nav_right();
}

// ------------------------------------------------------------------------------------------ customisation

void DashboardView::_customize_dashboard() { customization_->customize_dashboard(); }

void DashboardView::_toggle_lock() { customization_->toggle_lock(); }

void DashboardView::on_preferences() { customization_->open_preferences(); }

void DashboardView::on_vantri(std::shared_ptr<vantri::VantriAPI> vantri) { customization_->on_vantri(std::move(vantri)); }

}  // namespace velquist
