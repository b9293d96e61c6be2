// The linear gauge editor: its own logic on a bare preview gauge (the look, orientation and movement
// direction, the central markers' offsets on a vertical gauge, the sliders that bound one another, the
// preview's size, the simulated laps) and the whole flow offscreen through the gauge editor's "Settings"
// tab (save, restore, reopening, the needle picture kept across gauges, the font by path).
#include "widgets/gauges/linear_gauge_editor.h"

#include "channel/system_channels.h"
#include "support/frame_clock.h"
#include "support/test_paths.h"
#include "support/ui/look_editor_flow.h"
#include "util/fonts_manager.h"

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <gtest/gtest.h>

namespace velquist {
namespace linear_gauge_editor_test {

// Fixture for the checks that need no window: each test gets its own bare gauge and drives the
// free functions of linear_editor on it, reading the results back through look(). The config is an
// empty object, so the gauge starts in its legacy look, which the first test asserts before it
// relies on it.
class LinearGaugeEditorLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called for its effect alone, the result being unused: the singleton is reached before the
    // gauge is built.
    SystemChannels::get_instance();
    preview = std::make_unique<LinearGauge>();
    preview->set_gauge_config(JsonNode(Json::object()));
  }
  void TearDown() override {
    // The gauge goes here, while the frame clock declared above it still exists. Keep that member
    // order as well, since C++ destroys members in reverse.
    preview.reset();
  }
  test::ScopedFrameClock clock;
  std::unique_ptr<LinearGauge> preview;
};

// Collects the keys in iteration order, so comparing the result with a list checks order as well
// as presence. The expected lists are not alphabetical, so a map type that sorts its keys would
// fail.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Pins the literal key list that the flow tests below take from LinearLook::KEYS, then follows one
// look through a load, a read and a reload on a second gauge. A key that is added, dropped or
// moved has to be changed in the list here too.
TEST_F(LinearGaugeEditorLogic, LookHoldsTheFortyKeysInOrder) {
  const std::vector<std::string> expected{
      "needle_encoded_image", "background_encoded_image", "mask_encoded_image", "show_needle",
      "show_sweep_line_drawing", "show_central_value_label", "show_central_channel_name",
      "show_central_channel_unit", "show_label_markers", "show_major_ticks", "show_minor_ticks",
      "show_channel_name", "show_channel_unit", "channel_alert_element", "orientation", "movement_direction",
      "channel_value_multiplier", "major_ticks_value_interval", "label_markers_font_name", "sweep_line_properties",
      "minor_ticks_count", "gauge_grouping_layout", "major_ticks_offset_pct", "major_ticks_length_pct",
      "major_ticks_thickness_pct", "minor_ticks_offset_pct", "minor_ticks_length_pct", "minor_ticks_thickness_pct",
      "needle_size_pct", "needle_offset_pct", "central_markers_font_size_pct", "label_markers_offset_pct",
      "label_markers_font_size_pct", "central_markers_offsets_pct", "background_color", "label_markers_color",
      "major_ticks_color", "minor_ticks_color", "needle_color", "central_markers_color"};
  EXPECT_EQ(std::vector<std::string>(LinearLook::KEYS.begin(), LinearLook::KEYS.end()), expected);
  ASSERT_TRUE(preview->legacy_mode());
  EXPECT_EQ(keys_of(preview->look_properties()), expected);
  // An untouched legacy gauge reports exactly its legacy settings; once a custom look is loaded
  // below, the two must differ.
  EXPECT_EQ(preview->look_properties(), preview->legacy_mode_visual_settings());

  // A custom look: the default needle picture, a mask, and the font travelling by path.
  const QByteArray mask("\x89PNG mask", 9);
  // Switching the needle on comes before the load because it is what supplies the default picture.
  // The load below names only the mask and the font, and the needle is still there afterwards.
  preview->toggle_show_needle(true);
  // Pictures carry two layers of base64 on their way in, and look_properties() returns them with
  // one. That is why the mask is encoded twice here but compared with a single encoding below.
  preview->load_visual_settings(Json{{"mask_encoded_image", mask.toBase64().toBase64().toStdString()},
                                     {"label_markers_font_name", "/fonts/Plain.ttf"}});
  Json map = preview->look_properties();
  EXPECT_EQ(keys_of(map), expected);
  EXPECT_EQ(map["mask_encoded_image"], mask.toBase64().toStdString());
  EXPECT_EQ(map["needle_encoded_image"], LinearGauge::get_default_encoded_image_asset());
  EXPECT_EQ(map["label_markers_font_name"], "/fonts/Plain.ttf");
  EXPECT_EQ(map["show_needle"], true);
  EXPECT_NE(map, preview->legacy_mode_visual_settings());

  // Reloading the look (pictures encoded once more) on a gauge whose needle is off keeps its needle.
  for (const char* key : {"needle_encoded_image", "background_encoded_image", "mask_encoded_image"})
    map[key] = QByteArray::fromStdString(map[key].get<std::string>()).toBase64().toStdString();
  LinearGauge other;
  other.set_gauge_config(JsonNode(Json::object()));
  // Guards the premise: if this gauge already showed its needle, the reload would not cover the
  // passage from off to on.
  ASSERT_FALSE(other.look().show_needle);
  other.load_visual_settings(map);
  EXPECT_EQ(other.look_properties(), preview->look_properties());
}

