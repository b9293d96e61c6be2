// The analog gauge's look editor: its model without a display (the map, slider bounds, guards, simulated
// laps, picture and font import) and the whole flow offscreen through the gauge editor's "Settings" tab
// (save, restore, cancel, reopening, a second gauge in the shared editor, presets).
#include "widgets/gauges/analog_gauge_editor.h"

#include "support/fake_file_chooser.h"
#include "support/frame_clock.h"
#include "support/temp_settings.h"
#include "support/test_paths.h"
#include "support/ui/dialog_host.h"
#include "support/ui/look_editor_flow.h"
#include "support/wait.h"
#include "uix/toast.h"
#include "uix/util/widget_query.h"
#include "uix/widget_cache.h"
#include "util/file_chooser.h"
#include "util/fonts_manager.h"
#include "widgets/presets/presets_button.h"
#include "widgets/gauges/gauge_editor_view.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickView>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>

namespace velquist {
namespace analog_gauge_editor_test {

using namespace std::chrono_literals;

// The expected key order of a complete analog look, 38 names. Both the model test and the flow
// test compare against it position by position, so a key added to the look has to be added here at
// the same place, and the count of 38 in the first model test has to change with it.
const std::vector<std::string> kAnalogKeys{
    "angle_start", "angle_end", "extra_angle", "major_ticks_value_interval", "minor_ticks_count", "background_color",
    "label_markers_color", "major_ticks_color", "minor_ticks_color", "needle_color", "needle_encoded_image",
    "value_markers_encoded_font", "background_encoded_image", "assets_md5_hash", "label_markers_offset_pct",
    "label_markers_font_size_pct", "major_ticks_offset_pct", "major_ticks_height_pct", "major_ticks_width_pct",
    "minor_ticks_offset_pct", "minor_ticks_height_pct", "minor_ticks_width_pct", "needle_size_pct",
    "needle_offset_pct", "show_label_markers", "show_major_ticks", "show_minor_ticks", "channel_value_multiplier",
    "show_central_value_label", "show_central_channel_name", "show_central_channel_unit", "central_markers_color",
    "central_markers_offsets_pct", "central_markers_font_size_pct", "show_needle", "show_sweep_line_drawing",
    "sweep_line_properties", "channel_alert_element"};

// Collects the keys in iteration order without sorting. The list above is not alphabetical, so a
// comparison with it succeeds only while the map keeps its own order from the look through to the
// stored configuration.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> out;
  for (auto it = map.begin(); it != map.end(); ++it) out.push_back(it.key());
  return out;
}

// A PNG of random pixels (so it does not compress) padded after its end to exactly `bytes` bytes.
QString write_png_of_size(const QString& path, qint64 bytes) {
  // The dimensions are chosen for the 2 MB limit: 720 x 720 pixels of 4 bytes are 2,073,600 bytes,
  // and incompressible noise stays about that size as a PNG. That leaves some 23 kB below
  // 2,097,152 for PNG overhead and padding. A larger picture would trip the size check below.
  QImage noise(720, 720, QImage::Format_RGBA8888);
  auto* rng = QRandomGenerator::global();
  for (int y = 0; y < noise.height(); ++y) {
    // RGBA8888 has 4 bytes per pixel, so one 32-bit random number fills one pixel, alpha included.
    auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) line[x] = rng->generate();
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(noise.save(&buffer, "PNG"));
  EXPECT_LE(png.size(), bytes) << "the noise picture is already larger";
  // The zeros go after the PNG's end chunk, where a decoder no longer reads. The file reaches the
  // wanted length while the picture still decodes as 720 x 720.
  png.append(QByteArray(int(bytes - png.size()), '\0'));
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(png);
  return path;
}

// The format is passed explicitly, so the content is a real PNG whatever the file name says.
// Import tests can therefore vary the name alone, as with "gauge.gif".
QString write_plain_png(const QString& path, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// Removes one base64 layer and reads the size from the PNG data. This fits the strings in the
// preview's look, which are encoded once; the map's strings are encoded twice and need another
// decoding first. Data that is no PNG gives an invalid size, which equals none of the expected
// ones.
QSize png_size(const std::string& base64_png) {
  QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(base64_png));
  QBuffer buffer(&png);
  QImageReader reader(&buffer, "png");
  return reader.size();
}

// A TrueType font file to import: the font the program ships, under another name.
QString copy_font(const QString& path) {
  // QFile::copy refuses to overwrite an existing file, so an earlier one at this path has to go
  // first.
  QFile::remove(path);
  EXPECT_TRUE(QFile::copy(QString::fromUtf8(VELQUIST_SOURCE_DIR) + "/resource/fonts/QRX_regular.ttf", path));
  return path;
}

// Toasts reach the window on the GUI thread's next turn: waits until `count` have been shown.
bool wait_toasts(QSignalSpy& toasts, int count) {
  // Returns as soon as at least `count` toasts are there, so success does not rule out extra ones.
  // Tests that need an exact number check the size afterwards or send a marker toast.
  return test::wait_until([&] { return toasts.size() >= count; }, 5s, "toasts shown");
}

// ---- the model, without a display ----

class AnalogGaugeEditorModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The font manager is pointed at the temporary folder before the editor exists, so fonts
    // stored by a test land there and not in the user's data folder.
    FontsManager::set_settings(&data_dir);
    editor = std::make_unique<AnalogGaugeEditor>();
    editor->set_settings(ts.settings.get());
  }
  void TearDown() override {
    // The editor goes first, while the font manager still has its folder. The manager is then
    // detached, because it was given the address of a fixture member that ends with the test.
    editor.reset();
    FontsManager::set_settings(nullptr);
  }

  // Each test gets its own folder, which QTemporaryDir deletes with everything in it, so a font
  // cached by one test cannot satisfy another.
  struct DataDir : DataDirProvider {
    QTemporaryDir dir;
    std::filesystem::path get_default_data_dir() const override { return dir.path().toStdString(); }
  };

  test::ScopedFrameClock clock;
  DataDir data_dir;
  test::TempSettings ts;
  std::unique_ptr<AnalogGaugeEditor> editor;
};

