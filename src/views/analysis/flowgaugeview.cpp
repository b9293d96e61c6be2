/*
 * Arranges gauges in stacked rows and handles loading, editing, locking and saving that
 * arrangement. The page keeps the row order in rows_; each row pairs a resizable splitter with a
 * panel whose cells split its width evenly. A button press reaches the panel, goes up through the
 * std::function hooks that insert_row installs, and ends in a page method that checks the lock
 * before changing anything. Geometry runs both ways: a row's height change makes the page restack,
 * while the page's width is passed down to the cells.
 */
#include "views/analysis/flowgaugeview.h"

#include "settings/system_settings.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "uix/toast.h"
#include "util/log.h"
#include "util/resources.h"
#include "util/utils.h"

#include <algorithm>

namespace velquist {

namespace {

// Runs from 0 to 1 with an overshoot: p = 0.5 becomes -0.5 and gives 0.25 * 0.35079 + 1, about
// 1.088, so the strip passes its place slightly before settling.
double out_back(double p) {
  p -= 1.0;
  return p * p * ((1.70158 + 1) * p + 1.70158) + 1.0;
}

// The mirrored curve dips below 0 first: p = 0.5 gives 0.25 * -0.35079, about -0.088, so a strip
// on its way out first moves slightly further in.
double in_back(double p) { return p * p * ((1.70158 + 1.0) * p - 1.70158); }

// A cell's container fills it with the cell.
QQuickItem* wrap_cell(AnalysisWidget* cell) {
  // The cell is the context object of both connections, so they end with it and fill never runs on
  // a deleted cell.
  auto* container = new QQuickItem();
  cell->setParentItem(container);
  auto fill = [container, cell] { cell->setSize(container->size()); };
  QObject::connect(container, &QQuickItem::widthChanged, cell, fill);
  QObject::connect(container, &QQuickItem::heightChanged, cell, fill);
  return container;
}

}  // namespace

// ---- GaugePanel ----

GaugePanel::GaugePanel(QQuickItem* parent) : QQuickItem(parent), cells_box_(new QQuickItem(this)), strip_x_(-dp(POPUP_WIDTH_DP)) {
  cells_box_->setObjectName(QStringLiteral("cells_box"));
  // Removing a cell (its container leaves the box) refreshes the layout and the hint.
  connect(cells_box_, &QQuickItem::childrenChanged, this, [this] {
    layout_cells();
    emit user_note_colorChanged();
  });
  // A row built on a locked page (the lock is applied after building) keeps its strip out.
  frame_clock().schedule_once(lifeline_.guard([this](double) {
    if (!locked_) show_buttons();
  }), AUTOSHOW_DELAY);
}

GaugePanel::~GaugePanel() {
  // Clock work may still refer to this panel, so it is shut off before the members go: the
  // auto-show through the lifeline, the slide by stop and the auto-hide by cancel.
  lifeline_.cut();
  strip_anim_.stop();
  if (hide_event_) hide_event_->cancel();
}

QColor GaugePanel::user_note_color() const {
  if (!cells_box_->childItems().isEmpty()) return QColor(0, 0, 0, 0);
  const Rgba c = ColorScheme::get_dark_primary_text();
  return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

double GaugePanel::strip_width() const { return dp(POPUP_WIDTH_DP); }

QUrl GaugePanel::texture_source() {
  return QUrl::fromLocalFile(QString::fromStdString(resource_path("uix/vtab.png").string()));
}

void GaugePanel::set_locked(bool locked) {
  if (locked != locked_) {
    locked_ = locked;
    emit lockedChanged();
    layout_cells();
  }
  // From here on the code runs even when the lock is unchanged, because cells added since the last
  // call still need the state.
  if (locked_) hide_buttons();
  for (auto* c : cells()) c->set_locked(locked_);
}

void GaugePanel::add_gauge_widget(QQuickItem* container) {
  container->setParentItem(cells_box_);
  layout_cells();
  emit user_note_colorChanged();
}

std::vector<QQuickItem*> GaugePanel::gauge_widget_children() const {
  const QList<QQuickItem*> kids = cells_box_->childItems();
  return {kids.begin(), kids.end()};
}

std::vector<AnalysisWidget*> GaugePanel::cells() const {
  std::vector<AnalysisWidget*> out;
  for (auto* container : gauge_widget_children()) {
    for (auto* k : container->childItems()) {
      if (auto* cell = qobject_cast<AnalysisWidget*>(k)) {
        out.push_back(cell);
        break;
      }
    }
  }
  return out;
}

void GaugePanel::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  layout_cells();
}

void GaugePanel::layout_cells() {
  // While the row can be edited its button strip has a place of its own: it never slides over a cell.
  const double left = locked_ ? 0 : strip_width();
  cells_box_->setPosition({left, 0});
  cells_box_->setSize({std::max(0.0, width() - left), height()});
  const auto kids = gauge_widget_children();
  if (kids.empty()) return;
  const double gap = dp(CELL_SPACING_DP), n = static_cast<double>(kids.size());
  // Gaps lie only between cells: a box 310 wide with a gap of 5 and three cells makes each (310 -
  // 10) / 3 = 100 wide, at x 0, 105 and 210. The return above keeps n from being zero.
  const double w = std::max(0.0, (cells_box_->width() - gap * (n - 1)) / n);
  double x = 0;
  for (auto* k : kids) {
    k->setPosition({x, 0});
    k->setSize({w, height()});
    x += w + gap;
  }
}

void GaugePanel::set_strip_x(double x) {
  if (x == strip_x_) return;
  strip_x_ = x;
  emit strip_xChanged();
}

void GaugePanel::show_buttons() {
  // Starting from the current strip_x_ lets a slide reversed midway continue without a jump. Each
  // call also replaces the pending hide, so the five seconds count from the latest show.
  strip_anim_.start(strip_x_, 0, ANIMATION_DURATION, [this](double x) { set_strip_x(x); }, {}, &out_back);
  if (hide_event_) hide_event_->cancel();
  hide_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { hide_buttons(); }), AUTOHIDE_DELAY);
}

