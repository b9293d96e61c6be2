/*
 * Turns touches, mouse presses and hovers into moves, resizes and handle fades of gauge frames on
 * a freely arranged page, and reads and writes that arrangement as page configuration. Input
 * enters through the item's event handlers or its child filter, is mapped to container
 * coordinates, and reaches touch_down, touch_move and touch_up, which apply the pure geometry
 * functions to the drag recorded at the press. A release turns pixels back into page fractions and
 * asks the view to save. The view's gauge_editing flag is shared by its frames, so while one is
 * dragged the others start no drag.
 */
#include "views/analysis/freeformview.h"

#include "settings/system_settings.h"
#include "theme/metrics.h"
#include "uix/toast.h"
#include "util/log.h"
#include "util/utils.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointerEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QTouchEvent>

#include <algorithm>

namespace velquist {

namespace freeform {

// Each triangle leaves out the one point of the unit square that lies diagonally opposite the
// handle's corner: TopLeft lacks (1, 0), BottomRight lacks (0, 1).
std::vector<QPointF> corner_points(Corner corner) {
  switch (corner) {
    case Corner::TopLeft: return {{0, 1}, {0, 0}, {1, 1}};
    case Corner::TopRight: return {{1, 0}, {0, 1}, {1, 1}};
    case Corner::BottomLeft: return {{0, 1}, {0, 0}, {1, 0}};
    case Corner::BottomRight: return {{0, 0}, {1, 1}, {1, 0}};
  }
  return {};
}

const char* corner_name(Corner corner) {
  switch (corner) {
    case Corner::TopLeft: return "tl";
    case Corner::TopRight: return "tr";
    case Corner::BottomLeft: return "bl";
    case Corner::BottomRight: return "br";
  }
  return "";
}

double clamp_center(double center, double size) {
  const double lo = size / 2, hi = 1 - size / 2;
  // An item larger than the page has no valid range, and std::clamp is undefined when lo > hi.
  // With size 1.2, lo is 0.6 and hi is 0.4, so the item is centred. With size 0.5, a centre of 0.9
  // becomes 0.75.
  if (lo > hi) return 0.5;
  return std::clamp(center, lo, hi);
}

// The size is computed from the size at the press plus the whole travel since then, not from the
// last move, so a rejected step leaves no accumulated error. Example for TopLeft: start x 110,
// offset 10, start width 200; a touch at x 90 gives width 220 and left edge 80, and the right edge
// stays at 300.
QRectF corner_resize(const Drag& drag, QPointF touch, const QRectF& frame, QSizeF page, double min_size) {
  const double dx = touch.x() - drag.start.x(), dy = touch.y() - drag.start.y();
  double dw = 0, dh = 0, dleft = 0, dlower = 0;
  // Distance from the frame's present edge to where that edge belongs under the touch; added to
  // frame.x() below, it cancels out the present position.
  const double to_left = touch.x() - drag.offset.x() - frame.x();
  const double to_lower = touch.y() - drag.offset.y() - frame.y();
  switch (drag.corner.value_or(Corner::TopRight)) {
    case Corner::TopLeft: dw = -dx; dh = dy; dleft = to_left; break;
    case Corner::TopRight: dw = dx; dh = dy; break;
    case Corner::BottomLeft: dw = -dx; dh = -dy; dleft = to_left; dlower = to_lower; break;
    case Corner::BottomRight: dw = dx; dh = -dy; dlower = to_lower; break;
  }
  // The axes are judged separately: one that would break a limit keeps its present span while the
  // other still follows the touch.
  QRectF out = frame;
  const double w = drag.start_size.width() + dw, left = frame.x() + dleft;
  if (w >= min_size && left >= 0 && left + w <= page.width()) {
    // QRectF::setX moves the left edge and keeps the right one, which alters the width, so
    // setWidth has to come after it.
    out.setX(left);
    out.setWidth(w);
  }
  const double h = drag.start_size.height() + dh, lower = frame.y() + dlower;
  if (h >= min_size && lower >= 0 && lower + h <= page.height()) {
    // y points up here, so the rectangle's "top" is the frame's lower edge. moveTop keeps the
    // height, which is then set on its own.
    out.moveTop(lower);
    out.setHeight(h);
  }
  return out;
}

QPointF move_to(const Drag& drag, QPointF touch) { return touch - drag.offset; }

Fractions to_fractions(const QRectF& frame, QSizeF page) {
  // Without an area there is nothing to divide by; the result is a centred frame of half the page.
  if (page.width() <= 0 || page.height() <= 0) return {0.5, 0.5, 0.5, 0.5};
  const double sx = frame.width() / page.width(), sy = frame.height() / page.height();
  const double cx = (frame.x() + frame.width() / 2) / page.width();
  const double cy = (frame.y() + frame.height() / 2) / page.height();
  return {clamp_center(cx, sx), clamp_center(cy, sy), sx, sy};
}

}  // namespace freeform

using freeform::Corner;

// The shorter screen side decides, so turning the screen does not change the handle size.
double DragCorner::default_size() {
  bool small = false;
  if (auto* screen = QGuiApplication::primaryScreen()) {
    const QSizeF s = screen->size();
    small = std::min(s.width(), s.height()) < dp(480);
  }
  return dp(is_mobile_platform() || small ? 30 : 20);
}

// ---- FreeScatter ----

double FreeScatter::min_size() { return std::max(50.0, 2 * DragCorner::default_size()); }

// Child filtering must be on for childMouseEventFilter to be called; without it, presses landing
// on the gauge cell would not pass through the frame first.
FreeScatter::FreeScatter(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptTouchEvents(true);
  setAcceptHoverEvents(true);
  setFiltersChildMouseEvents(true);
}

// The scheduled callbacks and animations capture this, so they are stopped before the members they
// use are destroyed.
FreeScatter::~FreeScatter() {
  lifeline_.cut();
  background_anim_.stop();
  handle_anim_.stop();
  for (auto* e : {&handle_fade_, &handle_bright_}) {
    if (*e) (*e)->cancel();
  }
}

void FreeScatter::set_locked(bool locked) {
  if (locked == locked_) return;
  // Locking in the middle of a drag settles the frame back to page fractions, since touch_move
  // refuses a locked frame and apply_hints does nothing while the position is absolute.
  if (locked) convert_to_scaled_position();
  locked_ = locked;
  emit lockedChanged();
  arm_handle_fade();
  if (cell_) cell_->set_locked(locked);
  animate_background(locked ? LOCKED_ALPHA : UNLOCKED_ALPHA);
}

QVariantList FreeScatter::corner_triangles() const {
  const double s = corner_size();
  QVariantList out;
  for (Corner c : {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight}) {
    // The handle's square in item coordinates (y down).
    const bool right = c == Corner::TopRight || c == Corner::BottomRight;
    const bool top = c == Corner::TopLeft || c == Corner::TopRight;
    const double x0 = right ? width() - s : 0, y0 = top ? 0 : height() - s;
    QVariantList tri;
    // The points are measured with y up, hence 1 - p.y(). With s = 20 and height 100, the
    // bottom-left handle starts at y0 = 80 and its point (0, 0) lands at y = 100.
    for (const QPointF& p : freeform::corner_points(c)) tri.push_back(QPointF(x0 + p.x() * s, y0 + (1 - p.y()) * s));
    out.push_back(tri);
  }
  return out;
}

void FreeScatter::add_gauge(AnalysisWidget* cell) {
  cell_ = cell;
  cell->setParentItem(this);
  // Behind the handles, which the look draws.
  cell->setZ(0);
  cell->setSize(size());
  cell->set_locked(locked_);
}

void FreeScatter::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (cell_) cell_->setSize(size());
  // The triangles depend on the size alone, so a plain move does not make the look recompute them.
  if (now.size() != before.size()) emit corner_trianglesChanged();
}

