#pragma once
// The grouped layout ("flowgauge", "Grouped Layout"): rows of gauge cells stacked top to bottom in a
// vertically scrolling page. Each row (GaugePanel in a GaugeSplitter) has its own height, changed by
// dragging the strip at its lower edge, and its cells share its width; a slide-in strip of three buttons
// adds a gauge to the row, inserts a row below it or deletes it. FlowGaugeView.qml, GaugeSplitter.qml and
// GaugePanel.qml draw the parts; the logic, the geometry and the stored form are here. GUI thread only.
#include "util/clock_animation.h"
#include "views/analysis/analysis_page.h"

#include <QColor>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace velquist {

// The row's content: the hint while it holds no cell, the cells side by side, and the button strip.
class GaugePanel : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(GaugePanelBase)
  Q_PROPERTY(bool locked READ locked WRITE set_locked NOTIFY lockedChanged)
  Q_PROPERTY(QColor user_note_color READ user_note_color NOTIFY user_note_colorChanged)
  Q_PROPERTY(double strip_x READ strip_x NOTIFY strip_xChanged)
  Q_PROPERTY(double strip_width READ strip_width CONSTANT)
  // The strip's texture, resource/uix/vtab.png.
  Q_PROPERTY(QUrl texture_source READ texture_source CONSTANT)

 public:
  static constexpr double POPUP_WIDTH_DP = 22.5;
  static constexpr double ANIMATION_DURATION = 0.5;
  static constexpr double AUTOHIDE_DELAY = 5.0;
  static constexpr double AUTOSHOW_DELAY = 0.01;
  static constexpr double CELL_SPACING_DP = 5;

  explicit GaugePanel(QQuickItem* parent = nullptr);
  ~GaugePanel() override;

  std::function<void()> on_add_gauge = [] {};
  std::function<void()> on_insert_panel = [] {};
  std::function<void()> on_delete_panel = [] {};

  bool locked() const { return locked_; }
  void set_locked(bool locked);
  QColor user_note_color() const;
  double strip_x() const { return strip_x_; }
  double strip_width() const;
  static QUrl texture_source();

  // Appends a cell container at the right end of the row and refreshes the hint.
  void add_gauge_widget(QQuickItem* container);
  // The row's cell containers, left to right.
  std::vector<QQuickItem*> gauge_widget_children() const;
  // The cells of the row, left to right.
  std::vector<AnalysisWidget*> cells() const;

  // The strip: slides in (and re-arms the hide) or out.
  Q_INVOKABLE void show_buttons();
  Q_INVOKABLE void hide_buttons();
  // The strip's buttons and the hint's icon.
  Q_INVOKABLE void add_gauge_pressed();
  Q_INVOKABLE void insert_panel_pressed();
  Q_INVOKABLE void delete_panel_pressed();
  Q_INVOKABLE void hint_pressed();
  // A touch inside the row: an unlocked row shows its strip first.
  Q_INVOKABLE void touched();

 signals:
  void lockedChanged();
  void user_note_colorChanged();
  void strip_xChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void layout_cells();
  void set_strip_x(double x);

  bool locked_ = false;
  QQuickItem* cells_box_;
  double strip_x_;
  ClockAnimation strip_anim_;
  ClockEventPtr hide_event_;
  Lifeline lifeline_;
};

// A row: one GaugePanel above a drag strip that resizes it from its bottom edge.
class GaugeSplitter : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(GaugeSplitterBase)
  Q_PROPERTY(double strip_size READ strip_size NOTIFY strip_sizeChanged)
  Q_PROPERTY(bool resizing_locked READ resizing_locked NOTIFY strip_sizeChanged)

 public:
  static constexpr double DEFAULT_HEIGHT_DP = 200;
  static constexpr double MIN_HEIGHT_DP = 120;
  static constexpr double STRIP_DP = 8;
  static constexpr double PADDING_DP = 1;

  explicit GaugeSplitter(QQuickItem* parent = nullptr);

  void set_panel(GaugePanel* panel);
  GaugePanel* panel() const { return panel_; }
  // The extra strip thickness while unlocked: 20 dp on mobile platforms, 10 dp elsewhere.
  static double unlocked_extra();
  bool resizing_locked() const { return resizing_locked_.value_or(false); }
  // The first assignment only sets the strip; later ones move the row's height by the extra thickness so
  // the gauges keep theirs.
  void set_resizing_locked(bool locked);
  double strip_size() const;
  // The drag strip: the row's height follows the pointer (never below the minimum); release saves.
  Q_INVOKABLE void drag_by(double dy);
  Q_INVOKABLE void drag_released();
  std::function<void()> on_release = [] {};

 signals:
  void strip_sizeChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  void layout_panel();
  GaugePanel* panel_ = nullptr;
  std::optional<bool> resizing_locked_;
};

class FlowGaugeView : public BaseConfigurableAnalysisPage {
  Q_OBJECT
  QML_NAMED_ELEMENT(FlowGaugeViewBase)
  Q_PROPERTY(double content_height READ content_height NOTIFY content_heightChanged)
  Q_PROPERTY(double rows_left_padding READ rows_left_padding NOTIFY content_heightChanged)

 public:
  static constexpr const char* TYPE = "flowgauge";
  static constexpr double TOP_PADDING_DP = 20;
  static constexpr double BOTTOM_PADDING_DP = 50;
  static constexpr double LEFT_PADDING_DP = 20;
  static constexpr double ADD_BOX_DP = 58;

  explicit FlowGaugeView(QQuickItem* parent = nullptr);

  void init_view() override;
  Json get_page_config() override;
  void save_config() override;
  void set_locked(bool locked) override;
  // The host's "Add gauge": a gauge in the most recently created row still on the page.
  void add_new_gauge() override;
  // The bottom button: a new row at the bottom, then a gauge in it.
  Q_INVOKABLE void add_gauge_group();

  // Rows top to bottom.
  const std::vector<GaugeSplitter*>& rows() const { return rows_; }
  double content_height() const { return content_height_; }
  double rows_left_padding() const { return left_padding_; }

 signals:
  void content_heightChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  // A new row directly below `above`, or at the bottom when none.
  GaugeSplitter* insert_row(GaugeSplitter* above);
  void add_gauge_to(GaugePanel* panel);
  void delete_row(GaugeSplitter* row);
  void insert_row_pressed(GaugeSplitter* row);
  bool refuse_when_locked();
  void apply_lock();
  void layout_rows();
  QQuickItem* rows_container();

  QQuickItem* rows_container_ = nullptr;
  std::vector<GaugeSplitter*> rows_;
  // Every row made, in creation order (deleted ones are skipped when looked up).
  std::vector<QPointer<GaugePanel>> created_;
  double content_height_ = 0;
  double left_padding_ = 0;
};

}  // namespace velquist