TEST_F(AnalogGaugeEditorModelTest, TheMapHoldsTheKeysInOrderAndEqualsTheLegacyLookUntilChanged) {
  editor->restore_editor_settings(true, true);
  Json map = editor->get_gauge_visual_settings();
  EXPECT_EQ(keys_of(map).size(), 38u);
  EXPECT_EQ(keys_of(map), kAnalogKeys) << "the map keeps the kind's order";
  EXPECT_TRUE(json::same_value(map, editor->legacy_mode_visual_settings()));

  // Changes a single entry of a two-value array. The neighbour's 0.514 is checked below because a
  // write that replaced the whole array would lose it.
  editor->set_look_item("needle_size_pct", 0, 0.2);
  map = editor->get_gauge_visual_settings();
  EXPECT_FALSE(json::same_value(map, editor->legacy_mode_visual_settings()));
  EXPECT_DOUBLE_EQ(map["needle_size_pct"][0].get<double>(), 0.2);
  EXPECT_DOUBLE_EQ(map["needle_size_pct"][1].get<double>(), 0.514) << "the other item stays";

  // A look loaded into the preview comes back as it went in.
  Json look = map;
  // The look starts from the changed map and alters a plain number and a nested array, so the
  // round trip covers both shapes as well as the keys left alone.
  look["angle_start"] = -120;
  look["central_markers_offsets_pct"] = Json::parse("[[0.4, 0.7], [0.5, 0.2]]");
  editor->load_look(look, nullptr, std::nullopt);
  EXPECT_FALSE(editor->preview_legacy_mode());
  EXPECT_TRUE(json::same_value(editor->get_gauge_visual_settings(), look));
}