QSizeF FreeScatter::page_size() const {
  if (QQuickItem* p = parentItem()) return p->size();
  return {};
}

// Flips the y axis: on a page 600 high, a frame at y 100 with height 200 has its lower edge at 600
// - 300 = 300.
QRectF FreeScatter::rect_up() const {
  const double H = page_size().height();
  return {x(), H - (y() + height()), width(), height()};
}

void FreeScatter::set_rect_up(const QRectF& r) {
  const QSizeF page = page_size();
  double w = r.width(), h = r.height();
  // Never below the minimum nor wider or higher than the page.
  if (page.width() > 0) w = std::clamp(w, std::min(min_size(), page.width()), page.width());
  if (page.height() > 0) h = std::clamp(h, std::min(min_size(), page.height()), page.height());
  setSize({w, h});
  // Uses the clamped h, not r.height(), so the lower edge stays at r.y() when the height had to be
  // adjusted.
  setPosition({r.x(), page.height() - (r.y() + h)});
}

void FreeScatter::set_hints(double center_x, double center_y, double size_x, double size_y) {
  hints_ = {center_x, center_y, size_x, size_y};
  apply_hints();
}

// Needs a parent with a real size; until then the fractions are just kept and layout_frames
// applies them later. Example: page width 800, centre 0.25 and size 0.5 give width 400 and x = 200
// - 200 = 0.
void FreeScatter::apply_hints() {
  if (absolute_) return;
  const QSizeF page = page_size();
  if (page.width() <= 0 || page.height() <= 0) return;
  const double w = hints_.size_x * page.width(), h = hints_.size_y * page.height();
  set_rect_up({hints_.center_x * page.width() - w / 2, hints_.center_y * page.height() - h / 2, w, h});
}

