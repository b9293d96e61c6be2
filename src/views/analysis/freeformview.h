#pragma once
// The freeform layout ("freeform", "Freeform Layout"): each gauge cell in its own frame (FreeScatter),
// placed anywhere on the page, moved by dragging, resized from its four corners, stacked back to front.
// At rest a frame is placed by fractions of the page (size and centre), so the arrangement follows the
// page's size; while it is dragged it is placed in pixels and converted back on release, snapping back
// inside the page. The geometry rules are the free functions below, in the page's coordinates measured
// from its lower-left corner (y up). FreeformView.qml and FreeScatter.qml draw the parts. GUI thread only.
#include "util/clock_animation.h"
#include "views/analysis/analysis_page.h"

#include <QColor>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

namespace freeform {

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// The triangle of a corner handle: three points as fractions (x, y) of its square, y up.
std::vector<QPointF> corner_points(Corner corner);
const char* corner_name(Corner corner);
// Clamps a centre fraction into [size / 2, 1 - size / 2].
double clamp_center(double center, double size);

// What a touch held on a frame since it went down knows.
struct Drag {
  std::optional<Corner> corner;  // none: moving
  QPointF start;                 // the touch's position when it went down
  QPointF offset;                // from the frame's lower-left corner
  QSizeF start_size;
};

// The frame (lower-left corner and size, y up) after the touch moved to `touch` while resizing from a
// corner. Each axis changes only when its new size is at least min_size and its new span lies within the
// page; the top-left corner keeps the right edge where it was, as the bottom-left corner does.
QRectF corner_resize(const Drag& drag, QPointF touch, const QRectF& frame, QSizeF page, double min_size);
// The frame's lower-left corner while it is moved (not limited to the page).
QPointF move_to(const Drag& drag, QPointF touch);
// Size and centre fractions of a frame in a page, the centre clamped so the frame lies on the page.
struct Fractions {
  double center_x, center_y, size_x, size_y;
};
Fractions to_fractions(const QRectF& frame, QSizeF page);

}  // namespace freeform

class FreeformView;

// The corner handle: a triangle in the half of its square that touches its corner.
class DragCorner : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
 public:
  // 30 dp on mobile platforms or small screens, 20 dp elsewhere.
  static double default_size();
};

class FreeScatter : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(FreeScatterBase)
  Q_PROPERTY(bool locked READ locked WRITE set_locked NOTIFY lockedChanged)
  Q_PROPERTY(double background_alpha READ background_alpha NOTIFY background_alphaChanged)
  Q_PROPERTY(double handle_alpha READ handle_alpha NOTIFY handle_alphaChanged)
  Q_PROPERTY(double corner_size READ corner_size CONSTANT)
  // The four handles' triangles in item coordinates (y down), each a list of three points, in the order
  // "tl", "tr", "bl", "br".
  Q_PROPERTY(QVariantList corner_triangles READ corner_triangles NOTIFY corner_trianglesChanged)

 public:
  static constexpr double ALPHA_DURATION = 0.5;
  static constexpr double UNLOCKED_ALPHA = 0.7;
  static constexpr double LOCKED_ALPHA = 0.0;
  static constexpr double DRAG_MOVE_ALPHA = 1.0;
  static constexpr double HANDLE_ACTIVE_ALPHA = 1.0;
  static constexpr double HANDLE_INACTIVE_ALPHA = 0.0;
  static constexpr double HANDLE_FADE_DELAY = 2.0;
  static constexpr double HANDLE_BRIGHT_DELAY = 0.1;
  static double min_size();

  explicit FreeScatter(QQuickItem* parent = nullptr);
  ~FreeScatter() override;

  FreeformView* view_parent = nullptr;
  std::function<void()> on_position_updated = [] {};

  bool locked() const { return locked_; }
  void set_locked(bool locked);
  double background_alpha() const { return background_alpha_; }
  double handle_alpha() const { return handle_alpha_; }
  double corner_size() const { return DragCorner::default_size(); }
  QVariantList corner_triangles() const;

  void add_gauge(AnalysisWidget* cell);
  AnalysisWidget* get_gauge() const { return cell_; }
  // The rest position, as fractions of the frame container.
  void set_hints(double center_x, double center_y, double size_x, double size_y);
  freeform::Fractions hints() const { return hints_; }
  bool at_rest() const { return !absolute_; }
  void convert_to_scaled_position();
  // Places the frame from its fractions in the container (nothing while it is dragged).
  void apply_hints();

  // Touches, in the frame container's coordinates (y down, as the window gives them); true when consumed.
  bool touch_down(int id, QPointF pos);
  bool touch_move(int id, QPointF pos);
  bool touch_up(int id, QPointF pos);
  // The pointer hovers at pos (container coordinates).
  void pointer_at(QPointF pos);
  std::size_t held_touches() const { return touches_.size(); }
  std::optional<freeform::Corner> active_corner() const { return drag_.corner; }

 signals:
  void lockedChanged();
  void background_alphaChanged();
  void handle_alphaChanged();
  void corner_trianglesChanged();

 protected:
  bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void touchEvent(QTouchEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  bool handle_pointer_event(QEvent* event);
  QSizeF page_size() const;
  // The frame in container coordinates measured from the lower-left corner (y up), and back.
  QRectF rect_up() const;
  void set_rect_up(const QRectF& r);
  void animate_background(double to);
  void set_background_alpha(double a);
  void set_handle_alpha(double a);
  void arm_handle_fade();
  void arm_handle_bright();

  bool locked_ = true;
  double background_alpha_ = 0;
  double handle_alpha_ = 0;
  AnalysisWidget* cell_ = nullptr;
  freeform::Fractions hints_{0.5, 0.5, 0.5, 0.5};
  bool absolute_ = false;
  std::vector<int> touches_;
  freeform::Drag drag_;
  ClockAnimation background_anim_, handle_anim_;
  ClockEventPtr handle_fade_, handle_bright_;
  Lifeline lifeline_;
};

class FreeformView : public BaseConfigurableAnalysisPage {
  Q_OBJECT
  QML_NAMED_ELEMENT(FreeformViewBase)
  Q_PROPERTY(bool empty_gauges READ empty_gauges NOTIFY empty_gaugesChanged)
  Q_PROPERTY(bool gauge_editing READ gauge_editing NOTIFY gauge_editingChanged)

 public:
  static constexpr const char* TYPE = "freeform";

  explicit FreeformView(QQuickItem* parent = nullptr);

  void init_view() override;
  Json get_page_config() override;
  void save_config() override;
  void set_locked(bool locked) override;
  Q_INVOKABLE void add_new_gauge() override;

  bool empty_gauges() const { return empty_gauges_; }
  bool gauge_editing() const { return gauge_editing_; }
  void set_gauge_editing(bool editing);
  // The frame container and its frames, back to front.
  QQuickItem* frames() const { return frames_; }
  std::vector<FreeScatter*> frame_list() const;
  FreeScatter* place_frame(AnalysisWidget* cell, double center_x, double center_y, double size_x, double size_y);

 signals:
  void empty_gaugesChanged();
  void gauge_editingChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void layout_frames();
  void remove_frames();

  QQuickItem* frames_;
  bool empty_gauges_ = false;
  bool gauge_editing_ = false;
};

}  // namespace velquist