// Each orientation has its own two directions, and the first in the list is the one a change of
// orientation falls back to: "bottom-to-top" for vertical, "left-to-right" for horizontal.
TEST_F(LinearGaugeEditorLogic, OrientationChangeResetsTheDirection) {
  using linear_editor::choose_orientation;
  EXPECT_EQ(linear_editor::movement_directions("horizontal"), (QStringList{"left-to-right", "right-to-left"}));
  EXPECT_EQ(linear_editor::movement_directions("vertical"), (QStringList{"bottom-to-top", "top-to-bottom"}));

  // Starts from the direction that is not the default, since with "left-to-right" an unwanted
  // reset would go unnoticed. Choosing the current orientation still returns true, so the result
  // means "accepted", not "changed".
  preview->load_visual_settings(Json{{"movement_direction", "right-to-left"}});
  ASSERT_TRUE(choose_orientation(*preview, "horizontal"));
  EXPECT_EQ(preview->look().movement_direction, "right-to-left") << "the current orientation again: no change";

  ASSERT_TRUE(choose_orientation(*preview, "vertical"));
  EXPECT_EQ(preview->look().orientation, "vertical");
  EXPECT_EQ(preview->look().movement_direction, "bottom-to-top");
  preview->load_visual_settings(Json{{"movement_direction", "top-to-bottom"}});
  // Going back to horizontal gives the default direction, not the "right-to-left" that was set
  // before the gauge was turned.
  ASSERT_TRUE(choose_orientation(*preview, "horizontal"));
  EXPECT_EQ(preview->look().movement_direction, "left-to-right");

  // An unknown orientation is refused with false and leaves the look as it was.
  EXPECT_FALSE(choose_orientation(*preview, "diagonal"));
  EXPECT_EQ(preview->look().orientation, "horizontal");
}

