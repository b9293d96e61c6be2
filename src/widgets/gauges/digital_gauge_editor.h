#pragma once
// The digital gauge's look editor and its "Settings" tab, on the shared look editor machinery: the menus
// and their targets (the two "position" rows share one menu), and the simulated laps its preview shows
// (the linear editor's preview simulates laps the same way). The editor's preview is a DigitalGauge it
// owns (digital_gauge_preview); DigitalGaugeEditor.qml lays out the sections, the preview and the test
// rows. GUI thread only.
#include "util/color.h"
#include "widgets/gauges/digital_gauge.h"
#include "widgets/gauges/gauge_look_editor.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velquist {

// ---- simulated laps (digital and linear previews) ----
namespace simulated_laps {

inline constexpr int MAX_LAPS = 4;
// The laps' colours, in key order: red, green, blue, magenta.
inline constexpr std::array<Rgba, MAX_LAPS> COLORS{Rgba{1, 0, 0, 1}, Rgba{0, 1, 0, 1}, Rgba{0, 0, 1, 1}, Rgba{1, 0, 1, 1}};
// The lap of key 0..3 as the preview maps it.
SourceRef lap_ref(int key);
// "Lap 0" .. "Lap 3".
std::string lap_name(int key);
// The values every simulated lap holds: the integers 0 to 99.
std::shared_ptr<ChannelData> lap_values();
// The count a slider may ask for, kept within 1..4.
int clamp_count(int count);
// The test values of one slider position, most recently added element first.
std::array<double, MAX_LAPS> test_values(double value);

}  // namespace simulated_laps

namespace digital_editor {

inline const QStringList GAUGE_CHANNEL_LABEL_POS{QStringLiteral("top"), QStringLiteral("bottom")};
inline const QStringList GAUGE_CHANNEL_ALERT_ELEMENTS{QStringLiteral("background"), QStringLiteral("outline"),
                                                      QStringLiteral("channel_value")};

// One item of the grouping menu: its text and the [columns, rows] it writes.
struct GroupingLayout {
  QString text;
  std::array<int, 2> layout;
};
// "2 columns x 2 rows", "1 column x 4 rows", "4 columns x 1 row", in this order (the linear editor
// offers the same three).
const std::vector<GroupingLayout>& grouping_layouts();
QStringList grouping_layout_texts();
// What the grouping field shows for a layout: the menu's text, and for a layout the menu lacks (a
// hand-made preset) a text of the same form.
QString grouping_layout_text(const std::array<int, 2>& layout);

// The two "position" rows share one menu: it writes the property of the row that opened it last.
class LabelPositionMenu {
 public:
  static inline const std::string NAME_POSITION = "channel_name_position";
  static inline const std::string UNIT_POSITION = "channel_unit_position";

  // Opening from a row remembers the property that row sets; another property is refused (false).
  bool open(const std::string& property);
  const std::string& target() const { return target_; }
  // Writes the chosen item to the remembered property of the preview. False for an item the menu does
  // not list or while no row has opened the menu.
  bool choose(DigitalGauge& preview, const QString& item) const;

 private:
  std::string target_;
};

// Rebuilds the preview's elements for count simulated laps (1..4): each holds 0..99, its lap colour and
// "Lap <key>", with the preview's channel, unit and formatter; then their style is refreshed.
void simulate_active_laps(DigitalGauge& preview, int count);
// Hands the elements the test values of value, most recently added element first. Without a value
// formatter (no channel known yet) the elements keep showing "No data".
void simulate_value_update(DigitalGauge& preview, double value);

}  // namespace digital_editor

// The digital kind: names and the 15 keys of its look map.
const GaugeLookKind& digital_look_kind();

// The digital gauge's look editor. Its preview is a DigitalGauge it owns (digital_gauge_preview);
// DigitalGaugeEditor.qml lays out the sections, the preview and the test rows.
class DigitalGaugeEditor : public BaseGaugeEditor {
  Q_OBJECT
  QML_NAMED_ELEMENT(DigitalGaugeEditorBase)
  Q_PROPERTY(QStringList label_positions READ label_positions CONSTANT)
  Q_PROPERTY(QStringList grouping_texts READ grouping_texts CONSTANT)
  Q_PROPERTY(QString grouping_text READ grouping_text NOTIFY lookChanged)
  Q_PROPERTY(QStringList alert_elements READ alert_elements CONSTANT)
  // The property the shared "position" menu writes (the row that opened it last).
  Q_PROPERTY(QString label_pos_target READ label_pos_target NOTIFY label_pos_targetChanged)
  // The grid the preview's elements go into (the editor's QML supplies it).
  Q_PROPERTY(QQuickItem* preview_container READ preview_container WRITE set_preview_container NOTIFY
                 preview_containerChanged)

 public:
  explicit DigitalGaugeEditor(QQuickItem* parent = nullptr);

  DigitalGauge* digital_preview() const { return preview_; }
  BaseGauge* preview() const override;
  Json preview_look() const override { return preview_->look_properties(); }
  void load_preview_look(const Json& map) override { preview_->load_visual_settings(map); }
  bool preview_legacy_mode() const override { return preview_->legacy_mode(); }
  void set_preview_legacy_mode(bool legacy) override;
  Json legacy_mode_visual_settings() const override { return preview_->legacy_mode_visual_settings(); }
  // Precision, name, unit and formatter; the test range stays the preview's own.
  void apply_channel_meta(const ChannelMeta& meta) override;

  double test_min() const override { return preview_->minval(); }
  double test_max() const override { return preview_->maxval(); }
  void set_test_range(double min, double max) override;
  void _simulate_active_laps(int count) override;

  QStringList label_positions() const { return digital_editor::GAUGE_CHANNEL_LABEL_POS; }
  QStringList grouping_texts() const { return digital_editor::grouping_layout_texts(); }
  QString grouping_text() const { return digital_editor::grouping_layout_text(preview_->look().gauge_grouping_layout); }
  QStringList alert_elements() const { return digital_editor::GAUGE_CHANNEL_ALERT_ELEMENTS; }
  QString label_pos_target() const { return QString::fromStdString(label_pos_menu_.target()); }
  QQuickItem* preview_container() const { return preview_->element_container(); }
  void set_preview_container(QQuickItem* container);

  // A "position" row opens the shared menu: it remembers the row's property.
  Q_INVOKABLE void _open_label_pos_drop_down(const QString& property);
  Q_INVOKABLE void choose_label_position(const QString& item);
  Q_INVOKABLE void choose_grouping(const QString& text);
  Q_INVOKABLE void choose_alert_element(const QString& text);

 signals:
  void label_pos_targetChanged();
  void preview_containerChanged();

 protected:
  void apply_test_value(double value) override;
  // Built from QML: the preview's elements are rebuilt from their QML look in the editor's context.
  void componentComplete() override;

 private:
  DigitalGauge* preview_;
  digital_editor::LabelPositionMenu label_pos_menu_;
};

class DigitalGaugeCustomizationView : public GaugeLookCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(DigitalGaugeCustomizationViewBase)

 public:
  explicit DigitalGaugeCustomizationView(QQuickItem* parent = nullptr);
};

}  // namespace velquist