void GaugePanel::hide_buttons() {
  if (hide_event_) hide_event_->cancel();
  hide_event_.reset();
  strip_anim_.start(strip_x_, -dp(POPUP_WIDTH_DP), ANIMATION_DURATION, [this](double x) { set_strip_x(x); }, {}, &in_back);
}

void GaugePanel::add_gauge_pressed() { on_add_gauge(); }
void GaugePanel::insert_panel_pressed() { on_insert_panel(); }
void GaugePanel::delete_panel_pressed() { on_delete_panel(); }

void GaugePanel::hint_pressed() {
  if (gauge_widget_children().empty()) on_add_gauge();
}

void GaugePanel::touched() {
  if (!locked_) show_buttons();
}

// ---- GaugeSplitter ----

GaugeSplitter::GaugeSplitter(QQuickItem* parent) : QQuickItem(parent) { setHeight(dp(DEFAULT_HEIGHT_DP)); }

double GaugeSplitter::unlocked_extra() { return dp(is_mobile_platform() ? 20 : 10); }

double GaugeSplitter::strip_size() const {
  if (resizing_locked()) return dp(STRIP_DP);
  return dp(STRIP_DP) + unlocked_extra();
}

void GaugeSplitter::set_panel(GaugePanel* panel) {
  panel_ = panel;
  panel_->setParentItem(this);
  layout_panel();
}

void GaugeSplitter::set_resizing_locked(bool locked) {
  const bool first = !resizing_locked_.has_value();
  if (!first && *resizing_locked_ == locked) return;
  // Stored before setHeight, because the height change lays out the panel at once using the new
  // strip_size. On a desktop with 1 px per dp, locking takes the row from 200 to 190 and the strip
  // from 18 to 8, so the panel stays 180 high.
  resizing_locked_ = locked;
  if (!first) setHeight(height() + (locked ? -unlocked_extra() : unlocked_extra()));
  emit strip_sizeChanged();
  layout_panel();
}

void GaugeSplitter::drag_by(double dy) {
  if (resizing_locked()) return;
  setHeight(std::max(dp(MIN_HEIGHT_DP), height() + dy));
}

void GaugeSplitter::drag_released() {
  if (!resizing_locked()) on_release();
}

void GaugeSplitter::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  layout_panel();
}

void GaugeSplitter::layout_panel() {
  // The constructor's setHeight already lands here through geometryChange, before set_panel has
  // supplied a panel.
  if (!panel_) return;
  const double pad = dp(PADDING_DP);
  panel_->setPosition({0, pad});
  panel_->setSize({width(), std::max(0.0, height() - 2 * pad - strip_size())});
}

// ---- FlowGaugeView ----

FlowGaugeView::FlowGaugeView(QQuickItem* parent) : BaseConfigurableAnalysisPage(parent) { dash_type = TYPE; }

void FlowGaugeView::componentComplete() {
  BaseConfigurableAnalysisPage::componentComplete();
  rows_container();
}

