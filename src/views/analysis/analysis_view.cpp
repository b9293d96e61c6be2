/*
 * Ties the QML item to the screen model in both directions: setup() hands the model a set of
 * callbacks, and carousel and playback events go back into it. create_page() builds each page and
 * wraps it in a PageAdapter, which is the model's handle, while the carousel and the collection
 * hold the page itself. The model starts once setup() has run, the item has a real size and it is
 * visible. These can come in different orders, so setup(), geometryChange() and itemChange() each
 * check for the rest.
 */
#include "views/analysis/analysis_view.h"

#include "data/datastore_wrapper.h"
#include "datastore/caching_analysis_datastore.h"
#include "uix/flyin/flyin_panel_controller.h"
#include "uix/toast.h"
#include "util/log.h"
#include "views/analysis/analysiscarousel.h"
#include "views/analysis/data_playback_control.h"
#include "views/sessions/session_list_view.h"
#include "widgets/gauges/base_gauge.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace velquist {

// One gauge page of the carousel as the screen's model sees it. The page item belongs to the carousel;
// the adapter takes it out of the carousel and the collection and deletes it when the model drops it.
class AnalysisView::PageAdapter : public AnalysisScreenPage {
 public:
  PageAdapter(AnalysisView& view, BaseConfigurableAnalysisPage* page) : view_(view), page_(page) {}
  ~PageAdapter() override {
    if (!page_) return;
    // The page leaves the scene before its gauges are taken apart.
    if (view_.carousel_) view_.carousel_->remove_widget(page_);
    view_.collection_.remove_screen(page_);
    // Deletion waits for the event loop, so a page dropped while one of its own handlers is still
    // running is not destroyed under that call.
    page_->deleteLater();
  }
  BaseConfigurableAnalysisPage* page() const { return page_; }

  void on_enter() override {
    if (page_) page_->on_enter();
  }
  void on_exit() override {
    if (page_) page_->on_exit();
  }
  void add_lap(const SourceRef& lap) override {
    if (page_) page_->add_lap(lap);
  }
  void remove_lap(const SourceRef& lap) override {
    if (page_) page_->remove_lap(lap);
  }
  void update_index_mark(const SourceRef& lap, std::optional<long long> index) override {
    if (page_) page_->update_index_mark(lap, index);
  }
  void update_cursor_time(double time) override {
    if (page_) page_->update_cursor_time(time);
  }
  void update_gauge_state(const std::string& state) override {
    if (page_) page_->update_gauge_state(state);
  }
  void session_updated() override {
    if (page_) page_->session_updated();
  }
  void schedule_save_config() override {
    if (page_) page_->schedule_save_config();
  }
  void build_ahead(const Json& entry) override {
    if (page_) page_->build_ahead(entry);
  }
  bool locked() const override { return page_ && page_->locked(); }
  void set_locked(bool locked) override {
    if (page_) page_->set_locked(locked);
  }
  std::string dash_name() const override { return page_ ? page_->dash_name() : std::string(); }
  bool is_visible() const override { return page_ && page_->is_visible(); }

 private:
  AnalysisView& view_;
  QPointer<BaseConfigurableAnalysisPage> page_;
};

AnalysisView::AnalysisView(QQuickItem* parent) : QQuickItem(parent) {
  // Gauges of the analysis pages find time, distance and position under these names.
  GaugeConfig::set_for_pages();
}

AnalysisView::~AnalysisView() {
  // Callbacks wrapped with life_.guard(), such as the delayed menu close, are cut off before the
  // state they use is torn down; the pointer subscription, whose callback also captures this,
  // follows.
  life_.cut();
  pointer_.reset();
  // The list view listens to the model's session list: it goes first.
  delete session_list_view_;
  session_list_view_ = nullptr;
  // The pages go while the carousel that holds them is still there.
  model_.reset();
}

