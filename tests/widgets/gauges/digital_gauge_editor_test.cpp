// The digital gauge editor: its own logic on a bare preview gauge (the look, the simulated laps and their
// test values, the shared position menu, the grouping menu's texts) and the whole flow offscreen through
// the gauge editor's "Settings" tab (save, restore, reopening, the position menu's target, the laps as
// the editor shows them).
#include "widgets/gauges/digital_gauge_editor.h"

#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/ui/input.h"
#include "support/ui/look_editor_flow.h"

#include <gtest/gtest.h>

#include <QJSValue>

#include <functional>
#include <map>

namespace velquist {
namespace digital_gauge_editor_test {

class DigitalGaugeEditorLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemChannels::get_instance();
    preview = std::make_unique<DigitalGauge>();
    preview->set_gauge_config(JsonNode(Json::object()));  // the legacy look, with its placeholder element
  }
  void TearDown() override {
    preview.reset();
  }
  std::vector<std::pair<std::string, QString>> element_texts() const {
    std::vector<std::pair<std::string, QString>> out;
    for (DigitalGaugeElement* e : preview->elements()) out.emplace_back(e->lap_name, e->value_text());
    return out;
  }
  test::ScopedFrameClock clock;
  std::unique_ptr<DigitalGauge> preview;
};

TEST_F(DigitalGaugeEditorLogic, LookHoldsTheFifteenKeysInOrder) {
  const std::vector<std::string> expected{
      "corner_radius_pct",     "outline_thickness_pct",   "background_color",         "outline_color",
      "channel_alert_element", "channel_name_position",   "channel_unit_position",    "channel_labels_colors",
      "background_encoded_image", "assets_md5_hash",      "show_channel_name",        "show_channel_unit",
      "show_outline",          "channel_labels_font_size_pct", "gauge_grouping_layout"};
  auto keys_of = [](const Json& map) {
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    return keys;
  };
  EXPECT_EQ(std::vector<std::string>(DigitalLook::KEYS.begin(), DigitalLook::KEYS.end()), expected);
  EXPECT_EQ(keys_of(preview->look_properties()), expected);
  EXPECT_EQ(preview->look_properties(), preview->legacy_mode_visual_settings()) << "the legacy look as it stands";

  // One change: the properties differ from the legacy look; the picture is held decoded once.
  const QByteArray png("\x89PNG fake bytes", 15);
  preview->load_visual_settings(Json{{"background_encoded_image", png.toBase64().toBase64().toStdString()},
                                     {"show_outline", true}});
  Json map = preview->look_properties();
  EXPECT_EQ(keys_of(map), expected);
  EXPECT_EQ(map["background_encoded_image"], png.toBase64().toStdString());
  EXPECT_EQ(map["show_outline"], true);
  EXPECT_NE(map, preview->legacy_mode_visual_settings());

  // A look reloaded from its map (the picture encoded once more) comes back the same on another gauge.
  map["background_encoded_image"] = png.toBase64().toBase64().toStdString();
  DigitalGauge other;
  other.load_visual_settings(map);
  EXPECT_EQ(other.look_properties(), preview->look_properties());
  preview->set_legacy_mode(true);
  EXPECT_EQ(preview->look_properties(), preview->legacy_mode_visual_settings()) << "entering the legacy look reloads it";
}

