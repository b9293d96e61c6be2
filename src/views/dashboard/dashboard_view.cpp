#include "views/dashboard/dashboard_view.h"

#include "api/lgxapi.h"
#include "config/lgxconfig.h"
#include "databus/databus.h"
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
#include "widgets/gauges/base_gauge.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <unordered_map>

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
  if (!item) {
    vlog::error("DashboardView: cannot build {}: {}", file, component.errorString().toStdString());
    delete obj;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  return item;
}

std::string source_ref_text(const SourceRef& ref) { return ref.to_string(); }

}  // namespace

DashboardView::DashboardView(QQuickItem* parent) : QQuickItem(parent) {
  customization_ = new DashboardCustomization(*this);
  setFlag(ItemIsFocusScope, true);
  setAcceptHoverEvents(true);
  setFiltersChildMouseEvents(true);
}

void DashboardView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // The application shows one main screen at a time by its visibility.
  if (change != ItemVisibleHasChanged || !initialised_) return;
  if (value.boolValue) {
    tell_held_updates();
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
  return QQuickItem::childMouseEventFilter(item, event);
}

void DashboardView::hoverMoveEvent(QHoverEvent* event) {
  brighten_lock_button();
  event->ignore();
}

DashboardView::~DashboardView() {
  lifeline_.cut();
  features_.reset();
  shutdown();
  if (parts_.databus) {
    if (meta_listener_) parts_.databus->remove_meta_listener(meta_listener_);
    if (sample_listener_) parts_.databus->remove_sample_listener(sample_listener_);
  }
  if (parts_.vq_api && link_lost_listener_) {
    try {
      parts_.vq_api->remove_disconnect_listener(link_lost_listener_);
    } catch (const std::exception&) {
    }
  }
  if (parts_.settings && alertrules_replaced_) parts_.settings->userPrefs().unbind_on_alertrules_replaced(alertrules_replaced_);
  if (carousel_) QObject::disconnect(carousel_, nullptr, this, nullptr);
  // The pages hold this view as their data source: they go first.
  clear_pages();
}

// ------------------------------------------------------------------------------------------ construction

void DashboardView::init(DashboardParts parts) {
  if (initialised_) return;
  initialised_ = true;
  parts_ = std::move(parts);
  GaugeConfig::set_for_pages();
  color_sequence_ = std::make_shared<ColorSequence>();
  alert_engine_ = std::make_unique<AlertEngine>(*dashboard_state_);
  pages_ = std::make_unique<AnalysisPageCollection>();
  if (parts_.settings) {
    AlertEngine* engine = alert_engine_.get();
    alertrules_replaced_ = parts_.settings->userPrefs().bind_on_alertrules_replaced(
        [engine](const std::string& channel, const UserPrefs::AlertCollectionPtr& old) { engine->withdraw(old, channel); });
  }
  if (parts_.vq_config) vq_config_ = std::make_unique<LgxConfig>(*parts_.vq_config);
  find_or_make_parts();
  customization_->init(parts_.preset_manager);
  if (alert_bar_) alert_bar_->set_settings(parts_.settings);
  features_ = std::make_unique<DashboardFeatures>(*this, parts_);

  // The alert thread starts with the set-up, when the dashboard is first shown.
  alerts_running_ = true;
  alert_clock_ = &frame_clock();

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
  video_source_ = std::make_unique<DashboardDatastore>(parts_.settings);
  if (carousel_) {
    connect(carousel_, &AnalysisCarousel::current_slideChanged, this,
            [this] { on_current_slide(carousel_ ? carousel_->current_slide() : nullptr); });
  }
  layout();
}

void DashboardView::find_or_make_parts() {
  // The QML look declares the parts; a bare view makes bare ones in the same stacking order.
  carousel_ = findChild<AnalysisCarousel*>(QStringLiteral("carousel"));
  if (!carousel_) carousel_ = new AnalysisCarousel(this);
  gauge_bar_ = findChild<TripleGaugeBar*>(QStringLiteral("gauge_bar"));
  if (!gauge_bar_) gauge_bar_ = new TripleGaugeBar(this);
  lock_button_ = findChild<QQuickItem*>(QStringLiteral("lock_combo"));
  flag_overlay_ = findChild<FullCourseFlagIndicator*>(QStringLiteral("flag_overlay"));
  if (!flag_overlay_) flag_overlay_ = new FullCourseFlagIndicator(this);
  alert_bar_ = findChild<PopupAlertView*>(QStringLiteral("alert_bar"));
  if (!alert_bar_) alert_bar_ = new PopupAlertView(this);
}

