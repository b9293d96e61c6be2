#pragma once
// The digital gauge's visual editor: what it offers beside the shared editor machinery. Its menus and
// their targets, and the simulated laps its preview shows (the linear editor's preview simulates laps
// the same way). The preview is a DigitalGauge; nothing here is saved but the look the preview ends
// up with. GUI thread only.
#include "util/color.h"
#include "widgets/gauges/digital_gauge.h"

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
}  // namespace velquist
