/*
 * Slides a panel's movable part in and out at the right edge of the drawable area. The setters
 * take the items and listen to their size, visibility and window; show() and hide() work out a
 * target x and give it to the one slide animation, which sets the hidden flag when it ends. The
 * same two methods say whether Escape is wanted, and update_esc_binding() weighs that against the
 * panel's visibility. Widgets and their boxes may arrive in either order.
 */
#include "uix/flyin/flyin_panel_controller.h"

#include "theme/metrics.h"
#include "uix/util/window_util.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>

#include <cmath>

namespace velquist {

FlyinPanelController::FlyinPanelController(QObject* parent)
    : QObject(parent), self_(std::make_shared<FlyinPanelController*>(this)) {
  // The timer's callback holds the shared cell only weakly, so a call that comes after destruction
  // finds it gone or null and does nothing.
  std::weak_ptr<FlyinPanelController*> self = self_;
  hide_timer_ = frame_clock().create_trigger(
      [self](double) {
        if (auto s = self.lock(); s && *s) (*s)->hide();
      },
      SESSION_HIDE_DELAY);
  // Escape is wanted from the start; it is taken once the panel is shown in a window.
  esc_wanted_ = true;
}

FlyinPanelController::~FlyinPanelController() {
  *self_ = nullptr;
  hide_timer_->cancel();
  // The slide's end callback uses a plain this, so the slide must not outlive the object.
  slide_.stop();
}

double FlyinPanelController::handle_width() const { return dp(FLYING_HANDLE_WIDTH_DP); }

double FlyinPanelController::in_out_cubic(double t) {
  if (t < 0.5) return 4 * t * t * t;
  const double f = -2 * t + 2;
  return 1 - f * f * f / 2;
}

// ------------------------------------------------------------------------------------------ parts

void FlyinPanelController::set_panel(QQuickItem* item) {
  if (item == panel_) return;
  // Drops all connections from the old panel to this object, the lambda below included, since it
  // was connected with this as its context.
  if (panel_) disconnect(panel_, nullptr, this, nullptr);
  panel_ = item;
  if (panel_) {
    connect(panel_, &QQuickItem::xChanged, this, &FlyinPanelController::on_right_edge_moved);
    connect(panel_, &QQuickItem::widthChanged, this, &FlyinPanelController::on_right_edge_moved);
    connect(panel_, &QQuickItem::visibleChanged, this, &FlyinPanelController::update_esc_binding);
    connect(panel_, &QQuickItem::windowChanged, this, [this] {
      // The key chain belongs to a window: bind again in the new one.
      if (esc_handler_bound()) {
        disable_esc_handler();
        emit esc_handler_boundChanged();
      }
      update_esc_binding();
    });
  }
  update_esc_binding();
  on_right_edge_moved();
  emit partsChanged();
}

void FlyinPanelController::set_flyin(QQuickItem* item) {
  if (item == flyin_) return;
  if (flyin_) disconnect(flyin_, nullptr, this, nullptr);
  flyin_ = item;
  if (flyin_) connect(flyin_, &QQuickItem::widthChanged, this, &FlyinPanelController::on_right_edge_moved);
  on_right_edge_moved();
  emit partsChanged();
}

void FlyinPanelController::set_content(QQuickItem* item) {
  if (item == content_) return;
  content_ = item;
  // The widget may have been added before its box was known; add_widget() then only stored it, and
  // it is placed here.
  if (content_ && !widgets_.empty() && widgets_[0]) fit(widgets_[0], content_);
  emit partsChanged();
}

void FlyinPanelController::set_handle(QQuickItem* item) {
  if (item == handle_) return;
  handle_ = item;
  if (handle_ && widgets_.size() > 1 && widgets_[1]) fit(widgets_[1], handle_);
  emit partsChanged();
}

// Puts the child into the box and keeps it at the box's size. With the child as context, the
// connections end when either item is destroyed. The parent check stops an old box from resizing a
// child that has since moved to another one.
void FlyinPanelController::fit(QQuickItem* child, QQuickItem* box) {
  child->setParentItem(box);
  child->setPosition({0, 0});
  child->setSize(box->size());
  QPointer<QQuickItem> c = child;
  auto follow = [c, box] {
    if (c && c->parentItem() == box) c->setSize(box->size());
  };
  connect(box, &QQuickItem::widthChanged, child, follow);
  connect(box, &QQuickItem::heightChanged, child, follow);
}

void FlyinPanelController::add_widget(QQuickItem* widget) {
  if (!widget) return;
  // Checked before storing, so a refused widget leaves the list unchanged. A null widget takes no
  // place.
  if (widgets_.size() >= 2) throw FlyinPanelException(kTooManyWidgets);
  widgets_.emplace_back(widget);
  QQuickItem* box = widgets_.size() == 1 ? content_.data() : handle_.data();
  if (box) fit(widget, box);  // else placed once the box is known
}

// Turns the C++ exception into a JS error, since it must not pass through the QML engine. Without
// an engine a warning is left.
void FlyinPanelController::add_widget_qml(QQuickItem* widget) {
  try {
    add_widget(widget);
  } catch (const FlyinPanelException& e) {
    if (QJSEngine* engine = qjsEngine(this)) {
      engine->throwError(QString::fromLatin1(e.what()));
    } else {
      qmlWarning(this) << e.what();
    }
  }
}

QQmlListProperty<QQuickItem> FlyinPanelController::widgets() {
  return {this, nullptr, &FlyinPanelController::list_append, &FlyinPanelController::list_count,
          &FlyinPanelController::list_at, nullptr};
}

void FlyinPanelController::list_append(QQmlListProperty<QQuickItem>* list, QQuickItem* item) {
  auto* self = static_cast<FlyinPanelController*>(list->object);
  try {
    self->add_widget(item);
  } catch (const FlyinPanelException& e) {
    // A layout that declares a third widget: the widget is left out and the layout is told why.
    qmlWarning(self->panel_ ? static_cast<QObject*>(self->panel_) : self) << e.what();
    if (item) item->setVisible(false);
  }
}

qsizetype FlyinPanelController::list_count(QQmlListProperty<QQuickItem>* list) {
  return static_cast<qsizetype>(static_cast<FlyinPanelController*>(list->object)->widgets_.size());
}

// Gives null for an index out of range, and also for a widget destroyed since, which list_count()
// still counts.
QQuickItem* FlyinPanelController::list_at(QQmlListProperty<QQuickItem>* list, qsizetype index) {
  auto* self = static_cast<FlyinPanelController*>(list->object);
  return index >= 0 && static_cast<std::size_t>(index) < self->widgets_.size()
             ? self->widgets_[static_cast<std::size_t>(index)].data()
             : nullptr;
}

// ------------------------------------------------------------------------------------------ sliding

double FlyinPanelController::drawable_right() const {
  const QRectF area = app_rendering_coords(panel_ ? panel_->window() : nullptr);
  return area.x() + area.width();
}

// Subtracts the panel's scene position: with the panel's left edge at 100, scene x 900 becomes
// 800.
double FlyinPanelController::local_x(double scene_x) const {
  if (!panel_) return scene_x;
  return scene_x - panel_->mapToScene(QPointF(0, 0)).x();
}

void FlyinPanelController::set_hidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  emit is_hiddenChanged();
}