void DashboardView::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) layout();
}

QColor DashboardView::background_color() {
  return AppTheme::to_qcolor(adjust_brightness(AppTheme::default_background_color(), 100));
}

double DashboardView::gauge_bar_top() const { return gauge_bar_ ? gauge_bar_->y() : height(); }

void DashboardView::layout() {
  if (gauge_bar_) {
    gauge_bar_->setSize({std::max(0.0, width() - dp(GAUGE_BAR_MARGIN_DP)), dp(GAUGE_BAR_HEIGHT_DP)});
    gauge_bar_->setX((width() - gauge_bar_->width()) / 2);
  }
  _toggle_triple_gauge_bar();
}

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
  if (flag_overlay_) flag_overlay_->setSize(size());
  emit layoutChanged();
}

// ------------------------------------------------------------------------------------------ metadata

bool DashboardView::same_metas(const ChannelMetaMap& a, const ChannelMetaMap& b) {
  if (a.size() != b.size()) return false;
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first) return false;
    const ChannelMeta& x = ia->second;
    const ChannelMeta& y = ib->second;
    // The channel type is not compared: it does not change what the gauges show.
    if (x.name != y.name || x.units != y.units || x.min != y.min || x.max != y.max || x.precision != y.precision ||
        x.sampleRate != y.sampleRate) {
      return false;
    }
  }
  return true;
}

void DashboardView::on_meta(const ChannelMetaMap& channel_metas) {
  if (!on_gui_thread()) {
    // The bus's map changes after this call returns: hand over a copy.
    post_to_gui(lifeline_.guard([this, copy = channel_metas] { on_meta_gui(copy); }));
    return;
  }
  on_meta_gui(channel_metas);
}

void DashboardView::on_meta_gui(const ChannelMetaMap& metas) {
  // The logger resends identical metadata often.
  if (same_metas(metas, cached_channel_metas_)) return;
  cached_channel_metas_ = metas;
  store_channel_meta(metas);
  if (metas.empty()) return;
  assign_channel_colors(metas);
  frame_clock().next_frame(lifeline_.guard([this, metas](double) { rebuild_live_lap(metas); }));
}

void DashboardView::assign_channel_colors(const ChannelMetaMap& metas) {
  // By name, before any gauge asks: the same channels get the same colours in every run, whichever page
  // or gauge is drawn first.
  std::vector<std::string> names;
  for (const auto& [name, meta] : metas) names.push_back(name);
  std::sort(names.begin(), names.end());
  color_sequence_->assign_in_order(names);
}

void DashboardView::rebuild_live_lap(const ChannelMetaMap& metas) {
  if (live_lap_ && !live_lap_withheld_) {
    pages_->remove_lap(live_source_);
    if (gauge_bar_) gauge_bar_->remove_lap(live_source_);
    if (flag_overlay_) flag_overlay_->remove_lap(live_source_);
  }
  channel_metas_ = metas;
  if (live_lap_) {
    live_lap_->update_meta(metas, live_source_);
  } else {
    live_lap_ = std::make_unique<LapData>(metas, live_source_);
  }
  held_ = HeldUpdates{};
  ++live_rebuilds_;
  // Hidden, the lap is added when shown: the data the pages ask for is answered a frame later and by then
  // holds samples that would also be held back, and so told them twice.
  live_lap_withheld_ = !isVisible();
  if (!live_lap_withheld_) add_live_lap();
}

void DashboardView::add_live_lap() {
  pages_->add_lap(live_source_);
  if (gauge_bar_) gauge_bar_->add_lap(live_source_);
  if (flag_overlay_) flag_overlay_->add_lap(live_source_);
}

void DashboardView::store_channel_meta(const ChannelMetaMap& metas) {
  if (!parts_.settings) return;
  Json list = Json::array();
  for (const auto& [name, meta] : metas) list.push_back(meta.to_dict());
  parts_.settings->userPrefs().set_pref(PREFS_SECTION, LAST_CHANNEL_META, list.dump());
}