TEST_F(AnalogGaugeEditorModelTest, SliderBoundsFollowTheLookAndNeverCross) {
  struct Case {
    const char* what;
    Json look;
    const char* control;
    double lo, hi;
  };
  // Looks hold fractions while the sliders count in percent. With the end at 270 the start may run
  // from 270 - 360 = -90 to 270 - 10 = 260. A span of 300 leaves 60 degrees, 30 on either side. A
  // tick height of 0.2 leaves 50 - 20 = 30 for the offset, and a label font of 0.2 counts by half,
  // 50 - 10 = 40. Negative results become 0.
  const std::vector<Case> cases{
      {"start from end", Json{{"angle_start", 0}, {"angle_end", 270}}, "angle_start", -90, 260},
      {"end from start", Json{{"angle_start", -90}, {"angle_end", 180}}, "angle_end", -80, 270},
      {"end with start 0", Json{{"angle_start", 0}, {"angle_end", 270}}, "angle_end", 10, 360},
      {"extra angles", Json{{"angle_start", 0}, {"angle_end", 300}}, "extra_angle", 0, 30},
      {"major offset", Json{{"major_ticks_height_pct", 0.2}}, "major_offset", 0, 30},
      {"major length", Json{{"major_ticks_offset_pct", 0.1}}, "major_length", 0, 40},
      {"a length beyond half clamps", Json{{"major_ticks_height_pct", 0.7}}, "major_offset", 0, 0},
      {"large value-tick font clamps", Json{{"label_markers_font_size_pct", 1.5}}, "label_offset", 0, 0},
      {"value-tick offset", Json{{"label_markers_font_size_pct", 0.2}}, "label_offset", 0, 40},
      {"minor count", Json{{"angle_start", 0}, {"angle_end", 200}, {"major_ticks_value_interval", 10}}, "minor_count", 0, 9},
      {"minor length", Json{{"minor_ticks_offset_pct", 0.25}}, "minor_length", 0, 25},
  };
  // The looks name only a few keys, so the editor is restored before each case; otherwise values
  // from the previous case would still shape the bounds.
  for (const auto& c : cases) {
    editor->restore_editor_settings(true, true);
    editor->set_preview_legacy_mode(false);
    editor->load_preview_look(c.look);
    const QVariantList r = editor->ranges()[c.control].toList();
    ASSERT_EQ(r.size(), 2) << c.what;
    EXPECT_NEAR(r[0].toDouble(), c.lo, 1e-9) << c.what;
    EXPECT_NEAR(r[1].toDouble(), c.hi, 1e-9) << c.what;
    EXPECT_LE(r[0].toDouble(), r[1].toDouble()) << c.what;
  }
}

TEST_F(AnalogGaugeEditorModelTest, AnglesOutsideTheirRangeAreAdjustedWithTheRowsToasts) {
  // The spy has to be connected before the first change, since a signal emitted earlier is not
  // recorded.
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  editor->load_preview_look(Json{{"angle_start", 0}, {"angle_end", 270}});
  // With the start at 0 the end may be 10 to 360, so 400 lands on the upper bound. The end of 360
  // then limits the start to 350, which is what 355.7 becomes further down.
  editor->set_angle("end", 400);
  EXPECT_EQ(editor->analog_preview()->look().angle_end, 360);
  ASSERT_TRUE(wait_toasts(toasts, 1));
  EXPECT_EQ(toasts[0][0].toString(), "'angle end' must be at least 10° greater than 'angle start'. Value adjusted to '360'");
  editor->set_angle("start", 355.7);
  EXPECT_EQ(editor->analog_preview()->look().angle_start, 350);
  ASSERT_TRUE(wait_toasts(toasts, 2));
  EXPECT_EQ(toasts[1][0].toString(), "'angle start' must be at least 10° smaller than 'angle end'. Value adjusted to '350'");
  // In range: written as a whole number, no toast.
  editor->set_angle("start", 100.9);
  // 100.9 becomes 100, so the fraction is cut off and not rounded.
  EXPECT_EQ(editor->get_gauge_visual_settings()["angle_start"], 100);
  // Absence cannot be waited for, so a known toast is sent last. Had the value in range raised
  // one, that toast would stand at index 2 in the marker's place.
  toast("marker");
  ASSERT_TRUE(wait_toasts(toasts, 3));
  EXPECT_EQ(toasts[2][0].toString(), "marker") << "no toast for a value in range";
}