QQuickItem* FlowGaugeView::rows_container() {
  if (rows_container_) return rows_container_;
  // The look's scrolling content holds the rows; the bare page (no look) holds them itself.
  rows_container_ = findChild<QQuickItem*>(QStringLiteral("rows_container"));
  if (!rows_container_) {
    rows_container_ = new QQuickItem(this);
    rows_container_->setObjectName(QStringLiteral("rows_container"));
  }
  return rows_container_;
}

void FlowGaugeView::init_view() {
  const Json config = start_loading();
  const Json& gauges = json::get_or_null(config, "gauges");
  if (gauges.is_array()) {
    for (const Json& row_entries : gauges) {
      GaugeSplitter* row = insert_row(nullptr);
      if (!row_entries.is_array()) continue;
      for (const Json& entry : row_entries) {
        AnalysisWidget* cell = create_analysis_widget();
        const Json& gauge = json::get_or_null(entry, "config");
        cell->update_gauge(JsonNode(gauge.is_object() ? gauge : Json::object()));
        if (cell->gauge_config()) {
          // The row's height is stored in its cells' configs, so the last cell with a nonzero
          // number decides, and a row without cells keeps the default height.
          const Json& h = json::get_or_null(*cell->gauge_config(), "Splitter height");
          if (h.is_number() && h.get<double>() != 0) row->setHeight(h.get<double>());
        }
        row->panel()->add_gauge_widget(wrap_cell(cell));
      }
    }
  }
  if (rows_.empty()) insert_row(nullptr);
  // Loading has to end before set_locked, which applies nothing while is_loading is set. The
  // apply_lock call after it covers a lock value that did not change.
  is_loading = false;
  const Json& locked = json::get_or_null(config, "locked");
  set_locked(locked.is_boolean() && locked.get<bool>());
  apply_lock();
  schedule_save_config();
}

GaugeSplitter* FlowGaugeView::insert_row(GaugeSplitter* above) {
  auto* panel = qobject_cast<GaugePanel*>(create_qml_item("src/views/analysis/GaugePanel.qml"));
  if (!panel) panel = new GaugePanel();
  auto* row = qobject_cast<GaugeSplitter*>(create_qml_item("src/views/analysis/GaugeSplitter.qml"));
  if (!row) row = new GaugeSplitter();
  row->setParentItem(rows_container());
  row->set_panel(panel);
  created_.push_back(panel);
  row->on_release = [this] { schedule_save_config(); };
  connect(row, &QQuickItem::heightChanged, this, [this] { layout_rows(); });
  QPointer<GaugeSplitter> guarded(row);
  panel->on_add_gauge = [this, panel] { add_gauge_to(panel); };
  panel->on_insert_panel = [this, guarded] {
    if (guarded) insert_row_pressed(guarded);
  };
  panel->on_delete_panel = [this, guarded] {
    if (guarded) delete_row(guarded);
  };
  // With rows A, B, C and above = A the new row lands between A and B; a null or unknown above
  // yields end() and appends.
  auto pos = above ? std::find(rows_.begin(), rows_.end(), above) : rows_.end();
  if (pos != rows_.end()) ++pos;
  rows_.insert(pos, row);
  panel->set_locked(locked());
  // As the row's first lock assignment this leaves its height alone, so no heightChanged follows
  // and layout_rows has to be called directly.
  row->set_resizing_locked(locked());
  layout_rows();
  schedule_save_config();
  return row;
}

bool FlowGaugeView::refuse_when_locked() {
  if (!locked()) return false;
  toast(QString::fromLatin1(DASHBOARD_LOCKED_MSG));
  return true;
}

void FlowGaugeView::add_gauge_group() {
  if (refuse_when_locked()) return;
  GaugeSplitter* row = insert_row(nullptr);
  QPointer<GaugePanel> panel = row->panel();
  // The gauge is added one frame later and its dialog opens a frame after that; the panel is held
  // weakly, because the row may be deleted in between.
  frame_clock().next_frame(lifeline_.guard([this, panel](double) {
    if (panel) add_gauge_to(panel);
  }));
}

void FlowGaugeView::insert_row_pressed(GaugeSplitter* above) {
  if (refuse_when_locked()) return;
  GaugeSplitter* row = insert_row(above);
  QPointer<GaugePanel> panel = row->panel();
  frame_clock().next_frame(lifeline_.guard([this, panel](double) {
    if (panel) add_gauge_to(panel);
  }));
}

void FlowGaugeView::add_gauge_to(GaugePanel* panel) {
  if (refuse_when_locked()) return;
  AnalysisWidget* cell = create_analysis_widget();
  panel->add_gauge_widget(wrap_cell(cell));
  QPointer<AnalysisWidget> guarded(cell);
  frame_clock().next_frame(lifeline_.guard([guarded](double) {
    if (guarded) guarded->show_customize_dialog();
  }));
}