TEST_F(LinearGaugeEditorLogic, CentralOffsetsFollowTheScreenAxesOnAVerticalGauge) {
  using linear_editor::OffsetAxis;
  // The look stores fractions and the sliders show percent, so 0.2 reads as 20. Pair 0 belongs to
  // the central value and pair 1 to the channel name, each as x then y.
  preview->load_visual_settings(Json{{"central_markers_offsets_pct", {{0.2, 0.4}, {0.6, 0.8}}}});
  // Horizontal: x shows x, y shows y.
  EXPECT_DOUBLE_EQ(linear_editor::central_offset_shown(preview->look(), 0, OffsetAxis::X), 20);
  EXPECT_DOUBLE_EQ(linear_editor::central_offset_shown(preview->look(), 1, OffsetAxis::Y), 80);
  linear_editor::set_central_offset(*preview, 1, OffsetAxis::X, 10);
  EXPECT_EQ(preview->look().central_markers_offsets_pct[1], (std::array<double, 2>{0.1, 0.8}));

  // Vertical: "offset x" shows and sets the mirrored y, "offset y" the x; the other coordinate stays.
  ASSERT_TRUE(linear_editor::choose_orientation(*preview, "vertical"));
  // The stored y of 0.4 is shown mirrored: 100 - 40 = 60. Setting works the same way backwards, so
  // 30 below is stored as 1 - 0.3 = 0.7.
  EXPECT_DOUBLE_EQ(linear_editor::central_offset_shown(preview->look(), 0, OffsetAxis::X), 60);
  EXPECT_DOUBLE_EQ(linear_editor::central_offset_shown(preview->look(), 0, OffsetAxis::Y), 20);
  linear_editor::set_central_offset(*preview, 0, OffsetAxis::X, 30);
  EXPECT_DOUBLE_EQ(preview->look().central_markers_offsets_pct[0][1], 0.7);
  EXPECT_DOUBLE_EQ(preview->look().central_markers_offsets_pct[0][0], 0.2) << "x unchanged";
  linear_editor::set_central_offset(*preview, 0, OffsetAxis::Y, 90);
  EXPECT_EQ(preview->look().central_markers_offsets_pct[0], (std::array<double, 2>{0.9, 0.7}));
  EXPECT_EQ(preview->look().central_markers_offsets_pct[1], (std::array<double, 2>{0.1, 0.8})) << "the name's pair stays";
}

// An offset and its matching size share 100 percent, so the upper bound of one is what the other
// leaves free: a major tick length of 0.22 gives an offset of at most 100 - 22 = 78. The needle
// offset is bounded by the second needle size, 100 - 17 = 83. The tick rows depend on the number
// of major ticks instead.
TEST_F(LinearGaugeEditorLogic, SlidersBoundEachOther) {
  using linear_editor::BoundedRow;
  using linear_editor::SliderBounds;
  LinearLook look;
  look.major_ticks_offset_pct = 0.18;
  look.major_ticks_length_pct = 0.22;
  look.minor_ticks_offset_pct = 0.3;
  look.minor_ticks_length_pct = 0.25;
  look.needle_size_pct = {0.19, 0.17};
  look.sweep_line_properties.thickness = 0.07;
  look.sweep_line_properties.inset = 0.4;
  // The thickness limit is 200 shared among the ticks and cut to a whole number: 200 / 5 = 40, 200
  // / 3 = 66. The minor tick count shares 100 the same way, 100 / 5 = 20. Zero ticks must not
  // divide: the rows then get the full 200 and 100.
  const struct {
    BoundedRow row;
    int ticks;
    SliderBounds bounds;
  } cases[] = {
      {BoundedRow::MajorTicksOffset, 5, {0, 78}},    {BoundedRow::MajorTicksLength, 5, {0, 82}},
      {BoundedRow::MinorTicksOffset, 5, {0, 75}},    {BoundedRow::MinorTicksLength, 5, {0, 70}},
      {BoundedRow::MajorTicksThickness, 5, {0, 40}}, {BoundedRow::MajorTicksThickness, 3, {0, 66}},
      {BoundedRow::MinorTicksCount, 5, {0, 20}},     {BoundedRow::MinorTicksCount, 0, {0, 100}},
      {BoundedRow::MajorTicksThickness, 0, {0, 200}}, {BoundedRow::NeedleOffset, 5, {0, 83}},
      {BoundedRow::SweepWidth, 5, {1, 60}},          {BoundedRow::SweepOffset, 5, {0, 93}},
  };
  for (const auto& c : cases) {
    const SliderBounds b = linear_editor::slider_bounds(look, c.ticks, c.row);
    EXPECT_DOUBLE_EQ(b.min, c.bounds.min) << int(c.row) << " with " << c.ticks;
    // The upper bounds are derived from binary fractions such as 0.07, so they are compared with a
    // small tolerance.
    EXPECT_NEAR(b.max, c.bounds.max, 1e-9) << int(c.row) << " with " << c.ticks;
  }
  // A hand-made look can push an upper bound below the lower one: the range stays valid.
  look.sweep_line_properties.inset = 1.0;
  look.major_ticks_length_pct = 1.5;
  // An inset of 1.0 leaves 100 - 100 = 0, below the minimum width of 1, so the maximum is raised
  // to 1. The length of 1.5 leaves -50, which is raised to 0 in the same way.
  EXPECT_EQ(linear_editor::slider_bounds(look, 5, BoundedRow::SweepWidth), (SliderBounds{1, 1}));
  EXPECT_EQ(linear_editor::slider_bounds(look, 5, BoundedRow::MajorTicksOffset), (SliderBounds{0, 0}));
}