TEST_F(AnalogGaugeEditorModelTest, GuardedSwitchesRefuseWithTheirToastsAndShowOff) {
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  editor->set_preview_legacy_mode(false);
  // Both dependent values are stored as true while the switches they depend on are off. This
  // separates what is stored from what the switch shows.
  editor->load_preview_look(Json{{"show_major_ticks", false}, {"show_minor_ticks", true},
                                 {"show_central_channel_name", false}, {"show_central_channel_unit", true}});
  EXPECT_FALSE(editor->minor_ticks_switch()) << "minor ticks show off while major ticks are off";
  EXPECT_FALSE(editor->unit_switch());
  // The return value is the state the switch has to show afterwards, not whether the touch
  // succeeded. The refused touch to true and the refused touch to false both give false.
  EXPECT_FALSE(editor->touch_minor_ticks_switch(true));
  EXPECT_FALSE(editor->touch_unit_switch(false));
  ASSERT_TRUE(wait_toasts(toasts, 2));
  EXPECT_EQ(toasts[0][0].toString(), "To display 'minor ticks' you need to enable 'major ticks'");
  EXPECT_EQ(toasts[1][0].toString(), "The channel name needs to be enabled to display the unit");
  EXPECT_TRUE(editor->analog_preview()->look().show_central_channel_unit) << "a refused touch changes nothing";

  // Turning the major ticks on writes nothing to the minor ticks' value; it only stops hiding it,
  // so the stored true appears. The next touch is then accepted and does change the look.
  editor->set_look_value("show_major_ticks", true);
  EXPECT_TRUE(editor->minor_ticks_switch()) << "the stored value shows again";
  EXPECT_TRUE(editor->touch_minor_ticks_switch(false));
  EXPECT_FALSE(editor->analog_preview()->look().show_minor_ticks);
}

TEST_F(AnalogGaugeEditorModelTest, SimulatedLapsAreNamedAndColouredAndShrinkWithoutError) {
  AnalogGauge* p = editor->analog_preview();
  EXPECT_EQ(editor->lap_count(), 1) << "one lap once the editor is built";
  editor->_simulate_active_laps(4);
  ASSERT_EQ(p->active_laps_count(), 4u);
  const std::vector<Rgba> colors{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    const SourceRef& lap = p->laps_source_ref()[i];
    // QString::arg replaces both occurrences of %1 with the same number, so the first lap is
    // expected as "1 : Lap 1".
    EXPECT_EQ(p->lap_name(lap), QStringLiteral("%1 : Lap %1").arg(i + 1));
    EXPECT_EQ(p->lap_color(lap), colors[i]);
  }
  editor->apply_channel_meta(ChannelMeta{"RPM", "rpm", 0, 10000, 1});
  // The value is brought to one decimal before the laps receive it. The fourth lap shows 6000.0 /
  // 1.7; dividing 6000.04 instead would be off by about 0.024, far beyond the tolerance of 1e-9.
  editor->set_test_value(6000.04);
  EXPECT_EQ(editor->test_value_text(), "6000.0");
  EXPECT_NEAR(p->current_value(p->laps_source_ref()[3]), 6000.0 / 1.7, 1e-9);
  QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&canvas);
  // The count drops from four to one after values were set and before painting, so the paint shows
  // whether anything still looks up a lap that has gone.
  editor->_simulate_active_laps(1);
  p->paint_dial(painter);  // draws one lap and finds every entry it needs
  EXPECT_EQ(p->active_laps_count(), 1u);
  EXPECT_EQ(p->current_value(p->laps_source_ref()[0]), 0) << "a new count starts the values at 0";
  EXPECT_EQ(editor->lap_count(), 1);
}