void FreeScatter::convert_to_scaled_position() {
  const QSizeF page = page_size();
  if (page.width() <= 0 || page.height() <= 0) return;
  hints_ = freeform::to_fractions(rect_up(), page);
  // Cleared before apply_hints, which returns early while it is set. Applying the clamped centre
  // is what snaps a frame dragged over the edge back onto the page.
  absolute_ = false;
  apply_hints();
}

// The order of the checks matters. A touch already held is consumed again without restarting the
// drag, and while the view is in gauge editing a new press is consumed but not recorded, so it can
// neither move a frame nor reach the gauge beneath.
bool FreeScatter::touch_down(int id, QPointF pos) {
  const bool holding = std::find(touches_.begin(), touches_.end(), id) != touches_.end();
  if (holding) return true;
  if (view_parent && view_parent->gauge_editing()) return true;
  if (locked_) return false;
  const QRectF frame(position(), size());
  if (!frame.contains(pos)) return false;
  absolute_ = true;
  // Only the first touch defines the drag; its start, offset and size are the fixed reference for
  // later moves and are stored with y up.
  if (touches_.empty()) {
    const double H = page_size().height();
    const QPointF up(pos.x(), H - pos.y());
    const QRectF r = rect_up();
    drag_.start = up;
    drag_.offset = up - r.topLeft();
    drag_.start_size = r.size();
    // Clears the corner of the previous drag; if no handle square contains the touch, it stays
    // empty and the drag is a move.
    drag_.corner.reset();
    if (view_parent) view_parent->set_gauge_editing(true);
    animate_background(DRAG_MOVE_ALPHA);
    const double s = corner_size();
    const QPointF local = pos - position();
    for (Corner c : {Corner::BottomRight, Corner::TopRight, Corner::TopLeft, Corner::BottomLeft}) {
      const bool right = c == Corner::TopRight || c == Corner::BottomRight;
      const bool top = c == Corner::TopLeft || c == Corner::TopRight;
      const QRectF square(right ? width() - s : 0, top ? 0 : height() - s, s, s);
      if (square.contains(local)) {
        drag_.corner = c;
        break;
      }
    }
    if (drag_.corner) setCursor(Qt::SizeFDiagCursor);
  }
  touches_.push_back(id);
  if (cell_) cell_->touched();
  return true;
}