// The side across the movement is halved first, then the optional width and height factors apply.
// For horizontal with 0.5 and 2, 400 x 150 becomes 200 x 300.
TEST_F(LinearGaugeEditorLogic, PreviewSizeFollowsTheOrientation) {
  EXPECT_EQ(linear_editor::preview_size({400, 300}, "horizontal"), QSizeF(400, 150));
  EXPECT_EQ(linear_editor::preview_size({400, 300}, "vertical"), QSizeF(200, 300));
  EXPECT_EQ(linear_editor::preview_size({400, 300}, "horizontal", 0.5, 2), QSizeF(200, 300));
  EXPECT_EQ(linear_editor::preview_size({400, 300}, "vertical", 0.5, 0.5), QSizeF(100, 150));
}

// The range, precision and formatter are set before the laps are simulated, because the lap
// elements take the preview's range and the expected texts have one decimal. The value is sent
// once the laps exist.
TEST_F(LinearGaugeEditorLogic, SimulatedLapsCarryTheTestValues) {
  preview->set_channel("Temp", "C");
  preview->set_min_channel_value(0);
  preview->set_max_channel_value(120);
  preview->set_precision(1);
  preview->set_value_formatter(preview->get_value_formatter("Temp", 1));
  linear_editor::simulate_active_laps(*preview, 3);
  linear_editor::simulate_value_update(*preview, 60);
  const auto elements = preview->elements();
  ASSERT_EQ(elements.size(), 3u);
  std::vector<std::pair<std::string, QString>> texts;
  for (const LinearGaugeElement* e : elements) texts.emplace_back(e->lap_name, e->value_text());
  // Only the last lap shows the 60 that was passed in; the earlier ones get smaller values derived
  // from it, so the laps can be told apart.
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, QString>>{{"Lap 0", "35.3"}, {"Lap 1", "40.0"}, {"Lap 2", "60.0"}}));
  EXPECT_EQ(elements[1]->lap_color, (Rgba{0, 1, 0, 1}));
  EXPECT_EQ(elements[0]->max_channel_value, 120) << "the elements take the preview's range";
  EXPECT_EQ(elements[2]->channel_values->values->size(), 100u);
  // Looking a lap up by its reference must give the very object in the list, hence the pointer
  // comparison.
  EXPECT_EQ(preview->element(simulated_laps::lap_ref(2)), elements[2]);

  // Simulating again replaces the laps instead of adding to them. The list is fetched anew, as the
  // pointers collected above belong to the previous set.
  linear_editor::simulate_active_laps(*preview, 1);
  ASSERT_EQ(preview->elements().size(), 1u);
  EXPECT_TRUE(preview->elements()[0]->is_single_element);
}

// ---- the editor offscreen ----

class LinearGaugeEditorFlow : public ::testing::Test,
                              public test::LookEditorFlow<LinearGaugeEditor, LinearGaugeCustomizationView> {
 protected:
  // The -5 and -1 are the channel's range, which the editor is expected to offer as its test
  // range. Being negative, it also shows that the range is not assumed to start at zero.
  LinearGaugeEditorFlow() : LookEditorFlow("Bargraph", ChannelMeta{"Temp", "C", -5, -1, 0}) {}
  void SetUp() override {
    SystemChannels::get_instance();
    FontsManager::set_settings(&data_dir);
  }
  // FontsManager was handed the address of a fixture member, so the pointer is withdrawn here,
  // before the members are destroyed.
  void TearDown() override { FontsManager::set_settings(nullptr); }

  // Gives each test a data directory of its own, which QTemporaryDir deletes with the fixture.
  struct DataDir : DataDirProvider {
    QTemporaryDir dir;
    std::filesystem::path get_default_data_dir() const override { return dir.path().toStdString(); }
  };
  DataDir data_dir;
};