TEST_F(AnalogGaugeEditorModelTest, PictureImportChecksTypeAndSizeAndShrinksLargePictures) {
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  QTemporaryDir dir;
  const std::string before = editor->analog_preview()->look().background_encoded_image;

  // Refused quietly: a type in capitals, no dot, another type.
  for (const QString name : {"gauge.PNG", "gauge", "gauge.gif"}) {
    // All three files hold the same valid small PNG, so only the name can be the reason for a
    // refusal.
    write_plain_png(dir.filePath(name), 20, 20);
    editor->import_image_file("background_encoded_image", dir.filePath(name));
  }
  EXPECT_EQ(editor->analog_preview()->look().background_encoded_image, before);
  EXPECT_TRUE(editor->file_path("background_encoded_image").isEmpty());

  // Just above 2 MB: the toast, nothing changes.
  editor->import_image_file("background_encoded_image", write_png_of_size(dir.filePath("big.png"), 2 * 1048576 + 1));
  ASSERT_TRUE(wait_toasts(toasts, 1));
  // The wait above accepts more than one toast, so the exact count is needed to show that the
  // three refused names raised none.
  ASSERT_EQ(toasts.size(), 1) << "the quiet refusals showed nothing";
  EXPECT_EQ(toasts[0][0].toString(), "Image size is too large, maximum should be 2MB");
  EXPECT_EQ(editor->analog_preview()->look().background_encoded_image, before);

  // Exactly 2 MB, with dots in its name: taken, the folder remembered.
  const QString exact = write_png_of_size(dir.filePath("gauge.face.png"), 2 * 1048576);
  editor->import_image_file("background_encoded_image", exact);
  EXPECT_EQ(editor->file_path("background_encoded_image"), exact);
  EXPECT_EQ(png_size(editor->analog_preview()->look().background_encoded_image), QSize(720, 720));
  EXPECT_EQ(ts.settings->userPrefs().get_pref("preferences", "import_image_dir", ""), dir.path().toStdString());

  // Large pictures shrink to fit 1000 x 1000; small ones keep their size.
  editor->import_image_file("needle_encoded_image", write_plain_png(dir.filePath("wide.jpg.png"), 4000, 3000));
  // The longer side decides: 4000 x 3000 is scaled by 1000 / 4000 = 0.25 to 1000 x 750, keeping
  // its proportions. One flat colour compresses so well that the file stays below the 2 MB limit
  // and reaches the scaling step.
  EXPECT_EQ(png_size(editor->analog_preview()->look().needle_encoded_image), QSize(1000, 750));
  editor->import_image_file("needle_encoded_image", write_plain_png(dir.filePath("small.png"), 300, 200));
  EXPECT_EQ(png_size(editor->analog_preview()->look().needle_encoded_image), QSize(300, 200));

  // The map holds the picture encoded twice.
  const Json map = editor->get_gauge_visual_settings();
  // Peels off the two base64 layers one at a time; what remains has to begin with the eight-byte
  // PNG signature.
  const QByteArray once = QByteArray::fromBase64(QByteArray::fromStdString(map["needle_encoded_image"].get<std::string>()));
  const QByteArray file = QByteArray::fromBase64(once);
  EXPECT_TRUE(file.startsWith(QByteArray::fromHex("89504e470d0a1a0a"))) << "decoded twice it is the PNG file";
  toast("marker");
  ASSERT_TRUE(wait_toasts(toasts, 2));
  EXPECT_EQ(toasts[1][0].toString(), "marker") << "accepted pictures show no toast";
}