std::optional<ChannelMetaMap> DashboardView::read_cached_channel_meta() {
  if (!parts_.settings) return std::nullopt;
  const std::string text = parts_.settings->userPrefs().get_pref(PREFS_SECTION, LAST_CHANNEL_META, "");
  // "{}" is the default and "[]" what empty metadata stores: nothing cached either way.
  if (text.empty() || text == "{}" || text == "[]") return std::nullopt;
  try {
    const Json list = json::parse_lenient(text);
    if (!list.is_array()) throw std::invalid_argument("not a list of channels");
    ChannelMetaMap metas;
    for (const Json& obj : list) {
      if (!obj.is_object()) throw std::invalid_argument("a channel is not an object");
      ChannelMeta meta;
      meta.from_json(obj);
      metas.set(meta.name, meta);
    }
    if (metas.empty()) return std::nullopt;
    return metas;
  } catch (const std::exception& e) {
    vlog::error("DashboardView: could not read the cached channel metadata: {}", e.what());
    return std::nullopt;
  }
}

// ------------------------------------------------------------------------------------------ samples

void DashboardView::on_sample_bus(const ChannelValueMap& values) {
  // On the link's receive thread under the bus lock: copy, hand over, return. Samples that arrive while
  // a hand-over is pending join it, so the GUI takes them in one go per frame.
  bool post = false;
  {
    std::lock_guard lock(pending_lock_);
    // The live buffer keeps no more than this anyway: a stalled GUI thread cannot make the queue grow.
    if (pending_.samples.size() >= LapData::MAX_LENGTH) pending_.samples.erase(pending_.samples.begin());
    pending_.samples.push_back(values);
    post = !pending_.posted;
    pending_.posted = true;
  }
  if (post) post_to_gui(lifeline_.guard([this] { drain_samples(); }));
}

void DashboardView::drain_samples() {
  std::vector<ChannelValueMap> batch;
  {
    std::lock_guard lock(pending_lock_);
    batch.swap(pending_.samples);
    pending_.posted = false;
  }
  const bool hidden = !isVisible();
  if (hidden && held_.appended == 0 && live_lap_) held_.length_told = live_lap_->length();
  std::size_t appended = 0, removed = 0;
  long long last_index = -1;
  for (const ChannelValueMap& sample : batch) apply_sample(sample, appended, removed, last_index);
  if (appended == 0) return;
  set_values_stale(false);
  if (hidden) {
    // The live lap (and with it the alerts) goes on; a hidden gauge would only cost frames.
    held_.appended += appended;
    held_.last_index = last_index;
    return;
  }
  tell_live_update(appended, removed, last_index);
}

void DashboardView::set_values_stale(bool stale) {
  if (stale == values_stale_) return;
  values_stale_ = stale;
  emit values_staleChanged();
}

void DashboardView::tell_held_updates() {
  if (live_lap_withheld_) {
    // The data they now ask for holds all that was held back.
    live_lap_withheld_ = false;
    held_ = HeldUpdates{};
    add_live_lap();
    return;
  }
  if (held_.appended == 0 || !live_lap_) return;
  // More than the buffer holds came while hidden: the gauges take the whole buffer as new and drop all
  // they had, which leaves them as the buffer is.
  const std::size_t length = live_lap_->length();
  const std::size_t appended = std::min(held_.appended, length);
  const std::size_t removed = held_.length_told + appended - length;
  const long long last_index = held_.last_index;
  held_ = HeldUpdates{};
  tell_live_update(appended, removed, last_index);
}

void DashboardView::tell_live_update(std::size_t appended, std::size_t removed, long long last_index) {
  appended_total_ += appended;
  removed_total_ += removed;
  pages_->update_data(live_source_, appended, removed);
  pages_->update_index_mark(live_source_, last_index);
  if (gauge_bar_) {
    gauge_bar_->update_data(live_source_, appended, removed);
    gauge_bar_->update_index_mark(live_source_, last_index);
  }
  if (flag_overlay_) {
    flag_overlay_->update_data(live_source_, appended, removed);
    flag_overlay_->update_index_mark(live_source_, last_index);
  }
}