void FlowGaugeView::add_new_gauge() {
  // Goes by creation, not position: if C was inserted between A and B after both existed, the
  // gauge goes to C. With no row left, nothing happens.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    if (*it) {
      add_gauge_to(*it);
      return;
    }
  }
}

void FlowGaugeView::delete_row(GaugeSplitter* row) {
  if (refuse_when_locked()) return;
  QPointer<GaugeSplitter> guarded(row);
  confirm(QStringLiteral("Confirm"), QStringLiteral("Remove gauge group?"), lifeline_.guard([this, guarded](bool yes) {
    // The answer can come after the row itself has been destroyed, hence the weak pointer.
    if (!yes || !guarded) return;
    for (auto* cell : guarded->panel()->cells()) remove_analysis_widget(cell, false);
    rows_.erase(std::remove(rows_.begin(), rows_.end(), guarded.data()), rows_.end());
    GaugePanel* panel = guarded->panel();
    // The panel still exists here, so its QPointer has not turned null; left in created_, it could
    // be picked by add_new_gauge for a row no longer on the page.
    created_.erase(std::remove_if(created_.begin(), created_.end(), [panel](const QPointer<GaugePanel>& p) { return p == panel; }),
                   created_.end());
    guarded->setParentItem(nullptr);
    guarded->deleteLater();
    layout_rows();
    schedule_save_config();
  }));
}

void FlowGaugeView::set_locked(bool locked) {
  const bool changed = locked != this->locked();
  BaseConfigurableAnalysisPage::set_locked(locked);
  if (changed && !is_loading) {
    apply_lock();
    schedule_save_config();
  }
}

void FlowGaugeView::apply_lock() {
  for (auto* row : rows_) {
    row->panel()->set_locked(locked());
    row->set_resizing_locked(locked());
  }
}

Json FlowGaugeView::get_page_config() {
  Json gauges = Json::array();
  // This pass only logs unexpected children. The saved order comes from rows_, since childItems
  // follows insertion into the container and lists a row added in the middle of the page after the
  // older ones.
  for (QQuickItem* child : rows_container()->childItems()) {
    auto* row = qobject_cast<GaugeSplitter*>(child);
    const QString name = child->objectName();
    if (!row && name != QLatin1String("add_button_box") && name != QLatin1String("rows_background")) {
      vlog::error("Unexpected widget type found in container {}", child->metaObject()->className());
    }
  }
  for (auto* row : rows_) {
    Json entries = Json::array();
    for (auto* cell : row->panel()->cells()) {
      JsonNode config = cell->gauge_config();
      // Cells without a config are left out of the saved row. The height goes into each remaining
      // cell and loses its fraction, 200.7 becoming 200.
      if (!config) continue;
      if (!config->is_object()) *config = Json::object();
      (*config)["Splitter height"] = static_cast<long long>(row->height());
      entries.push_back({{"config", *config}});
    }
    gauges.push_back(entries);
  }
  Json config = page_config_base();
  config["gauges"] = gauges;
  return config;
}

void FlowGaugeView::save_config() { write_page_config(); }

void FlowGaugeView::geometryChange(const QRectF& now, const QRectF& before) {
  BaseConfigurableAnalysisPage::geometryChange(now, before);
  layout_rows();
}

void FlowGaugeView::layout_rows() {
  QQuickItem* box = rows_container();
  double rows_height = 0;
  for (auto* row : rows_) rows_height += row->height();
  const double total = dp(TOP_PADDING_DP) + rows_height + dp(ADD_BOX_DP) + dp(BOTTOM_PADDING_DP);
  // With 1 px per dp, two rows of 200 need 20 + 400 + 58 + 50 = 528, so a page 500 high indents
  // the rows by 20 and one 600 high does not.
  const double left = total > height() ? dp(LEFT_PADDING_DP) : 0;
  const double w = box == rows_container_ && box->parentItem() == this ? width() : box->width();
  double y = dp(TOP_PADDING_DP);
  for (auto* row : rows_) {
    row->setPosition({left, y});
    row->setWidth(std::max(0.0, w - left));
    y += row->height();
  }
  // Only a container directly under the page is sized here; one nested in the look's content keeps
  // its own width and gets the height through its implicit height.
  if (box->parentItem() == this) box->setSize({width(), total});
  box->setImplicitHeight(total);
  if (total != content_height_ || left != left_padding_) {
    content_height_ = total;
    left_padding_ = left;
    emit content_heightChanged();
  }
}

}  // namespace velquist