TEST_F(AnalogGaugeEditorModelTest, FontImportKeepsTheFontForSaveAndAnUnreadableOneIsUndone) {
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  QTemporaryDir dir;
  const QString font = copy_font(dir.filePath("dial.ttf"));
  QFile f(font);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The digest is computed here from the file's bytes, independently of the editor. It is then
  // expected in three places: the editor's pending font, the look's asset hashes and the cached
  // file's name.
  const std::string md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();

  editor->import_font_file(dir.filePath("dial.TTF"));  // refused quietly: the type as written
  EXPECT_TRUE(editor->file_path(BaseGaugeEditor::FONT_TARGET).isEmpty());
  editor->import_font_file(font);
  EXPECT_EQ(editor->file_path(BaseGaugeEditor::FONT_TARGET), font);
  EXPECT_EQ(editor->font_data.first, md5);
  EXPECT_EQ(editor->analog_preview()->label_markers_font_name(), font) << "the preview draws with it at once";
  EXPECT_EQ(ts.settings->userPrefs().get_pref("preferences", "import_font_dir", ""), dir.path().toStdString());

  // Saving hands the font to the preview, which stores it in the font cache.
  bool saved = false;
  // The callback stands in for the view that normally receives the decision; the test only notes
  // whether save was passed as true.
  editor->popup_save_callback = [&](bool save) { saved = save; };
  editor->set_look_value("show_needle", true);
  editor->do_save_callback(true);
  EXPECT_TRUE(saved);
  const Json map = editor->get_gauge_visual_settings();
  EXPECT_EQ(map["assets_md5_hash"]["font"], md5);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromBase64(QByteArray::fromStdString(map["value_markers_encoded_font"].get<std::string>()))),
            bytes);
  EXPECT_TRUE(std::filesystem::exists(FontsManager::fonts_dir() / (md5 + ".ttf")));

  // A font that cannot be read: the previous name comes back, the field is cleared, the toast shows.
  const QString name_before = editor->analog_preview()->label_markers_font_name();
  // No such file is written. The name passes the check of its type, so the import gets as far as
  // reading and fails there, unlike the quietly refused "dial.TTF".
  const QString missing = dir.filePath("gone.ttf");
  editor->import_font_file(missing);
  EXPECT_EQ(editor->analog_preview()->label_markers_font_name(), name_before);
  EXPECT_TRUE(editor->file_path(BaseGaugeEditor::FONT_TARGET).isEmpty());
  ASSERT_TRUE(wait_toasts(toasts, 1));
  // Exactly one toast also proves that the name in capitals, tried at the start, raised none.
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts[0][0].toString(), "Error importing font file");
  EXPECT_EQ(editor->font_data.first, md5) << "the earlier font stays for a save";

  // Restore forgets the imported font and clears every file field.
  editor->restore_editor_settings(true, true);
  EXPECT_TRUE(editor->font_data.first.empty());
  EXPECT_TRUE(editor->preview_legacy_mode());
}

// ---- the whole flow, offscreen ----

class AnalogGaugeEditorFlowTest : public ::testing::Test,
                                  public test::LookEditorFlow<AnalogGaugeEditor, AnalogGaugeCustomizationView> {
 protected:
  AnalogGaugeEditorFlowTest() : LookEditorFlow("Analog", ChannelMeta{"RPM", "rpm", 0, 8000, 0}) {}
  void SetUp() override { set_file_chooser_service(&chooser); }
  void TearDown() override {
    // The editors go while the file chooser they may hold is still there.
    shells.clear();
    // Clearing the shells does not remove the editor, which is shared between tabs and outlives
    // them. The cache has to be emptied as well, or the next test would start with this test's
    // editor.
    WidgetCache::clear();
    set_file_chooser_service(nullptr);
  }

  test::FakeBuiltinFileBrowser browser;
  // The chooser keeps the address of the browser, so the browser is declared before it and is
  // destroyed after it.
  FileChooserService chooser{nullptr, &browser};
};