void DashboardView::apply_sample(const ChannelValueMap& sample, std::size_t& appended, std::size_t& removed,
                                 long long& last_index) {
  if (!live_lap_) return;
  const std::size_t before = live_lap_->length();
  const auto result = live_lap_->append_lapdata(sample);
  if (!result) return;
  {
    auto snapshot = std::make_shared<const ChannelValueMap>(sample);
    std::lock_guard lock(sample_lock_);
    newest_sample_ = std::move(snapshot);
  }
  const std::size_t length = result->first;
  if (length == 0) return;
  // Only an append that actually dropped the oldest value reports one removed.
  if (before == LapData::MAX_LENGTH && length == LapData::MAX_LENGTH) ++removed;
  ++appended;
  last_index = static_cast<long long>(length) - 1;
}

// ------------------------------------------------------------------------------------------ alerts

void DashboardView::alert_loop() {
  while (alerts_running_.load()) {
    try {
      alert_pass();
    } catch (const std::exception& e) {
      vlog::error("DashboardView: Error triggering alerts - {}", e.what());
    } catch (...) {
      vlog::error("DashboardView: Error triggering alerts - {}", "unknown error");
    }
    ++alert_passes_;
    alert_clock_->pause(alert_wake_, ALERT_INTERVAL);
  }
}

void DashboardView::alert_pass() {
  std::shared_ptr<const ChannelValueMap> sample;
  {
    std::lock_guard lock(sample_lock_);
    sample = newest_sample_;
  }
  if (sample && parts_.settings) {
    const auto collections = parts_.settings->userPrefs().alert_collections();
    if (!collections.empty()) {
      std::unordered_map<std::string, UserPrefs::AlertCollectionPtr> by_channel(collections.begin(), collections.end());
      for (const auto& [channel, value] : *sample) {
        auto it = by_channel.find(channel);
        if (it != by_channel.end()) alert_engine_->process_rules(it->second, channel, value);
      }
    }
  }
  // Only a change of the raised popups (or of an answer to one) reaches the GUI thread.
  DashboardState::PopupAlerts popups = dashboard_state_->get_popupalerts();
  std::vector<RaisedPopup> raised;
  for (const auto& [channel, action] : popups) {
    raised.push_back({channel, action, action && action->is_squelched.load()});
  }
  if (raised == raised_posted_) return;
  raised_posted_ = std::move(raised);
  ++alert_posts_;
  post_to_gui(lifeline_.guard([this, popups = std::move(popups)] { reconcile_alerts(popups); }));
}