void AnalysisView::setup(CachingAnalysisDatastore* datastore, SystemSettings* settings, TrackManager* track_manager) {
  // A second call changes nothing. The look must have assigned carousel_ and playback_ by now,
  // because their callbacks are connected only here.
  if (model_) return;
  datastore_ = datastore;
  settings_ = settings;
  track_manager_ = track_manager;
  // Must exist before the model can ask for a page, since create_page() hands its raw pointer to
  // each one.
  video_wrapper_ = std::make_unique<AnalysisDatastore>(datastore);

  AnalysisScreenModel::Host host;
  host.create_page = [this](const AnalysisPageSpec& spec) { return create_page(spec); };
  host.add_to_carousel = [this](AnalysisScreenPage& p) {
    auto* page = static_cast<PageAdapter&>(p).page();
    collection_.add_screen(page);
    if (carousel_) carousel_->add_widget(page);
  };
  host.load_slide = [this](AnalysisScreenPage& p, const std::string& direction) {
    if (carousel_) carousel_->load_slide(static_cast<PageAdapter&>(p).page(), direction);
  };
  host.toast = [this](const std::string& text) { emit toast(QString::fromStdString(text)); };
  host.notice = [](const std::string& key, const std::string& text) {
    // Inside the class the bare name toast means the signal, so the free function needs its
    // namespace. The key lets withdraw_notice take the same notice back.
    velquist::toast(QString::fromStdString(text), QString::fromStdString(key));
  };
  host.withdraw_notice = [](const std::string& key) { withdraw_toast(QString::fromStdString(key)); };
  host.store_failure_told = [this] { return store_failure_told && store_failure_told(); };
  host.show_help = [this](const std::string& key) { emit show_help(QString::fromStdString(key)); };
  host.playback_pause = [this] {
    if (playback_) playback_->pause();
  };
  host.playback_reset = [this] {
    if (playback_) playback_->reset();
  };
  host.playback_announce_again = [this] {
    if (playback_) playback_->announce_again();
  };
  host.playback_laps = [this](const std::map<std::string, std::vector<double>>& laps) {
    if (playback_) playback_->set_laps_elapsed_times(laps);
  };
  host.show_locked = [this](bool locked) { set_locked_badge(locked); };
  model_ = std::make_unique<AnalysisScreenModel>(datastore, settings, std::move(host));

  session_list_view_ = new SessionListView(model_->session_list(), this);
  // The destructor deletes this object by hand, so the QML engine must not treat it as its own to
  // collect.
  QQmlEngine::setObjectOwnership(session_list_view_, QQmlEngine::CppOwnership);

  if (carousel_) {
    // The reported index is ignored: the shown page is matched by pointer against each adapter's
    // page, because the model needs its own handle and not the carousel's position.
    carousel_->on_slide_loaded = [this](int) {
      if (!model_ || !carousel_) return;
      AnalysisPage* shown = carousel_->current_slide();
      for (const auto& p : model_->pages()) {
        if (static_cast<PageAdapter&>(*p).page() == shown) model_->on_current_page_changed(p.get());
      }
    };
  }
  if (playback_) {
    playback_->on_current_laps_indexes = [this](const DataPlaybackControl::LapIndexes& indexes) {
      if (model_) model_->on_current_laps_indexes(indexes);
    };
    playback_->on_cursor_time = [this](double time) {
      if (model_) model_->on_cursor_time(time);
    };
    playback_->on_state = [this](const std::string& state) {
      if (model_) model_->on_playback_state(state);
    };
  }
  wire_dialogs();
  emit setupChanged();
  // When the layout came before setup(), geometryChange() found no model and will not try again,
  // so the start happens here.
  if (laid_out_ && isVisible()) model_->on_first_layout();
}

std::unique_ptr<AnalysisScreenPage> AnalysisView::create_page(const AnalysisPageSpec& spec) {
  BaseConfigurableAnalysisPage* page =
      AnalysisViewFactory::create_view_for_type(spec.dash_type, spec.preset_config, qmlEngine(this));
  // A type the factory cannot build gives the model a null page; nothing has been registered yet,
  // so there is nothing to undo.
  if (!page) return nullptr;
  QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
  page->dash_type = spec.dash_type;
  page->prefs_section = AnalysisScreenModel::PREFS_SECTION;
  page->page_key = spec.page_key;
  page->set_dash_name(spec.dash_name);
  if (spec.dash_aspect_ratio) page->set_dash_aspect_ratio(*spec.dash_aspect_ratio);
  page->datastore = datastore_;
  page->datastore_wrapper = video_wrapper_.get();
  page->track_manager = track_manager_;
  page->settings = settings_;
  page->color_sequence = color_sequence_;
  page->update_playback_progress_cb = [this](const SourceRef& lap, std::optional<long long> index,
                                             std::optional<double> time) -> std::optional<double> {
    if (!playback_) return std::nullopt;
    return playback_->update_playback_progress(lap, index, time);
  };
  page->update_playback_state_cb = [this](const std::string& state) {
    if (model_) model_->on_page_playback_state(state);
  };
  return std::make_unique<PageAdapter>(*this, page);
}