TEST_F(AnalogGaugeEditorFlowTest, SaveWithoutChangeStoresNoLookAndOneChangeStoresTheWholeLook) {
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->editor_button_text(), "Analog Gauge Editor");
  EXPECT_TRUE(view->presets_button()->disable_save_preset()) << "no gauge selected yet";
  AnalogGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->preview_legacy_mode()) << "no look: the legacy look";
  EXPECT_EQ(editor->test_max(), 8000) << "the channel's range";
  EXPECT_FALSE(host->grab("analog_gauge_editor").isNull());

  press(view->gauge_editor_dialog(), "SAVE");
  EXPECT_FALSE((*config)["Settings"].contains("visual_settings"));
  // The dialog is opened again below, so the test first waits until it has really closed.
  EXPECT_TRUE(test::wait_closed(view->gauge_editor_dialog()));

  open_editor(view);
  auto* width_row = find(editor, "needle_width");
  ASSERT_TRUE(width_row);
  // The row counts in percent and the look in fractions, so 25 has to arrive as 0.25 in the first
  // item of needle_size_pct.
  width_row->setProperty("value", 25);  // the row as the user moves it
  editor->set_look_value("show_needle", true);
  press(view->gauge_editor_dialog(), "SAVE");
  // A copy, not a reference, so it still holds the saved look when the configuration is compared
  // after CANCEL.
  const Json stored = (*config)["Settings"]["visual_settings"];
  EXPECT_EQ(keys_of(stored), kAnalogKeys);
  EXPECT_DOUBLE_EQ(stored["needle_size_pct"][0].get<double>(), 0.25);
  EXPECT_TRUE(view->selected_gauge_is_gauge_preview());
  EXPECT_EQ(view->selected_gauge(), editor->preview());

  // Cancel after a change leaves the configuration as it was; reopening shows the stored look.
  open_editor(view);
  // Set on the preview only. Without SAVE it must not reach the configuration, and reopening has
  // to replace it with the stored angle.
  editor->set_look_value("angle_start", -100);
  press(view->gauge_editor_dialog(), "CANCEL");
  EXPECT_TRUE(json::same_value((*config)["Settings"]["visual_settings"], stored));
  open_editor(view);
  EXPECT_TRUE(json::same_value(editor->get_gauge_visual_settings(), stored));
  EXPECT_DOUBLE_EQ(find(editor, "needle_width")->property("value").toDouble(), 25) << "the controls follow the look";
  EXPECT_DOUBLE_EQ(find(editor, "angle_start")->property("value").toDouble(), stored["angle_start"].get<double>());

  // Restore, then SAVE: the look is gone.
  editor->restore_editor_settings(true, true);
  press(view->gauge_editor_dialog(), "SAVE");
  EXPECT_FALSE((*config)["Settings"].contains("visual_settings"));
}

TEST_F(AnalogGaugeEditorFlowTest, ASecondGaugeInTheSharedEditorShowsItsOwnLookAndSavesIntoItsOwnConfiguration) {
  JsonNode first(Json::object());
  auto* view1 = open_settings_tab(first);
  ASSERT_TRUE(view1);
  AnalogGaugeEditor* editor = open_editor(view1);
  ASSERT_TRUE(editor);
  editor->set_look_value("angle_end", 200);
  press(view1->gauge_editor_dialog(), "SAVE");
  const Json look1 = (*first)["Settings"]["visual_settings"];
  ASSERT_EQ(look1["angle_end"], 200);
  EXPECT_TRUE(test::wait_closed(view1->gauge_editor_dialog()));

  // The first shell goes (its gauge editor dialog closed); a second gauge with its own look opens.
  shells.clear();
  // The second look differs from the first in two values, one number and one choice, so anything
  // left over from the first gauge in the shared editor shows up.
  Json look2 = look1;
  look2["angle_end"] = 150;
  look2["channel_alert_element"] = "needle";
  JsonNode second(Json{{"Settings", {{"visual_settings", look2}}}});
  auto* view2 = open_settings_tab(second);
  ASSERT_TRUE(view2);
  EXPECT_EQ(open_editor(view2), editor) << "one editor for every analog tab";
  EXPECT_TRUE(json::same_value(editor->get_gauge_visual_settings(), look2));
  EXPECT_EQ(find(editor, "alert_element")->property("value").toString(), "needle");
  editor->set_look_value("angle_start", -30);
  press(view2->gauge_editor_dialog(), "SAVE");
  EXPECT_EQ((*second)["Settings"]["visual_settings"]["angle_start"], -30);
  // Saving for the second gauge must write to that gauge's configuration alone, although the same
  // editor object served both.
  EXPECT_TRUE(json::same_value((*first)["Settings"]["visual_settings"], look1)) << "the first gauge is untouched";

  // A view that goes takes the callback with it.
  shells.clear();
  EXPECT_FALSE(editor->popup_save_callback);
  editor->do_save_callback(true);  // nothing left to call: no crash, no write
}