TEST_F(DigitalGaugeEditorLogic, SimulatedLapsShowTheTestValuesMostRecentElementFirst) {
  // A newly built preview without a channel: "No data" whatever the test value.
  digital_editor::simulate_active_laps(*preview, 2);
  digital_editor::simulate_value_update(*preview, 42);
  for (const auto& [name, text] : element_texts()) EXPECT_EQ(text, "No data") << name;

  // With a channel at precision 1, four laps and the value 50.
  preview->set_channel("Speed", "km/h");
  preview->set_precision(1);
  preview->set_value_formatter(preview->get_value_formatter("Speed", 1));
  digital_editor::simulate_active_laps(*preview, 4);
  digital_editor::simulate_value_update(*preview, 50);
  using Texts = std::vector<std::pair<std::string, QString>>;
  EXPECT_EQ(element_texts(), (Texts{{"Lap 0", "26.3"}, {"Lap 1", "29.4"}, {"Lap 2", "33.3"}, {"Lap 3", "50.0"}}));
  const auto& elements = preview->elements();
  EXPECT_EQ(elements[0]->lap_color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(elements[3]->lap_color, (Rgba{1, 0, 1, 1}));
  EXPECT_EQ(elements[2]->channel_name, "Speed") << "the elements take the preview's channel";
  EXPECT_EQ(preview->element(simulated_laps::lap_ref(3)), elements[3]);

  // A new precision re-applies the value with its decimals.
  preview->set_precision(0);
  digital_editor::simulate_value_update(*preview, 50);
  EXPECT_EQ(element_texts().back().second, "50");

  // Down to one lap; counts beyond the slider's range stay within 1..4.
  digital_editor::simulate_active_laps(*preview, 1);
  ASSERT_EQ(preview->elements().size(), 1u);
  EXPECT_EQ(preview->element(simulated_laps::lap_ref(1)), nullptr);
  digital_editor::simulate_active_laps(*preview, 9);
  EXPECT_EQ(preview->elements().size(), 4u);
  digital_editor::simulate_active_laps(*preview, 0);
  EXPECT_EQ(preview->elements().size(), 1u);
}

TEST_F(DigitalGaugeEditorLogic, PositionMenuWritesThePropertyOfTheRowThatOpenedItLast) {
  digital_editor::LabelPositionMenu menu;
  EXPECT_FALSE(menu.choose(*preview, "top")) << "no row opened it yet";
  preview->load_visual_settings(Json{{"channel_name_position", "bottom"}, {"channel_unit_position", "bottom"}});

  ASSERT_TRUE(menu.open("channel_name_position"));
  ASSERT_TRUE(menu.open("channel_unit_position"));
  EXPECT_TRUE(menu.choose(*preview, "top"));
  EXPECT_EQ(preview->look().channel_unit_position, "top");
  EXPECT_EQ(preview->look().channel_name_position, "bottom") << "the name's row opened the menu before";

  ASSERT_TRUE(menu.open("channel_name_position"));
  EXPECT_FALSE(menu.choose(*preview, "left")) << "not an item of the menu";
  EXPECT_EQ(preview->look().channel_name_position, "bottom");
  EXPECT_FALSE(menu.open("channel_alert_element"));
  EXPECT_EQ(menu.target(), "channel_name_position");
}

TEST_F(DigitalGaugeEditorLogic, GroupingMenuTextsAndLayouts) {
  EXPECT_EQ(digital_editor::grouping_layout_texts(),
            (QStringList{"2 columns x 2 rows", "1 column x 4 rows", "4 columns x 1 row"}));
  const struct {
    std::array<int, 2> layout;
    const char* text;
  } cases[] = {{{2, 2}, "2 columns x 2 rows"}, {{1, 4}, "1 column x 4 rows"}, {{4, 1}, "4 columns x 1 row"},
               {{3, 1}, "3 columns x 1 row"},  {{1, 1}, "1 column x 1 row"}};
  for (const auto& c : cases) EXPECT_EQ(digital_editor::grouping_layout_text(c.layout), c.text);
}

// ---- the editor offscreen ----

class DigitalGaugeEditorFlow : public ::testing::Test,
                               public test::LookEditorFlow<DigitalGaugeEditor, DigitalGaugeCustomizationView> {
 protected:
  DigitalGaugeEditorFlow() : LookEditorFlow("Digital", ChannelMeta{"Speed", "km/h", 0, 300, 1}) {}
  void SetUp() override { SystemChannels::get_instance(); }
};

const std::vector<std::string> kDigitalKeys(DigitalLook::KEYS.begin(), DigitalLook::KEYS.end());

TEST_F(DigitalGaugeEditorFlow, SaveStoresTheFifteenKeysAfterOneChangeAndRestoreRemovesThem) {
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->editor_button_text(), "Digital Gauge Editor");
  EXPECT_EQ(view->mapping_type(), "digital_gauge");
  DigitalGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->preview()->objectName(), "digital_gauge_preview");
  EXPECT_TRUE(editor->preview_legacy_mode()) << "no look: the legacy look";
  save(view);
  EXPECT_FALSE((*config)["Settings"].contains("visual_settings")) << "nothing changed: no look stored";

  open_editor(view);
  auto* radius = find(editor, "corner_radius");
  ASSERT_TRUE(radius);
  radius->setProperty("value", 40);  // the row as the user moves it
  save(view);
  const Json stored = (*config)["Settings"]["visual_settings"];
  EXPECT_EQ(keys_of(stored), kDigitalKeys);
  EXPECT_DOUBLE_EQ(stored["corner_radius_pct"].get<double>(), 0.4);
  EXPECT_EQ(stored["gauge_grouping_layout"], Json::array({1, 4})) << "the rest is the legacy look it started from";
  EXPECT_EQ(view->selected_gauge(), editor->preview());

  // Reopening shows the stored look and moves the controls to it.
  editor->set_look_value("show_outline", true);
  press(view->gauge_editor_dialog(), "CANCEL");
  open_editor(view);
  EXPECT_TRUE(json::same_value(editor->get_gauge_visual_settings(), stored)) << "the cancelled change is gone";
  EXPECT_DOUBLE_EQ(find(editor, "corner_radius")->property("value").toDouble(), 40);
  EXPECT_EQ(find(editor, "grouping")->property("value").toString(), "1 column x 4 rows");

  editor->restore_editor_settings(true, true);
  save(view);
  EXPECT_FALSE((*config)["Settings"].contains("visual_settings"));
}

