/*
 * Builds gauge pages by type name, shows them one at a time with a sliding change, and holds the
 * name and aspect ratio a page is given. The factory creates a page and attaches a checked preset;
 * add_widget then places it among the slides. An animated change runs from load_slide through
 * repeated layout_slides calls to finish_load, which ends in set_index, where the loaded slide is
 * announced. The slide list and the index are shared state: whoever changes either must lay the
 * slides out again, or visibility and positions no longer match the current page.
 */
#include "views/analysis/analysiscarousel.h"

#include "uix/util/aspect_ratio.h"
#include "util/field_filters.h"
#include "util/log.h"
#include "views/analysis/flowgaugeview.h"
#include "views/analysis/freeformview.h"
#include "views/analysis/page_config_check.h"

#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTouchEvent>

#include <algorithm>

namespace velquist {

// ---- AnalysisViewFactory ----

namespace {

// Tries the QML look first and falls back to the plain C++ page, so the result is not null and
// create_view_for_type can write to it unchecked.
template <class Page>
BaseConfigurableAnalysisPage* make_page(QQmlEngine* engine, const char* file) {
  if (engine) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velquist/src/views/analysis/") + QString::fromLatin1(file)));
    QObject* obj = component.create();
    if (auto* page = qobject_cast<Page*>(obj)) {
      // The caller owns the page; this keeps the QML engine's garbage collector from deleting it
      // once scripts hold a reference.
      QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
      return page;
    }
    vlog::error("AnalysisViewFactory: cannot build {}: {}", file, component.errorString().toStdString());
    // obj is null when the component failed and a foreign object when its root is not a Page;
    // delete handles both.
    delete obj;
  }
  return new Page();
}

}  // namespace

const OrderedMap<std::string, AnalysisViewFactory::ViewType>& AnalysisViewFactory::get_view_mapping() {
  // Built once, on the first call, so the returned reference and pointers into it stay valid.
  static const OrderedMap<std::string, ViewType> mapping = [] {
    OrderedMap<std::string, ViewType> m;
    m[FlowGaugeView::TYPE] = {[](QQmlEngine* e) { return make_page<FlowGaugeView>(e, "FlowGaugeView.qml"); },
                              "Grouped Layout"};
    m[FreeformView::TYPE] = {[](QQmlEngine* e) { return make_page<FreeformView>(e, "FreeformView.qml"); },
                             "Freeform Layout"};
    return m;
  }();
  return mapping;
}

BaseConfigurableAnalysisPage* AnalysisViewFactory::create_view_for_type(const std::string& view_type,
                                                                        std::optional<Json> preset_config,
                                                                        QQmlEngine* engine) {
  const ViewType* type = get_view_mapping().find(view_type);
  if (!type) return nullptr;
  BaseConfigurableAnalysisPage* page = type->creator(engine);
  // A preset's configuration comes from outside: checked before the layout reads it.
  if (preset_config) preset_config = checked_page_config(*preset_config, view_type);
  // Set after the creator has run: a page's constructor and QML completion cannot see the preset
  // yet.
  page->preset_config = std::move(preset_config);
  return page;
}

// ---- AnalysisCarousel ----