const std::vector<std::string> kLinearKeys(LinearLook::KEYS.begin(), LinearLook::KEYS.end());

TEST_F(LinearGaugeEditorFlow, SaveStoresTheFortyKeysAfterOneChangeAndOrientationResetsTheDirection) {
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->editor_button_text(), "Linear Gauge Editor");
  EXPECT_EQ(view->mapping_type(), "linear_gauge");
  LinearGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->preview()->objectName(), "linear_gauge_preview");
  EXPECT_EQ(editor->test_min(), -5) << "the channel's range";
  EXPECT_EQ(editor->test_max(), -1);
  // The test range fields show their digits whole: their text box is as high as their text.
  for (const char* name : {"test_min", "test_max"}) {
    QQuickItem* field = find(editor, name);
    ASSERT_TRUE(field) << name;
    // The text box is the field's height less both paddings; the comparison below allows one pixel
    // for rounding.
    const double room = field->height() - field->property("topPadding").toDouble() - field->property("bottomPadding").toDouble();
    EXPECT_GE(room + 1, field->property("contentHeight").toDouble()) << name;
  }
  // The maximum moves first, then the minimum, and the range stays in order at each step: -5 to
  // -2, then -4 to -2.
  editor->set_test_max(-2);
  editor->set_test_min(-4);
  EXPECT_EQ(editor->linear_preview()->min_channel_value(), -4);
  EXPECT_EQ(editor->linear_preview()->max_channel_value(), -2);
  // The test range only drives the preview and is not part of the look, so changing it alone must
  // not store a look.
  save(view);
  EXPECT_FALSE((*config)["Settings"].contains("visual_settings")) << "nothing changed: no look stored";

  // The orientation menu: another orientation resets the direction; the preview turns its size.
  open_editor(view);
  // Measured before the gauge is turned, to compare the vertical preview with half the area's
  // width and its full height.
  const QSizeF area = find(editor, "preview_area")->size();
  editor->choose_movement_direction("right-to-left");
  editor->choose_orientation("horizontal");
  EXPECT_EQ(editor->linear_preview()->look().movement_direction, "right-to-left") << "the same orientation changes nothing";
  editor->choose_orientation("vertical");
  // Read from the control on screen, not from the look, to show that the menu follows the reset.
  EXPECT_EQ(find(editor, "movement_direction")->property("value").toString(), "bottom-to-top");
  EXPECT_EQ(editor->movement_directions(), (QStringList{"bottom-to-top", "top-to-bottom"}));
  EXPECT_EQ(editor->preview()->size(), QSizeF(area.width() / 2, area.height()));

  // "offset x" of the central value on the vertical gauge moves the stored y.
  const double x_before = editor->linear_preview()->look().central_markers_offsets_pct[0][0];
  // Goes through the control's property, as a user's change would. On the vertical gauge 30 ends
  // up as a stored y of 0.7, while x must keep the value noted above.
  find(editor, "central_value_x")->setProperty("value", 30);
  save(view);
  // A copy, not a reference: the later SAVE removes this entry from the config, and the reopened
  // editor is compared with what was stored here.
  const Json stored = (*config)["Settings"]["visual_settings"];
  EXPECT_EQ(keys_of(stored), kLinearKeys);
  EXPECT_EQ(stored["orientation"], "vertical");
  EXPECT_EQ(stored["movement_direction"], "bottom-to-top");
  EXPECT_DOUBLE_EQ(stored["central_markers_offsets_pct"][0][1].get<double>(), 0.7);
  EXPECT_DOUBLE_EQ(stored["central_markers_offsets_pct"][0][0].get<double>(), x_before);

  // Reopened: the look and its controls come back; restore then SAVE removes it.
  open_editor(view);
  EXPECT_TRUE(json::same_value(editor->get_gauge_visual_settings(), stored));
  EXPECT_DOUBLE_EQ(find(editor, "central_value_x")->property("value").toDouble(), 30);
  EXPECT_EQ(find(editor, "orientation")->property("value").toString(), "vertical");
  editor->restore_editor_settings(true, true);
  save(view);
  // Restoring drops the whole entry instead of storing the default values.
  EXPECT_FALSE((*config)["Settings"].contains("visual_settings"));
}