bool FreeScatter::touch_move(int id, QPointF pos) {
  const QSizeF page = page_size();
  // Beyond the page the event is consumed and the frame stays where the last position inside put
  // it.
  if (pos.x() < 0 || pos.y() < 0 || pos.x() > page.width() || pos.y() > page.height()) return true;
  const bool holding = std::find(touches_.begin(), touches_.end(), id) != touches_.end();
  if (locked_ || !holding) return false;
  // With more than one touch held the frame stands still.
  if (touches_.size() == 1) {
    const QPointF up(pos.x(), page.height() - pos.y());
    if (drag_.corner) {
      set_rect_up(freeform::corner_resize(drag_, up, rect_up(), page, min_size()));
    } else {
      // A move may push the frame partly off the page; touch_up brings it back.
      const QPointF corner = freeform::move_to(drag_, up);
      setPosition({corner.x(), page.height() - (corner.y() + height())});
    }
    if (QRectF(position(), size()).contains(pos)) arm_handle_bright();
  }
  return true;
}

// Does nothing for an id that was not recorded at the press, so a swallowed press has no effect on
// its release either.
bool FreeScatter::touch_up(int id, QPointF) {
  auto it = std::find(touches_.begin(), touches_.end(), id);
  if (it == touches_.end()) return false;
  if (view_parent) view_parent->set_gauge_editing(false);
  touches_.erase(it);
  if (touches_.empty()) {
    animate_background(UNLOCKED_ALPHA);
    unsetCursor();
  }
  // Must run before the callback, so that the save it requests finds the position as fractions.
  convert_to_scaled_position();
  on_position_updated();
  return true;
}

void FreeScatter::pointer_at(QPointF pos) {
  if (locked_ || touches_.size() >= 2) return;
  if (QRectF(position(), size()).contains(pos)) {
    arm_handle_bright();
  } else {
    arm_handle_fade();
  }
}

bool FreeScatter::handle_pointer_event(QEvent* event) {
  if (!event->isPointerEvent()) return false;
  auto* pe = static_cast<QPointerEvent*>(event);
  QQuickItem* container = parentItem();
  if (!container) return false;
  bool consumed = false;
  for (const QEventPoint& point : pe->points()) {
    // The event may have been addressed to a child, so the position is taken from the scene and
    // mapped to the container, the frame of reference the touch methods expect.
    const QPointF pos = container->mapFromScene(point.scenePosition());
    const int id = point.id();
    bool taken = false;
    switch (point.state()) {
      case QEventPoint::Pressed:
        taken = touch_down(id, pos);
        // touch_down also returns true for presses it merely swallows. The grab is taken only for
        // a recorded id, so that its moves and release come to this item even when the pointer
        // leaves the frame.
        if (taken && std::find(touches_.begin(), touches_.end(), id) != touches_.end()) {
          pe->setExclusiveGrabber(point, this);
        }
        break;
      case QEventPoint::Updated:
        taken = touch_move(id, pos);
        break;
      case QEventPoint::Released:
        taken = touch_up(id, pos);
        break;
      default:
        break;
    }
    consumed = consumed || taken;
  }
  return consumed;
}

bool FreeScatter::childMouseEventFilter(QQuickItem* item, QEvent* event) {
  // The cell's gear panel and option buttons keep their own presses.
  for (QQuickItem* p = item; p && p != this; p = p->parentItem()) {
    const QString name = p->objectName();
    if (name == QLatin1String("gear_panel") || name == QLatin1String("options_bar")) return false;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return handle_pointer_event(event);
    default:
      return false;
  }
}

void FreeScatter::mousePressEvent(QMouseEvent* event) { event->setAccepted(handle_pointer_event(event)); }
void FreeScatter::mouseMoveEvent(QMouseEvent* event) { event->setAccepted(handle_pointer_event(event)); }
void FreeScatter::mouseReleaseEvent(QMouseEvent* event) { event->setAccepted(handle_pointer_event(event)); }
void FreeScatter::touchEvent(QTouchEvent* event) { event->setAccepted(handle_pointer_event(event)); }

void FreeScatter::hoverMoveEvent(QHoverEvent* event) {
  if (QQuickItem* container = parentItem()) pointer_at(container->mapFromScene(event->scenePosition()));
  // Ignored so that hovering is observed here without being consumed.
  event->ignore();
}