AnalysisCarousel::AnalysisCarousel(QQuickItem* parent) : QQuickItem(parent) {
  // Sliding pages are moved up to a full width sideways and would otherwise be drawn over the
  // carousel's neighbours.
  setClip(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptTouchEvents(true);
}

AnalysisCarousel::~AnalysisCarousel() {
  // Cut before stopping, so the guarded end callback of load_slide cannot reach a carousel being
  // destroyed.
  lifeline_.cut();
  anim_.stop();
}

void AnalysisCarousel::set_swipe_enabled(bool enabled) {
  swipe_enabled_ = enabled;
  // Thresholds no gesture can reach while swiping is off.
  scroll_distance_ = enabled ? 20 : 10'000'000;
  // The off values equal the members' initial ones, so a carousel starts consistent with swiping
  // off.
  scroll_timeout_ = enabled ? 200 : 0;
  emit swipe_enabledChanged();
}

void AnalysisCarousel::add_widget(AnalysisPage* page) {
  // A page listed twice would have two positions, and the searches by pointer would find only the
  // first.
  if (!page || std::find(slides_.begin(), slides_.end(), page) != slides_.end()) return;
  // Sets only the visual parent; QObject ownership of the page is unchanged.
  page->setParentItem(this);
  slides_.push_back(page);
  layout_slides();
  emit current_slideChanged();
}

void AnalysisCarousel::remove_widget(AnalysisPage* page) {
  auto it = std::find(slides_.begin(), slides_.end(), page);
  if (it == slides_.end()) return;
  // Read before the erase, which shifts the positions that index_ refers to.
  AnalysisPage* current = current_slide();
  slides_.erase(it);
  page->setParentItem(nullptr);
  if (current == page) {
    index_ = slides_.empty() ? std::nullopt : std::optional<int>(0);
  } else if (current) {
    // Keeps the same page current: with A, B, C and index 2, removing A leaves C at index 1.
    index_ = static_cast<int>(std::find(slides_.begin(), slides_.end(), current) - slides_.begin());
  }
  layout_slides();
  emit current_slideChanged();
}

AnalysisPage* AnalysisCarousel::current_slide() const {
  if (slides_.empty()) return nullptr;
  // An index outside the list falls back to the first page, though index() still reports the
  // stored number.
  if (!index_ || *index_ < 0 || *index_ >= static_cast<int>(slides_.size())) return slides_.front();
  return slides_[static_cast<std::size_t>(*index_)];
}

void AnalysisCarousel::set_index(int index) {
  // A running animation would keep moving the pages away from the placement made below.
  anim_.stop();
  const bool changed = !index_ || *index_ != index;
  index_ = index;
  layout_slides();
  emit current_slideChanged();
  // Setting the same index again lays out and signals current_slideChanged, but does not report a
  // slide as loaded.
  if (changed) {
    on_slide_loaded(index);
    emit slide_loaded(index);
  }
}

void AnalysisCarousel::load_slide(AnalysisPage* page, const std::string& mode) {
  AnalysisPage* current = current_slide();
  auto has = [this](AnalysisPage* p) { return p && std::find(slides_.begin(), slides_.end(), p) != slides_.end(); };
  if (!has(current) || !has(page) || current == page) return;
  // Next: the target comes in from the right; otherwise from the left.
  const int direction = mode == "next" ? 1 : -1;
  // The page may be deleted while it slides in; a null target then leaves the current page centred
  // and ends without a change.
  QPointer<AnalysisPage> target(page);
  // The curve starts fast and slows down: at half the time, t = 0.5, it yields 1 - 0.125 = 0.875.
  anim_.start(
      0, 1, ANIM_DURATION, [this, target, direction](double t) { layout_slides(t, target, direction); },
      lifeline_.guard([this, target] {
        if (target) finish_load(target);
      }),
      [](double t) { return 1 - (1 - t) * (1 - t) * (1 - t); });
}

void AnalysisCarousel::finish_load(AnalysisPage* target) {
  // Looked up at the end, since pages added or removed during the animation may have shifted the
  // target's position.
  auto it = std::find(slides_.begin(), slides_.end(), target);
  if (it == slides_.end()) return;
  set_index(static_cast<int>(it - slides_.begin()));
}

void AnalysisCarousel::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  // During an animation the next step reads the new width itself; a plain layout here would hide
  // the incoming page and snap the current one back to the centre.
  if (!anim_.running()) layout_slides();
}

void AnalysisCarousel::layout_slides(double t, AnalysisPage* incoming, int direction) {
  AnalysisPage* current = current_slide();
  for (auto* p : slides_) {
    // Pages size themselves to the carousel by their aspect ratio; only the visible ones are shown.
    p->setVisible(p == current || (incoming && p == incoming));
  }
  if (!current) return;
  const double w = width();
  auto place = [w](AnalysisPage* p, double dx) { p->setX((w - p->width()) / 2 + dx); };
  // Both pages stay one width apart: with w = 800, direction 1 and t = 0.25, the current page is
  // offset by -200 and the incoming one by 600.
  place(current, incoming ? -direction * t * w : 0);
  if (incoming && incoming != current) place(incoming, direction * (1 - t) * w);
}

// Touches the pages leave end here: the carousel starts no swipe of its own.
void AnalysisCarousel::mousePressEvent(QMouseEvent* event) { event->accept(); }
void AnalysisCarousel::touchEvent(QTouchEvent* event) { event->accept(); }

// ---- DashboardPageSettings ----

void DashboardPageSettings::set_dashboard_page_name(const QString& name) {
  const QString kept = fields::first_chars(name, MAX_NAME_LENGTH);
  // Compared after shortening, so typing a 26th character signals no change.
  if (kept == name_) return;
  name_ = kept;
  emit dashboard_page_nameChanged();
}

void DashboardPageSettings::set_dashboard_aspect_ratio(const QString& ratio) {
  if (ratio == ratio_) return;
  ratio_ = ratio;
  emit dashboard_aspect_ratioChanged();
}

// Text that is no known ratio is shown as it stands, since the setter stores whatever it is given.
QString DashboardPageSettings::aspect_ratio_display_name() const {
  try {
    return QString::fromStdString(AspectRatio::from_string(ratio_.toStdString()).display_name());
  } catch (const std::invalid_argument&) {
    return ratio_;
  }
}

QStringList DashboardPageSettings::ratio_texts() {
  QStringList out;
  for (const auto& r : AspectRatio::members()) out << QString::fromStdString(r.string());
  return out;
}

// Same source and order as ratio_texts: choose_ratio relies on one index meaning the same ratio in
// both lists.
QStringList DashboardPageSettings::ratio_display_names() {
  QStringList out;
  for (const auto& r : AspectRatio::members()) out << QString::fromStdString(r.display_name());
  return out;
}

void DashboardPageSettings::choose_ratio(int index) {
  const QStringList texts = ratio_texts();
  // Also ignores -1, which Qt's menus and lists commonly use for no selection.
  if (index < 0 || index >= texts.size()) return;
  set_dashboard_aspect_ratio(texts[index]);
}

}  // namespace velquist