TEST_F(DigitalGaugeEditorFlow, PositionMenuWritesTheRowThatOpenedItAndLapsShowTheirTestValues) {
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config);
  ASSERT_TRUE(view);
  DigitalGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);

  // The shared menu, opened from the name's row and then from the unit's.
  auto open_from = [&](const char* row, const char* property) {
    QQuickItem* field = find(find(editor, row), "dropdown_field");
    QVariant menu;
    QMetaObject::invokeMethod(editor, "open_label_pos_menu", Q_RETURN_ARG(QVariant, menu),
                              Q_ARG(QVariant, QVariant::fromValue(field)), Q_ARG(QVariant, QString(property)));
    return menu.value<QObject*>();
  };
  QObject* menu = open_from("name_position", "channel_name_position");
  ASSERT_TRUE(menu);
  EXPECT_TRUE(test::wait_opened(menu));
  QMetaObject::invokeMethod(menu, "dismiss");
  EXPECT_TRUE(test::wait_closed(menu));
  EXPECT_EQ(open_from("unit_position", "channel_unit_position"), menu) << "one menu for both rows";
  editor->choose_label_position("top");
  EXPECT_EQ(editor->digital_preview()->look().channel_unit_position, "top");
  EXPECT_EQ(editor->digital_preview()->look().channel_name_position, "bottom");
  EXPECT_EQ(find(find(editor, "unit_position"), "dropdown_field")->property("text").toString(), "top");

  // Four simulated laps at 50 with the channel's precision 1, shown by the elements' QML look.
  editor->_simulate_active_laps(4);
  editor->set_test_value(50);
  EXPECT_EQ(editor->test_value_text(), "50.0");
  std::vector<QString> texts;
  for (DigitalGaugeElement* e : editor->digital_preview()->elements()) {
    EXPECT_EQ(e->parentItem(), find(editor, "digital_preview_grid")) << "elements sit in the preview's grid";
    texts.push_back(e->property("value_text").toString());
  }
  EXPECT_EQ(texts, (std::vector<QString>{"26.3", "29.4", "33.3", "50.0"}));
  editor->_set_preview_precision(0);
  EXPECT_EQ(editor->digital_preview()->elements().back()->value_text(), "50") << "precision re-applies the value";
  editor->choose_grouping("4 columns x 1 row");
  EXPECT_EQ(editor->digital_preview()->grid_columns(), 4);
  EXPECT_EQ(editor->digital_preview()->grid_rows(), 1);
}

}  // namespace digital_gauge_editor_test
}  // namespace velquist

namespace velquist {
namespace digital_gauge_editor_test {

// The labels of the editor's rows share one size, whether a row is enabled or not: a row greyed out
// (the outline's thickness while the outline is off) is drawn like its neighbours.
TEST_F(DigitalGaugeEditorFlow, TheRowsLabelsShareOneSize) {
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config);
  ASSERT_TRUE(view);
  DigitalGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);
  test::wait_laid_out(host->view());
  // Each look row's own label: the text item that shows the row's text.
  std::map<int, std::vector<std::string>> sizes;
  std::function<QQuickItem*(QQuickItem*, const QString&)> label_of = [&](QQuickItem* item, const QString& text) {
    if (item->inherits("QQuickText") && item->property("text").toString() == text) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = label_of(child, text)) return found;
    }
    return static_cast<QQuickItem*>(nullptr);
  };
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible()) return;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith("Look") && item->objectName() != "") {
      const QString text = item->property("text").toString();
      if (QQuickItem* label = text.isEmpty() ? nullptr : label_of(item, text)) {
        const int drawn = label->property("fontInfo").value<QJSValue>().property("pixelSize").toInt();
        sizes[drawn].push_back(text.toStdString() + (label->isEnabled() ? "" : " (disabled)"));
        return;
      }
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(editor);
  std::string seen;
  for (const auto& [size, texts] : sizes) {
    seen += "\n  " + std::to_string(size) + " px:";
    for (const auto& t : texts) seen += " " + t + ",";
  }
  EXPECT_EQ(sizes.size(), 1u) << seen;
  EXPECT_FALSE(find(editor, "outline_thickness")->isEnabled()) << "the outline is off in the legacy look";
  host->grab("digital_gauge_editor_rows");
}

}  // namespace digital_gauge_editor_test
}  // namespace velquist