void FreeScatter::hoverLeaveEvent(QHoverEvent* event) {
  if (!locked_ && touches_.size() < 2) arm_handle_fade();
  event->ignore();
}

void FreeScatter::animate_background(double to) {
  // Starts from the present alpha, so an animation begun halfway through another does not jump.
  background_anim_.start(background_alpha_, to, ALPHA_DURATION, [this](double a) { set_background_alpha(a); });
}

void FreeScatter::set_background_alpha(double a) {
  if (a == background_alpha_) return;
  background_alpha_ = a;
  emit background_alphaChanged();
}

void FreeScatter::set_handle_alpha(double a) {
  if (a == handle_alpha_) return;
  handle_alpha_ = a;
  emit handle_alphaChanged();
}

// Each call drops the pending fade and waits the full delay again, so it counts from the latest
// call. The starting alpha is read when the callback runs, not when it is armed.
void FreeScatter::arm_handle_fade() {
  if (handle_fade_) handle_fade_->cancel();
  handle_fade_ = frame_clock().schedule_once(lifeline_.guard([this](double) {
    handle_anim_.start(handle_alpha_, HANDLE_INACTIVE_ALPHA, ALPHA_DURATION, [this](double a) { set_handle_alpha(a); });
  }), HANDLE_FADE_DELAY);
}

void FreeScatter::arm_handle_bright() {
  if (handle_bright_) handle_bright_->cancel();
  handle_bright_ = frame_clock().schedule_once(lifeline_.guard([this](double) {
    handle_anim_.start(handle_alpha_, HANDLE_ACTIVE_ALPHA, ALPHA_DURATION, [this](double a) { set_handle_alpha(a); });
  }), HANDLE_BRIGHT_DELAY);
}

// ---- FreeformView ----

FreeformView::FreeformView(QQuickItem* parent) : BaseConfigurableAnalysisPage(parent), frames_(new QQuickItem(this)) {
  dash_type = TYPE;
  frames_->setObjectName(QStringLiteral("frames"));
}

void FreeformView::componentComplete() {
  BaseConfigurableAnalysisPage::componentComplete();
  // The frame container stays the page's frontmost child (besides the border), in front of the look's hint.
  const QList<QQuickItem*> kids = childItems();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (*it == frames_) break;
    if ((*it)->objectName() != QLatin1String("page_border")) {
      frames_->stackAfter(*it);
      break;
    }
  }
}

void FreeformView::geometryChange(const QRectF& now, const QRectF& before) {
  BaseConfigurableAnalysisPage::geometryChange(now, before);
  layout_frames();
}

void FreeformView::layout_frames() {
  frames_->setPosition({0, 0});
  // The container is sized first, because each frame computes its pixels from its parent's size.
  frames_->setSize(size());
  for (auto* f : frame_list()) f->apply_hints();
}

// Returns a separate list, so callers may remove frames while going through it.
std::vector<FreeScatter*> FreeformView::frame_list() const {
  std::vector<FreeScatter*> out;
  for (auto* k : frames_->childItems()) {
    if (auto* f = qobject_cast<FreeScatter*>(k)) out.push_back(f);
  }
  return out;
}

void FreeformView::set_gauge_editing(bool editing) {
  if (editing == gauge_editing_) return;
  gauge_editing_ = editing;
  emit gauge_editingChanged();
}

FreeScatter* FreeformView::place_frame(AnalysisWidget* cell, double center_x, double center_y, double size_x,
                                       double size_y) {
  cell->set_locked(locked());
  auto* frame = qobject_cast<FreeScatter*>(create_qml_item("src/views/analysis/FreeScatter.qml"));
  if (!frame) frame = new FreeScatter();
  frame->view_parent = this;
  // The parent comes before set_hints, which needs the container's size to place the frame, and
  // the lock state before add_gauge, which hands it on to the cell.
  frame->setParentItem(frames_);
  frame->set_locked(locked());
  frame->add_gauge(cell);
  frame->set_hints(center_x, center_y, size_x, size_y);
  frame->on_position_updated = [this] { schedule_save_config(); };
  // In front of every other frame.
  const QList<QQuickItem*> kids = frames_->childItems();
  if (!kids.isEmpty() && kids.last() != frame) frame->stackAfter(kids.last());
  return frame;
}