void DashboardView::reconcile_alerts(const DashboardState::PopupAlerts& popups) {
  if (!alert_bar_) return;
  const std::vector<AlertScreen*> shown = alert_bar_->get_active_alerts();
  auto is_shown = [&shown](const PopupAlertAction* action) {
    return std::any_of(shown.begin(), shown.end(), [action](AlertScreen* s) { return s->popup_alertaction().get() == action; });
  };
  for (const auto& [channel, action] : popups) {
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

void DashboardView::start_alerts() {
  std::lock_guard lock(alert_thread_mutex_);
  // Not after a shutdown, which may run on another thread.
  if (!alerts_running_.load() || alert_thread_.joinable()) return;
  alert_thread_ = std::thread([this] { alert_loop(); });
}

void DashboardView::shutdown() {
  std::thread ending;
  {
    std::lock_guard lock(alert_thread_mutex_);
    alerts_running_ = false;
    alert_wake_.set();
    if (alert_thread_.joinable() && std::this_thread::get_id() != alert_thread_.get_id()) ending = std::move(alert_thread_);
  }
  // A pass never waits for the GUI thread, so joining is bounded by one pass.
  if (ending.joinable()) ending.join();
}

// ------------------------------------------------------------------------------------------ configuration

void DashboardView::on_config_updated(const LgxConfig& config) {
  vq_config_ = std::make_unique<LgxConfig>(config);
  emit config_updated();
}

void DashboardView::on_config_written(const LgxConfig& config) {
  vq_config_ = std::make_unique<LgxConfig>(config);
  emit config_written();
}

// ------------------------------------------------------------------------------------------ set-up and pages

std::string DashboardView::pref(const std::string& key, const std::string& def) const {
  if (!parts_.settings) return def;
  return parts_.settings->userPrefs().get_pref(PREFS_SECTION, key, def);
}

void DashboardView::prepare() {
  if (prepared_ || set_up_ || !parts_.track_manager || !initialised_) return;
  prepared_ = true;
  _toggle_triple_gauge_bar();
  build_pages();
  show_initial_page();
  // The page shown first builds its gauges now; it hears that it is shown with the set-up.
  if (AnalysisPage* page = carousel_ ? carousel_->current_slide() : nullptr) page->prepare();
}

void DashboardView::set_up() {
  if (set_up_ || !parts_.track_manager || !initialised_) return;
  // Placed for the size the dashboard has now, which may have changed since it was prepared.
  _toggle_triple_gauge_bar();
  if (!prepared_) build_pages();
  if (parts_.databus) {
    meta_listener_ = parts_.databus->addMetaListener([this](const ChannelMetaMap& m) { on_meta(m); });
    sample_listener_ = parts_.databus->add_sample_listener([this](const ChannelValueMap& v) { on_sample_bus(v); });
    if (parts_.vq_api) {
      link_lost_listener_ = parts_.vq_api->add_disconnect_listener(
          [this] { post_to_gui(lifeline_.guard([this] { set_values_stale(true); })); });
    }
    ChannelMetaMap current = parts_.databus->getMeta();
    if (!current.empty()) {
      on_meta(current);
    } else if (auto cached = read_cached_channel_meta()) {
      on_meta(*cached);
    }
  }
  auto* timer = qobject_cast<PitstopTimerView*>(make_qml_item(this, "src/views/dashboard/PitstopTimerView.qml"));
  if (!timer) timer = new PitstopTimerView();
  timer->setParent(this);
  timer->setParentItem(this);
  timer->set_title(QStringLiteral("Pit Stop"));
  timer->set_databus(parts_.databus);
  alert_widgets_["pit_stop"] = timer;
  _notify_preference_listeners();
  show_initial_page();
  set_up_ = true;
  start_alerts();
  if (features_) features_->set_up();
  on_current_slide(carousel_ ? carousel_->current_slide() : nullptr);
  if (!help_) help_ = new HelpInfo(this);
  help_->help_popup(QStringLiteral("dashboard_gauge_help"), this, QStringLiteral("right_mid"), HELP_DELAY);
}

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
      if (!defaults.is_object()) throw std::runtime_error(path + " holds no pages");
      for (const auto& [key, config] : defaults.items()) prefs.set_pref_dict(PAGES_SECTION, key, config);
    } catch (const std::exception& e) {
      // An empty dashboard still shows the gauge bar and the alerts.
      vlog::error("DashboardView: could not read the default pages: {}", e.what());
    }
    section = prefs.get_pref_section(PAGES_SECTION);
  }
  std::vector<std::pair<std::string, Json>> entries;
  for (const auto& [key, value] : *section) entries.emplace_back(key, value ? *value : Json::object());
  auto name_of = [](const Json& config) {
    const Json& n = json::get_or_null(config, "dash_name");
    return n.is_string() ? n.get<std::string>() : std::string();
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&name_of](const auto& a, const auto& b) { return name_of(a.second) < name_of(b.second); });
  QQmlEngine* engine = qmlEngine(this);
  for (const auto& [key, config] : entries) {
    const Json& type = json::get_or_null(config, "dash_type");
    const std::string dash_type = type.is_string() ? type.get<std::string>() : std::string();
    BaseConfigurableAnalysisPage* page = AnalysisViewFactory::create_view_for_type(dash_type, std::nullopt, engine);
    if (!page) {
      vlog::warning("DashboardView: could not restore unknown dashboard type {}", dash_type);
      prefs.remove_pref(PAGES_SECTION, key);
      continue;
    }
    page->set_dash_name(name_of(config));
    // The page's own stored lock, unlocked when it was never stored.
    const Json& locked = json::get_or_null(config, "locked");
    page->set_locked(locked.is_boolean() && locked.get<bool>());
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
  page->page_key = key;
}