// Without a sliding part there is nothing to animate, so the flag changes at once. Otherwise the
// slide starts from the present x, and one reversed halfway goes on from there without a jump.
void FlyinPanelController::slide_to(double x, bool hidden_at_end) {
  if (!flyin_) {
    set_hidden(hidden_at_end);
    return;
  }
  QPointer<QQuickItem> flyin = flyin_;
  slide_.start(
      flyin_->x(), x, ANIMATION_DURATION,
      [flyin](double v) {
        if (flyin) flyin->setX(v);
      },
      [this, hidden_at_end] { set_hidden(hidden_at_end); }, &FlyinPanelController::in_out_cubic);
}

void FlyinPanelController::show() {
  set_esc_wanted(true);
  const double content_width = content_ ? content_->width() : 0;
  // With the panel at scene x 0, a right edge at 1000, content 300 wide and a handle of 20, the
  // target is 680; hide() goes to 980.
  const double target = local_x(drawable_right() - content_width - handle_width());
  last_show_ = frame_clock().now();
  slide_to(target, false);
}

void FlyinPanelController::hide(bool now) {
  set_esc_wanted(false);
  const double target = local_x(drawable_right() - handle_width());
  if (now) {
    hide_timer_->cancel();
    // The slide is stopped before x is set, as a running one would overwrite the position on its
    // next frame.
    slide_.stop();
    if (flyin_) flyin_->setX(target);
    set_hidden(true);
    return;
  }
  slide_to(target, true);
}

void FlyinPanelController::toggle() {
  // The flag changes only when a slide has finished: a second toggle during a slide repeats it.
  if (hidden_) {
    show();
  } else {
    hide();
  }
}

// Places the sliding part directly, without animation, when a width or the panel's x changes. In a
// panel 400 wide with a handle of 20, a hidden part goes to 380, and a shown part 320 wide goes to
// 80.
void FlyinPanelController::on_right_edge_moved() {
  if (!panel_ || !flyin_) return;
  if (hidden_) {
    flyin_->setX(panel_->width() - handle_width());
  } else {
    flyin_->setX(panel_->width() - flyin_->width());
  }
}

void FlyinPanelController::schedule_hide() {
  // A request this early is dropped, not postponed: after a show at 10.0 s, one at 10.4 s does
  // nothing, while one at 10.6 s hides at about 11.6 s.
  if (last_show_ && frame_clock().now() - *last_show_ < MINIMUM_OPEN_TIME) return;
  hide_timer_->arm();  // armed already: keeps its first deadline
}

void FlyinPanelController::cancel_hide() { hide_timer_->cancel(); }

bool FlyinPanelController::hide_scheduled() const { return hide_timer_->is_armed(); }

bool FlyinPanelController::flyin_collide_point(double x, double y) const {
  if (!flyin_ || !panel_) return false;
  // Mapping into the part's own coordinates makes its present position count, even in the middle
  // of a slide.
  return flyin_->contains(flyin_->mapFromItem(panel_, QPointF(x, y)));
}

// ------------------------------------------------------------------------------------------ Escape

bool FlyinPanelController::on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) {
  // hide() gives up Escape at once, not at the end of the slide, so a second press during the
  // slide is not taken here.
  hide();
  return true;
}

void FlyinPanelController::set_esc_wanted(bool wanted) {
  esc_wanted_ = wanted;
  update_esc_binding();
}

void FlyinPanelController::update_esc_binding() {
  // Only while shown on the current screen: a screen that is not current is invisible.
  const bool want = esc_wanted_ && panel_ && panel_->isVisible() && panel_->window();
  // The state before is kept so that the signal goes out only when the binding has really changed;
  // the method runs on each visibility change and each show or hide.
  const bool was = esc_handler_bound();
  if (want && !was) enable_esc_handler(panel_->window());
  if (!want && was) disable_esc_handler();
  if (esc_handler_bound() != was) emit esc_handler_boundChanged();
}

}  // namespace velquist