BaseConfigurableAnalysisPage* AnalysisView::current_screen() const {
  // Null before setup() and while the model has no current page. A non-null result therefore also
  // proves that model_ is set, which the menu's lock actions rely on.
  if (!model_ || !model_->current_screen()) return nullptr;
  return static_cast<PageAdapter*>(model_->current_screen())->page();
}

void AnalysisView::previous_page() {
  if (model_) model_->previous_page();
}

void AnalysisView::next_page() {
  if (model_) model_->next_page();
}

void AnalysisView::toggle_lock() {
  if (model_) model_->toggle_lock();
}

void AnalysisView::set_locked_badge(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  emit lockedChanged();
}

void AnalysisView::on_pre_enter() {
  // The method is looked up by name at run time, so renaming it in the QML breaks this call
  // without a build error.
  if (lock_combo_) QMetaObject::invokeMethod(lock_combo_, "brighten");
}

void AnalysisView::on_enter() {
  // Both a visibility change and an outside caller may enter the screen; entered_ lets only the
  // first through until on_leave() clears it. Without a model it stays false, so a later call can
  // still enter.
  if (!model_ || entered_) return;
  entered_ = true;
  if (window()) {
    pointer_ = WindowPointer::of(window())->subscribe([this](PointerKind, QPointF pos) { on_pointer(pos); });
  }
  if (lock_combo_) QMetaObject::invokeMethod(lock_combo_, "brighten");
  model_->on_enter();
}

void AnalysisView::on_leave() {
  entered_ = false;
  pointer_.reset();
}

void AnalysisView::prepare_pages() {
  if (model_ && !isVisible()) model_->prepare_pages();
}

void AnalysisView::prepare_first_page() {
  if (model_ && !isVisible()) model_->prepare_first_page();
}

void AnalysisView::on_tracks_updated(TrackManager* track_manager) {
  track_manager_ = track_manager;
  collection_.set_track_manager(track_manager);
}

void AnalysisView::on_pointer(QPointF scene_pos) {
  if (lock_combo_) QMetaObject::invokeMethod(lock_combo_, "brighten");
  // With nothing selected the fly-in is not hidden from here, so the user can still make a
  // selection in it.
  if (!model_ || !flyin_ || model_->session_list().selected_count() == 0) return;
  if (!contains(mapFromScene(scene_pos))) return;
  auto* panel = flyin_->property("controller").value<FlyinPanelController*>();
  if (!panel) return;
  // The hit test works in the fly-in's own coordinates, so the scene position is mapped again; a
  // position inside the screen but outside the fly-in schedules the hiding.
  const QPointF in_flyin = flyin_->mapFromScene(scene_pos);
  if (!panel->flyin_collide_point(in_flyin.x(), in_flyin.y())) panel->schedule_hide();
}

void AnalysisView::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // A side that is still zero does not count as a layout: going from 0x0 to 800x0 and then
  // 800x480, the screen is laid out at the third size. Later resizes return here.
  if (laid_out_ || now.width() <= 0 || now.height() <= 0) return;
  laid_out_ = true;
  // A screen laid out while hidden (the application builds screens ahead) starts when first shown.
  if (model_ && isVisible()) model_->on_first_layout();
}

void AnalysisView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemVisibleHasChanged || !model_) return;
  if (value.boolValue) {
    // Runs on every showing after the layout, not just the first, so on_first_layout() has to
    // accept repeated calls.
    if (laid_out_) model_->on_first_layout();
    on_pre_enter();
    on_enter();
  } else {
    on_leave();
  }
}

}  // namespace velquist