TEST_F(AnalogGaugeEditorFlowTest, PresetsImportIntoTheConfigurationAndSaveOnlyACustomLook) {
  AnalogGauge page_gauge;
  // The page's gauge is the source for saving a preset until an editor preview takes over, and in
  // legacy mode it has no custom look to offer.
  page_gauge.set_legacy_mode(true);
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config, &page_gauge);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->presets_button()->disable_save_preset());
  EXPECT_EQ(view->presets_button()->source_widget(), &page_gauge);

  // The gauge on the page still shows its legacy look: saving is refused (the message goes to a dialog).
  Json preset = AnalogGauge().legacy_mode_visual_settings();
  preset["angle_end"] = 250;
  preset["show_major_ticks"] = true;
  view->_import_shared_preset(preset);
  EXPECT_TRUE(json::same_value((*config)["Settings"]["visual_settings"], preset)) << "the editing copy takes it at once";
  view->_save_preset();
  EXPECT_TRUE(view->presets_button()->pending_preset_data().is_null());

  // With the editor built, an import shows at once; after a SAVE the preview is the source.
  AnalogGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);
  // The preset was imported before the editor was built, so the editor must have taken it from the
  // configuration on opening.
  EXPECT_TRUE(json::same_value(editor->get_gauge_visual_settings(), preset));
  // SAVE makes the editor's preview the selected gauge. That is why the second preset save
  // succeeds where the first, taken from the page's gauge, was refused.
  press(view->gauge_editor_dialog(), "SAVE");
  Json other = preset;
  other["angle_start"] = -60;
  view->_import_shared_preset(other);
  EXPECT_FALSE(editor->preview_legacy_mode());
  EXPECT_EQ(editor->get_gauge_visual_settings()["angle_start"], -60);
  view->_save_preset();
  EXPECT_EQ(view->presets_button()->pending_preset_data()["angle_start"], -60);

  // A preset that holds no look is refused without harm.
  view->_import_shared_preset(Json("not a look"));
  EXPECT_EQ((*config)["Settings"]["visual_settings"]["angle_start"], -60);
}

TEST_F(AnalogGaugeEditorFlowTest, ImagesComeFromTheFileChooserAndTheGridToggles) {
  JsonNode config(Json::object());
  auto* view = open_settings_tab(config);
  ASSERT_TRUE(view);
  AnalogGaugeEditor* editor = open_editor(view);
  ASSERT_TRUE(editor);
  QTemporaryDir dir;
  // The answer has to be in place before the selection starts, because the fake browser replies
  // with it instead of asking a user.
  browser.answer = QStringList{write_plain_png(dir.filePath("face.png"), 64, 64)};
  editor->_select_image("background_encoded_image");
  // The chosen file may arrive on a later turn of the event loop, so the test waits for the path
  // before looking at the picture.
  ASSERT_TRUE(test::wait_until([&] { return !editor->file_path("background_encoded_image").isEmpty(); }, 5s, "picture chosen"));
  ASSERT_FALSE(browser.calls.empty());
  EXPECT_EQ(browser.calls.back().title, "Import Image");
  EXPECT_EQ(png_size(editor->analog_preview()->look().background_encoded_image), QSize(64, 64));
  EXPECT_TRUE(find(editor, "background_image")->property("file_path").toString().endsWith("face.png"));

  EXPECT_TRUE(editor->show_grid());
  editor->set_show_grid(false);
  EXPECT_FALSE(find(editor, "grid_guides")->isVisible());
}

}  // namespace analog_gauge_editor_test
}  // namespace velquist