void DashboardView::clear_pages() {
  if (!pages_) return;
  const std::vector<AnalysisPage*> pages = pages_->screens();
  for (AnalysisPage* page : pages) {
    page->remove_lap(live_source_);
    if (carousel_) carousel_->remove_widget(page);
    pages_->remove_screen(page);
    page->remove_all_gauges();
    page->setParentItem(nullptr);
    page->deleteLater();
  }
  current_page_ = nullptr;
  page_being_loaded_ = nullptr;
}

const std::vector<AnalysisPage*>& DashboardView::pages() const {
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
  const int index = it == slides.end() ? int(slides.size()) - 1 : int(it - slides.begin());
  // At once, without the carousel's animation.
  carousel_->set_index(index);
}

void DashboardView::refresh_dashboard() {
  if (!set_up_) return;
  rebuilding_ = true;
  clear_pages();
  build_pages();
  show_initial_page();
  rebuilding_ = false;
  on_current_slide(carousel_ ? carousel_->current_slide() : nullptr);
}

AnalysisPage* DashboardView::current_screen() const { return carousel_ ? carousel_->current_slide() : nullptr; }

void DashboardView::on_current_slide(AnalysisPage* page) {
  if (!set_up_ || rebuilding_ || !page || page == current_page_) return;
  if (!page->dash_name().empty()) toast(QString::fromStdString(page->dash_name()));
  if (current_page_ && current_page_ != page) current_page_->on_exit();
  current_page_ = page;
  page->on_enter();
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
  if (!target || target == page_being_loaded_) return;
  page_being_loaded_ = target;
  if (current) current->on_exit();
  target->on_enter();
  QObject::disconnect(load_handler_);
  load_handler_ = connect(carousel_, &AnalysisCarousel::slide_loaded, this, [this](int) {
    page_being_loaded_ = nullptr;
    QObject::disconnect(load_handler_);
  });
  if (carousel_->current_slide() != target) carousel_->load_slide(target, forward ? "next" : "prev");
}

void DashboardView::_update_locked_state(bool locked) {
  if (AnalysisPage* page = current_screen()) page->set_locked(locked);
  if (carousel_) carousel_->set_swipe_enabled(locked);
  if (gauge_bar_) gauge_bar_->set_locked(locked);
  set_lock_button(locked);
}

void DashboardView::set_lock_button(bool locked) {
  if (lock_button_) lock_button_->setProperty("locked", locked);
}

void DashboardView::brighten_lock_button() {
  if (lock_button_) QMetaObject::invokeMethod(lock_button_, "brighten");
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
  if (!set_up_) set_up();
  forceActiveFocus();
}

void DashboardView::on_leave() {
  // The current page is not told: it keeps receiving samples while another screen is shown.
  if (alert_bar_) alert_bar_->on_leave();
}

void DashboardView::on_activity() { brighten_lock_button(); }

void DashboardView::on_key(int key) {
  if (key == Qt::Key_Left) on_nav_left();
  if (key == Qt::Key_Right) on_nav_right();
}

// ------------------------------------------------------------------------------------------ data source

std::vector<ChannelMeta> DashboardView::get_channel_list(std::optional<long long>) {
  std::vector<ChannelMeta> out;
  for (const auto& [name, meta] : channel_metas_) out.push_back(meta);
  return out;
}

void DashboardView::get_channel_data(const SourceRef& source_ref, const std::vector<std::string>& channels,
                                     ChannelResultsCallback callback) {
  if (!live_lap_) {
    vlog::error("DashboardView: could not find channel data for source_ref {}", source_ref_text(source_ref));
    return;
  }
  ChannelResults results;
  for (const std::string& channel : channels) {
    if (channel == "*") {
      for (const auto& entry : live_lap_->channel_data()) results.set(entry.channel, entry.data);
      break;
    }
    if (auto data = live_lap_->find(channel)) {
      results.set(channel, std::move(data));
    } else {
      vlog::warning("DashboardView: Channel {} not found for source_ref {}", channel, source_ref_text(source_ref));
    }
  }
  frame_clock().next_frame(lifeline_.guard([results = std::move(results), callback = std::move(callback)](double) {
    callback(results);
  }));
}

}  // namespace velquist