TEST_F(LinearGaugeEditorFlow, AnImportedNeedleSurvivesAnotherGaugeAndTheFontTravelsByPath) {
  QTemporaryDir files;
  const QString font = files.filePath("Plain.ttf");
  // The font is copied to a temporary path so that the stored name can only match if the path
  // itself was kept.
  ASSERT_TRUE(QFile::copy(QString::fromUtf8(VELQUIST_SOURCE_DIR) + "/resource/fonts/QRX_regular.ttf", font));
  QImage needle(20, 40, QImage::Format_RGBA8888);
  needle.fill(Qt::yellow);
  const QString needle_path = files.filePath("needle.png");
  ASSERT_TRUE(needle.save(needle_path));

  JsonNode first(Json::object());
  auto* view1 = open_settings_tab(first);
  ASSERT_TRUE(view1);
  LinearGaugeEditor* editor = open_editor(view1);
  ASSERT_TRUE(editor);
  editor->set_show_needle(true);
  editor->import_image_file("needle_encoded_image", needle_path);
  editor->import_font_file(font);
  EXPECT_EQ(editor->file_path("font"), font);
  save(view1);
  // Copied so that the look saved at the end can be compared with this first one.
  const Json look = (*first)["Settings"]["visual_settings"];
  EXPECT_EQ(look["label_markers_font_name"], font.toStdString()) << "the font travels by its path";
  const std::string needle_b64 = BaseGaugeEditor::_create_encoded_image(needle_path);
  // The helper returns the file's picture encoded once, while the config holds it encoded twice,
  // so one layer is taken off before comparing.
  EXPECT_EQ(from_base64_text(look["needle_encoded_image"].get<std::string>()), needle_b64) << "encoded twice";

  // Another linear gauge in its legacy look (needle off) in the same editor, then the first again.
  shells.clear();
  JsonNode other(Json::object());
  auto* view2 = open_settings_tab(other);
  ASSERT_TRUE(view2);
  // The same editor object serves both gauges, so anything left over from the first would show up
  // in the second.
  EXPECT_EQ(open_editor(view2), editor);
  EXPECT_FALSE(editor->linear_preview()->look().show_needle);
  EXPECT_EQ(editor->file_path("font"), "") << "reopening clears the file fields";
  press(view2->gauge_editor_dialog(), "CANCEL");
  // The dialog must have finished closing before its shell is cleared below.
  EXPECT_TRUE(test::wait_closed(view2->gauge_editor_dialog()));
  shells.clear();
  auto* view3 = open_settings_tab(first);
  ASSERT_TRUE(view3);
  open_editor(view3);
  // The second gauge left the shared preview with its needle off, so this load turns the needle on
  // again. It must bring the stored picture, although switching the needle on by hand brings the
  // default one.
  EXPECT_EQ(editor->linear_preview()->look().needle_encoded_image, needle_b64) << "the imported needle, not the default";
  save(view3);
  // Opening and saving without a change gives back the same look: no picture gains or loses a
  // layer of encoding on the way.
  EXPECT_TRUE(json::same_value((*first)["Settings"]["visual_settings"], look));

  // Switching the needle off and on brings the default picture back.
  open_editor(view3);
  // Uses the needle's own switch, unlike the load above: here the imported picture is given up for
  // the default one.
  find(editor, "needle_enable")->setProperty("active", false);
  find(editor, "needle_enable")->setProperty("active", true);
  EXPECT_EQ(editor->linear_preview()->look().needle_encoded_image, LinearGauge::get_default_encoded_image_asset());
  press(view3->gauge_editor_dialog(), "CANCEL");
}

}  // namespace linear_gauge_editor_test
}  // namespace velquist