void FreeformView::remove_frames() {
  for (auto* f : frame_list()) {
    if (AnalysisWidget* cell = f->get_gauge()) {
      remove_analysis_widget(cell, false);
    } else {
      // Detaching takes the frame out of frame_list at once, while the object itself is deleted
      // later by the event loop.
      f->setParentItem(nullptr);
      f->deleteLater();
    }
  }
}

// Existing frames are removed before the configured ones are built, in list order, so later
// entries lie in front. A missing or non-numeric fraction counts as 0.5, and centres are clamped:
// center_x 0.9 with size_hint_x 0.5 becomes 0.75.
void FreeformView::init_view() {
  const Json config = start_loading();
  const Json& locked = json::get_or_null(config, "locked");
  set_locked(locked.is_boolean() && locked.get<bool>());
  layout_frames();
  remove_frames();
  const Json& gauges = json::get_or_null(config, "gauges");
  if (gauges.is_array()) {
    for (const Json& entry : gauges) {
      AnalysisWidget* cell = create_analysis_widget();
      const Json& gauge = json::get_or_null(entry, "config");
      cell->update_gauge(JsonNode(gauge.is_object() ? gauge : Json::object()));
      auto number = [&entry](const char* key, double def) {
        const Json& v = json::get_or_null(entry, key);
        return v.is_number() ? v.get<double>() : def;
      };
      const double sx = number("size_hint_x", 0.5), sy = number("size_hint_y", 0.5);
      place_frame(cell, freeform::clamp_center(number("center_x", 0.5), sx),
                  freeform::clamp_center(number("center_y", 0.5), sy), sx, sy);
    }
  }
  is_loading = false;
  schedule_save_config();
}

void FreeformView::add_new_gauge() {
  if (locked()) {
    toast(QString::fromLatin1(DASHBOARD_LOCKED_MSG));
    return;
  }
  AnalysisWidget* cell = create_analysis_widget();
  place_frame(cell, 0.5, 0.5, 0.5, 0.5);
  // The cell may be deleted before the next frame comes; the QPointer then reads null and no
  // dialog is opened.
  QPointer<AnalysisWidget> guarded(cell);
  frame_clock().next_frame(lifeline_.guard([guarded](double) {
    if (guarded) guarded->show_customize_dialog();
  }));
}

void FreeformView::set_locked(bool locked) {
  // Compared before the base call, which receives the new state; afterwards the difference could
  // no longer be relied on.
  const bool changed = locked != this->locked();
  BaseConfigurableAnalysisPage::set_locked(locked);
  if (!changed) return;
  for (auto* f : frame_list()) f->set_locked(locked);
  schedule_save_config();
}

Json FreeformView::get_page_config() {
  Json gauges = Json::array();
  for (auto* f : frame_list()) {
    // Not a pure read: a frame still placed in pixels is converted and snapped first, so that the
    // stored fractions match what is on screen. Entries follow the stacking order, which init_view
    // relies on to restore it.
    f->convert_to_scaled_position();
    AnalysisWidget* cell = f->get_gauge();
    if (!cell) continue;
    const freeform::Fractions h = f->hints();
    gauges.push_back({{"center_x", h.center_x},
                      {"center_y", h.center_y},
                      {"size_hint_x", h.size_x},
                      {"size_hint_y", h.size_y},
                      {"config", cell->gauge_config() ? *cell->gauge_config() : Json::object()}});
  }
  Json config = page_config_base();
  config["gauges"] = gauges;
  return config;
}

void FreeformView::save_config() {
  write_page_config();
  // The empty flag is refreshed only here, so the look learns of a first or last gauge when the
  // save runs, not at the moment of the change.
  const bool empty = frame_list().empty();
  if (empty != empty_gauges_) {
    empty_gauges_ = empty;
    emit empty_gaugesChanged();
  }
}

}  // namespace velquist
