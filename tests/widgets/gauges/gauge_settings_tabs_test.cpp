// The gauge settings tabs built offscreen from their QML through the gauge editor: what a new gauge
// stores before any edit, the overview channel list, picture import through the file chooser (sizes,
// refusals, a file declaring huge dimensions), the text-value rules and the custom item texts.
#include "widgets/gauges/gauge_editor_view.h"
#include "widgets/gauges/gauge_setting_items.h"
#include "widgets/gauges/gauge_settings_tabs.h"
#include "widgets/gauges/gauge_selection_view.h"

#include "settings/system_settings.h"
#include "support/fake_file_chooser.h"
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/toast.h"
#include "uix/util/widget_query.h"
#include "uix/widget_cache.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QQmlComponent>
#include <QQuickView>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <filesystem>

namespace velquist {
namespace gauge_settings_tabs_test {

using namespace std::chrono_literals;

// A throwaway settings tree for one test. The directory is declared before the settings that live
// in it, so on destruction the settings go first and the files under them are removed last.
struct TempSettings {
  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
  TempSettings() {
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/home/Pictures");
    // Both the data folder and the home folder point below the temporary root, so a remembered
    // picture folder lands there and not in the home of whoever runs the test.
    settings = std::make_unique<SystemSettings>(root + "/data", VELQUIST_SOURCE_DIR, SystemSettings::PrefsFactory{},
                                                PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    // Preferences load separately from construction, so the constructor waits for them before a
    // test reads or stores one.
    settings->userPrefs().wait_until_loaded(10);
  }
};

// Shared setup for the tab tests: a controlled clock, temporary settings and an offscreen scene.
// Each test hands open_tab a config node, edits through the returned view and then checks what
// arrived in that same node.
class GaugeSettingsTabsTest : public ::testing::Test {
 protected:
  // The editor is dropped before the widget cache is cleared. Both happen here, while the scene,
  // its engine and the settings still exist, because fixture members are destroyed only after
  // TearDown.
  void TearDown() override {
    editor.reset();
    WidgetCache::clear();
  }

  // An editor over config with the gauge type chosen; returns the tab titled `title`.
  template <class View>
  View* open_tab(const std::string& type, const std::string& title, JsonNode config) {
    // The component uses the engine of the offscreen scene, so the editor can be parented under
    // that scene's root item below.
    QQmlComponent c(fixture.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeEditorView.qml"));
    // The cast gives null both when the QML fails to load and when its root is of another type.
    // The component's error text is printed for the first case.
    editor.reset(qobject_cast<GaugeEditorView*>(c.create()));
    EXPECT_TRUE(editor) << c.errorString().toStdString();
    if (!editor) return nullptr;
    editor->setParentItem(fixture.root());
    editor->setSize({500, 600});
    editor->set_settings(ts.settings.get());
    editor->set_static_gauge(true);
    (*config)["Gauge Type"] = Json{{"gauge", type}};
    // The gauge type is already in the config at this point, because the tabs offered depend on
    // it. The node is shared, not copied: tests later read stored values through their own handle.
    editor->set_gauge_config(config);
    // The clock is advanced by hand, so work the editor puts off to a frame happens here, before
    // its screens are listed.
    clock.tick();
    for (std::size_t i = 0; i < editor->current_screens().size(); ++i) {
      if (editor->current_screens()[i]->title().toStdString() == title) {
        editor->set_current_index(static_cast<int>(i));
        clock.tick();
        // Null when the tab exists but its view is not the requested type, which is why callers
        // assert the result before using it.
        return qobject_cast<View*>(editor->current_screens()[i]->view());
      }
    }
    // Reached only when no title matches. The failure names the missing tab, and the caller's own
    // assertion then ends the test.
    ADD_FAILURE() << "no tab " << title;
    return nullptr;
  }

  // Finds a panel row by its item key, so the tests do not depend on the order of items in the
  // settings file. Gives -1 when no item has that key.
  static int row_of(SettingsPanelModel* panel, const QString& key) {
    for (int i = 0; i < panel->row_count(); ++i) {
      if (panel->items()[i].toMap()["key"].toString() == key) return i;
    }
    return -1;
  }

  // The order of these members matters: the editor uses the scene and the settings, so it is
  // declared last and destroyed first.
  test::ScopedFrameClock clock;
  TempSettings ts;
  test::QmlFixture fixture{"import QtQuick\nItem {}", QSize(800, 700)};
  std::unique_ptr<GaugeEditorView> editor;
};

// Keeps the order of the list, so a comparison also checks the order of channels and not just
// which ones are present.
std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.get<std::string>());
  return out;
}

// Counts the items in a settings file under the source tree. Comparing a panel's row count with
// this shows that no item was dropped, without fixing a number that changes whenever the file
// does.
std::size_t items_in(const std::string& file) {
  return SettingsPanelModel::read_items(std::filesystem::path(VELQUIST_SOURCE_DIR) / file).size();
}

TEST_F(GaugeSettingsTabsTest, ANewOverviewGaugeStoresItsDefaultsAndChannelListBeforeAnyEdit) {
  // The config starts as an empty map, so whatever is found under "Settings" below was written by
  // opening the tab.
  JsonNode config(Json::object());
  auto* tab = open_tab<OverviewCustomizationView>("Overview", "Settings", config);
  ASSERT_TRUE(tab);
  // This reference serves the checks made before the edits. After them the map is reached through
  // the config again, since an edit may replace it.
  const Json& prefs = (*config)["Settings"]["overview"]["overview_prefs"];
  // Adds up to 39 options, so an option added to or removed from the defaults shows up here.
  EXPECT_EQ(prefs.size(), 3u + 4 + 4 + 4 + 8 * 3);
  EXPECT_EQ(prefs["tire_temp_channel_prefix"], "TireTmp");
  EXPECT_EQ(prefs["tire_zones_rr"], "4");
  EXPECT_EQ(prefs["brake_temp_lf_en"], "0");
  EXPECT_EQ(prefs["coolant_press_channel"], "CoolantPres");
  // Thresholds are kept as JSON text inside a string. Both sides are parsed first, so spacing
  // inside the text does not matter.
  EXPECT_TRUE(json::same_value(Json::parse(prefs["oil_press_thresholds"].get<std::string>()),
                               Json::parse(R"({"warn":10, "alert":5, "inverted":true})")));
  // Eight engine and pressure channels come first, then four zones for each of four tyres, 24 in
  // all. Brake channels are absent because their switches start at "0".
  std::vector<std::string> expected{"EngineTemp", "OilTemp",  "OilPress", "FuelLevel",
                                    "TPressLF",   "TPressRF", "TPressLR", "TPressRR"};
  for (const char* c : {"LF", "RF", "LR", "RR"}) {
    for (int z = 1; z <= 4; ++z) expected.push_back(std::string("TireTmp") + c + std::to_string(z));
  }
  EXPECT_EQ(names_of((*config)["Settings"]["channel"]), expected);

  // The panel shows every item of its file, the custom kinds included.
  EXPECT_EQ(tab->panel()->title(), "Overview Settings");
  EXPECT_EQ(static_cast<std::size_t>(tab->panel()->row_count()), items_in("tavrin/uix/gauge/overview/overview_settings.json"));

  // The custom rows are drawn by their registered components.
  QStringList labels;
  // Reads the text actually drawn in the rows, which shows that the custom item kinds got their
  // own components and not just a row in the model.
  for (auto* label : widget_query(tab, {{"objectName", "setting_item_label"}})) labels << label->property("text").toString();
  EXPECT_TRUE(labels.contains("210,230 ")) << labels.join('|').toStdString();
  EXPECT_TRUE(labels.contains("10,5 (Inverted)"));

  // "None" zones remove that tyre's channels; a brake switch adds its channel.
  ASSERT_TRUE(tab->panel()->set_value(row_of(tab->panel(), "tire_zones_lf"), "None"));
  ASSERT_TRUE(tab->panel()->set_value(row_of(tab->panel(), "brake_temp_rr_en"), true));
  const auto names = names_of((*config)["Settings"]["channel"]);
  // 24 channels, less the four zones of the left front tyre, plus one brake channel, makes 21.
  EXPECT_EQ(names.size(), 21u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TireTmpLF1"), 0);
  EXPECT_EQ(names[8], "BrakeTmpRR") << "brakes after the pressures";
  EXPECT_EQ((*config)["Settings"]["overview"]["overview_prefs"]["tire_zones_lf"], "None");
}

TEST_F(GaugeSettingsTabsTest, AStoredOverviewIsShownAsStoredAndKeepsOptionsTheDefaultsLack) {
  // Stored preferences that cover just two known options, plus one key the defaults do not know.
  JsonNode config(Json::parse(R"({"Settings": {"overview": {"overview_prefs": {"tire_zones_rf": "2",
      "engine_temp_en": "0", "custom": "kept"}}}})"));
  auto* tab = open_tab<OverviewCustomizationView>("Overview", "Settings", config);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->panel()->value(row_of(tab->panel(), "tire_zones_rf")), "2");
  // Unlike a new gauge, one with stored preferences is not written to on opening, so the channel
  // list appears only with the first edit.
  EXPECT_FALSE((*config)["Settings"].contains("channel")) << "nothing is stored before an edit";
  // This first edit stores the whole merged map: stored values win, defaults fill the gaps and the
  // unknown key survives.
  ASSERT_TRUE(tab->panel()->set_value(row_of(tab->panel(), "tire_press_lf_en"), false));
  const Json& prefs = (*config)["Settings"]["overview"]["overview_prefs"];
  EXPECT_EQ(prefs["custom"], "kept");
  EXPECT_EQ(prefs["tire_zones_lf"], "4") << "defaults fill what the stored map lacks";
  const auto names = names_of((*config)["Settings"]["channel"]);
  // The stored "engine_temp_en" of "0" drops EngineTemp, which would otherwise lead the list.
  EXPECT_EQ(names.front(), "OilTemp");
  // rfind with position 0 is a prefix test. The stored zone count of "2" for this tyre gives two
  // channels instead of the default four.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("TireTmpRF", 0) == 0; }), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "TPressLF"), 0);
}

TEST_F(GaugeSettingsTabsTest, ANewVideoGaugeStoresItsDefaultsAtOnce) {
  JsonNode config(Json::object());
  auto* tab = open_tab<VideoCustomizationView>("Video", "Settings", config);
  ASSERT_TRUE(tab);
  // The whole map is compared, so an extra default would fail here as well as a missing one.
  EXPECT_TRUE(json::same_value((*config)["Settings"]["video"],
                               Json::parse(R"({"video_prefs": {"current camera": "Camera 1", "zoom_to_fill": "0"}})")));
  EXPECT_EQ(tab->panel()->title(), "Camera video settings");
  EXPECT_EQ(static_cast<std::size_t>(tab->panel()->row_count()), items_in("tavrin/uix/gauge/video/video_settings.json"));
}

TEST_F(GaugeSettingsTabsTest, ThermalTabListsTheChannelsOfTheImage) {
  JsonNode config(Json::object());
  auto* tab = open_tab<ThermalImageCustomizationView>("Thermal Image", "Settings", config);
  ASSERT_TRUE(tab);
  EXPECT_EQ(names_of((*config)["Settings"]["channel"]), std::vector<std::string>{"Therm1"});
  // Compared as exact text, unlike the parsed comparisons elsewhere, so the spacing of the default
  // counts here.
  EXPECT_EQ((*config)["Settings"]["thermalimage"]["thermalimage_prefs"]["channel_overrides"],
            R"({"min_value": 0, "max_value": 255})");
  auto* panel = tab->panel();
  EXPECT_EQ(static_cast<std::size_t>(panel->row_count()), items_in("tavrin/uix/gauge/thermalimage/thermalimage_settings.json"));
  QStringList labels;
  for (auto* label : widget_query(tab, {{"objectName", "setting_item_label"}})) labels << label->property("text").toString();
  EXPECT_TRUE(labels.contains("0 - 255")) << labels.join('|').toStdString();
  ASSERT_TRUE(panel->set_value(row_of(panel, "rows"), "8"));
  ASSERT_TRUE(panel->set_value(row_of(panel, "cols"), "8"));
  ASSERT_TRUE(panel->set_value(row_of(panel, "pixels_per_channel"), "3"));
  const auto names = names_of((*config)["Settings"]["channel"]);
  // 8 x 8 pixels at 3 per channel is 64 / 3 = 21.3, which gives 21 channels. Together with the 8 /
  // 3 case below this pins rounding to the nearest whole number.
  ASSERT_EQ(names.size(), 21u);
  EXPECT_EQ(names.back(), "Therm21");
  // "None" counts as 1.
  ASSERT_TRUE(panel->set_value(row_of(panel, "rows"), "None"));
  // One row of 8 pixels at 3 per channel is 2.7, which gives 3 channels. Cutting off the fraction
  // would give 2.
  EXPECT_EQ(names_of((*config)["Settings"]["channel"]).size(), 3u);
}

// ---- pictures ----

QString write_png(const QString& path, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // A single flat colour compresses very well, so even the 2000 x 1000 picture stays far below the
  // 1MB limit and is judged by its dimensions alone.
  image.fill(Qt::darkCyan);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones and is inverted
// at the end. A decoder may reject a header chunk whose checksum is wrong before looking at its
// dimensions.
quint32 png_crc(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    // The cast to an unsigned byte matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and disturb the upper 24 bits.
    crc ^= static_cast<quint8>(ch);
    // The subtraction turns the low bit into a mask, all ones when it is 1 and zero when it is 0,
    // so the polynomial is applied only when a set bit is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// A tiny PNG whose header declares 60000 x 60000 pixels.
QString write_huge_declared_png(const QString& path) {
  // Builds one PNG chunk: big-endian length, four-letter kind, data, checksum. The length counts
  // the data alone, while the checksum covers kind and data together.
  auto chunk = [](const QByteArray& kind, const QByteArray& data) {
    QByteArray out(4, 0);
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    out += kind + data;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(png_crc(kind + data), crc.data());
    return out + crc;
  };
  // The header chunk is always 13 bytes: width, height, bit depth, colour type and three method
  // bytes left at zero. With 8-bit RGBA the declared picture would need 60000 x 60000 x 4 bytes,
  // about 14.4 GB, once decoded.
  QByteArray ihdr(13, 0);
  qToBigEndian<quint32>(60000, ihdr.data());
  qToBigEndian<quint32>(60000, ihdr.data() + 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  // The whole file is 65 bytes, so a check of the file size cannot refuse it. The refusal has to
  // come from the declared dimensions.
  QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) +
                   chunk("IDAT", QByteArray::fromHex("789c030000000001")) + chunk("IEND", {});
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(png);
  return path;
}

// Asks the reader for the dimensions of a stored picture without loading it as an image. Text that
// is not a PNG gives an invalid size, which matches none of the sizes expected in the tests.
QSize stored_size(const std::string& base64) {
  QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(base64));
  QBuffer buffer(&png);
  QImageReader reader(&buffer, "png");
  return reader.size();
}

TEST_F(GaugeSettingsTabsTest, BitmapTabStoresTheBlankCircleThenImportedPicturesAtTheirSizes) {
  JsonNode config(Json::object());
  auto* tab = open_tab<BitmapCustomizationView>("Bitmap", "Settings", config);
  ASSERT_TRUE(tab);
  // Every store replaces the map: read it afresh.
  auto prefs = [&]() -> const Json& { return (*config)["Settings"]["bitmap"]["bitmap_prefs"]; };
  EXPECT_EQ(prefs()["keep_aspect_ratio"], "1");
  EXPECT_EQ(prefs()["encoded_preview_image"], "");
  EXPECT_EQ(stored_size(prefs()["encoded_gauge_image"].get<std::string>()), QSize(256, 256)) << "the blank circle";

  QTemporaryDir pictures;
  QImage jpeg(600, 400, QImage::Format_RGB32);
  jpeg.fill(Qt::red);
  // The upper-case extension is deliberate: the file is expected to be accepted although the
  // chooser filters are in lower case.
  ASSERT_TRUE(jpeg.save(pictures.filePath("photo.JPG"), "JPG"));
  QImage noise(640, 640, QImage::Format_RGB888);
  auto* rng = QRandomGenerator::global();
  // A row is 640 x 3 = 1920 bytes, exactly 480 32-bit words, so filling by words covers it with no
  // padding left over.
  for (int y = 0; y < noise.height(); ++y) rng->fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), 640 * 3 / 4);
  ASSERT_TRUE(noise.save(pictures.filePath("noise.png"), "PNG"));
  // Random pixels hardly compress: 640 x 640 x 3 is 1,228,800 bytes against a limit of 1,048,576.
  // This check makes sure the picture really tests the file size, as its dimensions alone would be
  // accepted.
  ASSERT_GT(QFileInfo(pictures.filePath("noise.png")).size(), 1024 * 1024);
  QFile gif(pictures.filePath("anim.gif"));
  ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
  gif.write("GIF89a");
  gif.close();

  // The fake browser hands back a prepared answer and records each call. It is declared before the
  // service that points to it, so it outlives the service.
  test::FakeBuiltinFileBrowser browser;
  FileChooserService service(nullptr, &browser, ChooserPlatform::Desktop);
  set_file_chooser_service(&service);
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  const QString too_large = "Image size is too large, maximum should be 1MB";
  const QString wrong_kind = "Please select a png/jpg/jpeg file";
  struct Case {
    QString path;
    QSize stored;   // invalid: refused
    QString toast;  // empty: none
  };
  // Accepted pictures are fitted into 1280 x 720 with their proportions kept: 2000 x 1000 shrinks
  // by 0.64 to 1280 x 640, 500 x 900 by 0.8 to 400 x 720, and 600 x 400 already fits. The last
  // path is never created, yet it is refused for its kind.
  const Case cases[] = {
      {write_png(pictures.filePath("wide.png"), 2000, 1000), {1280, 640}, {}},
      {pictures.filePath("photo.JPG"), {600, 400}, {}},
      {write_png(pictures.filePath("tall.png"), 500, 900), {400, 720}, {}},
      {pictures.filePath("noise.png"), {}, too_large},
      {write_huge_declared_png(pictures.filePath("huge.png")), {}, too_large},
      {pictures.filePath("anim.gif"), {}, wrong_kind},
      {pictures.filePath("noextension"), {}, wrong_kind},
  };
  // The size expected in the config at the moment, starting with the blank circle. Only accepted
  // pictures change it, so after a refusal the check below requires the previous picture to still
  // be there.
  QSize last{256, 256};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    browser.answer = QStringList{c.path};
    // The counts are taken before the import starts, so the waits below react to this case's call
    // and toast and not to those of earlier cases.
    const auto toasts_before = toasts.size();
    const auto calls_before = browser.calls.size();
    tab->select_image();
    ASSERT_TRUE(test::wait_until([&] { return browser.calls.size() > calls_before; }, 10s, "chooser opened"));
    EXPECT_EQ(browser.calls.back().title, "Select Image");
    EXPECT_EQ(browser.calls.back().filters, (QStringList{"*.png", "*.jpg", "*.jpeg"}));
    if (c.toast.isEmpty()) {
      last = c.stored;
      EXPECT_EQ(tab->file_name(), QFileInfo(c.path).fileName());
      EXPECT_EQ(ts.settings->userPrefs().get_pref("preferences", "import_image_dir", ""), pictures.path().toStdString());
    } else {
      ASSERT_TRUE(test::wait_until([&] { return toasts.size() > toasts_before; }, 10s, "refusal toast"));
      EXPECT_EQ(toasts.back().at(0).toString(), c.toast);
    }
    // Checked after accepted and refused pictures alike; the next line checks that the view and
    // the config hold the same picture.
    EXPECT_EQ(stored_size(prefs()["encoded_gauge_image"].get<std::string>()), last);
    EXPECT_EQ(tab->encoded_image().toStdString(), prefs()["encoded_gauge_image"].get<std::string>());
  }
  // The chooser starts in the remembered folder; cancelling changes nothing.
  browser.answer = QStringList{};
  const auto calls_before = browser.calls.size();
  tab->select_image();
  ASSERT_TRUE(test::wait_until([&] { return browser.calls.size() > calls_before; }, 10s, "chooser opened"));
  EXPECT_EQ(browser.calls.back().path, pictures.path()) << "it starts in the remembered folder";
  EXPECT_EQ(stored_size(prefs()["encoded_gauge_image"].get<std::string>()), last);
  // The service is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  set_file_chooser_service(nullptr);
}

TEST(GaugeImage, EncodingKeepsSmallPicturesAndGivesNothingForAnEmptyOne) {
  EXPECT_EQ(encode_gauge_image(QImage()), "");
  // Far below the import limits, so the size must come back as 3 x 2 and not be scaled up. The
  // partly transparent fill shows that alpha survives the encoding.
  QImage small(3, 2, QImage::Format_ARGB32);
  small.fill(QColor(10, 20, 30, 40));
  QByteArray png = QByteArray::fromBase64(QByteArray::fromStdString(encode_gauge_image(small)));
  QImage back;
  ASSERT_TRUE(back.loadFromData(png, "PNG"));
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_TRUE(back.hasAlphaChannel());
  EXPECT_EQ(back.pixelColor(0, 0).alpha(), 40);
}

// ---- text values ----

TEST_F(GaugeSettingsTabsTest, TextValueRulesRefuseDuplicateValues) {
  JsonNode config(Json::parse(R"({"Text Values": {"comparison_rules": [{"comparator": "=", "key": "1", "value": "One"}]}})"));
  auto* tab = open_tab<DigitalGaugeTextValues>("Digital", "Text Values", config);
  ASSERT_TRUE(tab);
  QSignalSpy toasts(Toast::instance(), &Toast::shown);
  // This reference is read again after later edits, so the test relies on the rule list staying at
  // the same place in the config. The bitmap test, by contrast, fetches its map anew each time.
  const Json& rules = (*config)["Text Values"]["comparison_rules"];
  EXPECT_EQ(tab->rows().size(), 1);

  EXPECT_FALSE(tab->add_rule("", "Empty")) << "both fields are needed";
  EXPECT_FALSE(tab->add_rule("2", ""));
  EXPECT_TRUE(tab->add_rule("3", "Three"));
  EXPECT_TRUE(tab->add_rule("4", "Four"));
  EXPECT_FALSE(tab->add_rule("3", "Again"));
  // One toast although three additions were refused: an empty field is turned down silently, and
  // only a duplicate value is announced.
  ASSERT_TRUE(test::wait_until([&] { return toasts.size() == 1; }, 10s, "duplicate toast"));
  EXPECT_EQ(toasts.back().at(0).toString(), "Value already associated with another text");
  EXPECT_TRUE(json::same_value(rules, Json::parse(R"([{"comparator": "=", "key": "1", "value": "One"},
      {"comparator": "=", "key": "3", "value": "Three"}, {"comparator": "=", "key": "4", "value": "Four"}])")));

  // Deleting the rule of 3 frees the value.
  tab->remove_rule(1);
  EXPECT_EQ(tab->used_keys(), (QStringList{"1", "4"}));
  EXPECT_TRUE(tab->add_rule("3", "Trois"));
  // A new rule goes to the end and does not take the freed place, so the keys now run 1, 4, 3.
  EXPECT_EQ(rules.back()["value"], "Trois");

  // Editing a value to another rule's is refused; a free value replaces the key everywhere.
  EXPECT_FALSE(tab->edit_key(0, "4"));
  ASSERT_TRUE(test::wait_until([&] { return toasts.size() == 2; }, 10s, "duplicate toast on edit"));
  EXPECT_EQ(rules[0]["key"], "1");
  EXPECT_EQ(rules[1]["key"], "4");
  EXPECT_TRUE(tab->edit_key(0, "7"));
  EXPECT_FALSE(tab->edit_key(0, "")) << "an emptied field changes nothing";
  EXPECT_TRUE(tab->edit_text(0, "Seven"));
  EXPECT_FALSE(tab->edit_text(0, ""));
  // Row 0 moved from 1 to 7 above, so 1 no longer counts as used. The keys end as 7, 4, 3, 1.
  EXPECT_TRUE(tab->add_rule("1", "One again")) << "the old key is free";
  EXPECT_TRUE(json::same_value(rules[0], Json::parse(R"({"comparator": "=", "key": "7", "value": "Seven"})")));
  EXPECT_EQ(rules.size(), 4u);
}

// ---- custom items ----

TEST(GaugeSettingItems, ThresholdNumberAndOverrideTexts) {
  struct ThresholdCase {
    QString value, label;
  };
  // The label keeps its trailing space when the thresholds are not inverted. Text that does not
  // parse and valid JSON that is not a map both fall back to zeros.
  for (const auto& c : {ThresholdCase{R"({"warn": 210, "alert": 230, "inverted": false})", "210,230 "},
                        ThresholdCase{R"({"warn":10, "alert":5, "inverted":true})", "10,5 (Inverted)"},
                        ThresholdCase{R"({"warn": 2.5, "alert": 3})", "2.5,3 "},
                        ThresholdCase{"not json", "0,0 "}, ThresholdCase{"[1, 2]", "0,0 "}}) {
    EXPECT_EQ(GaugeSettingItems::thresholds_label(c.value), c.label) << c.value.toStdString();
  }
  const QString text = GaugeSettingItems::thresholds_text(20, 30.5, true);
  EXPECT_TRUE(json::same_value(Json::parse(text.toStdString()), Json::parse(R"({"warn":20,"alert":30.5,"inverted":true})")));

  EXPECT_EQ(GaugeSettingItems::spin_bounds({{"min_value", "1"}, {"max_value", "8"}}),
            (QVariantMap{{"min", 1.0}, {"max", 8.0}}));
  // Each bound that is not a number falls back on its own default, 0 for the lower and 100 for the
  // upper.
  EXPECT_EQ(GaugeSettingItems::spin_bounds({{"min_value", "x"}, {"max_value", ""}}), (QVariantMap{{"min", 0.0}, {"max", 100.0}}));
  EXPECT_EQ(GaugeSettingItems::spin_start("12"), 12);
  EXPECT_EQ(GaugeSettingItems::spin_start("None"), 0);
  // Spin values are cut to whole numbers, so 7.9 gives 7. The override label below rounds instead:
  // 99.6 shows as 100.
  EXPECT_EQ(GaugeSettingItems::spin_text(7.9), "7");

  EXPECT_EQ(GaugeSettingItems::override_label(R"({"min_value": 0, "max_value": 255})"), "0 - 255");
  EXPECT_EQ(GaugeSettingItems::override_label(R"({"min_value": -2.4, "max_value": 99.6})"), "-2 - 100");
  EXPECT_EQ(GaugeSettingItems::override_label("{"), "");
  // A range needs both ends, so one without a maximum gives no label at all, just as broken JSON
  // does.
  EXPECT_EQ(GaugeSettingItems::override_label(R"({"min_value": 1})"), "");
}

TEST(GaugeSettingItems, OverrideEditorSavesOnlyTheEnabledKeysAndRestoresTheItemDefaults) {
  ChannelOverrideSetting setting;
  // Colour and precision are switched off for this item, so neither may appear in the saved text
  // even though the item names a default precision.
  const QVariantMap item{{"enable_color", false}, {"enable_precision", false}, {"default_min_value", 10},
                         {"default_max_value", 200}, {"default_precision", 2}};
  setting.open(item, R"({"min_value": 0, "max_value": 255})");
  EXPECT_EQ(setting.editor()->min_value(), 0);
  EXPECT_EQ(setting.editor()->max_value(), 255);
  setting.editor()->edit_max_value(180);
  EXPECT_TRUE(json::same_value(Json::parse(setting.save_text().toStdString()),
                               Json::parse(R"({"min_value": 0, "max_value": 180})")));

  // A value that is no map starts from -2.5 .. 2.5.
  setting.open(item, "garbage");
  EXPECT_EQ(setting.editor()->min_value(), -2.5);
  EXPECT_EQ(setting.editor()->max_value(), 2.5);
  QSignalSpy restore(&setting, &ChannelOverrideSetting::restore_requested);
  setting.editor()->restore_defaults();
  // Restoring defaults is announced by a signal, once per request. The text to store is then
  // fetched separately through defaults_text, which takes 10 and 200 from the item and not from
  // the value that was opened.
  EXPECT_EQ(restore.size(), 1);
  const Json restored = Json::parse(setting.defaults_text().toStdString());
  EXPECT_EQ(restored["min_value"], 10);
  EXPECT_EQ(restored["max_value"], 200);
  EXPECT_FALSE(restored.contains("precision") && restored["precision"] == 2) << "precision is not enabled";

  ChannelOverrideSetting full;
  // This item has no enable switches, and colour and precision are then treated as enabled: both
  // are saved. The saved precision is the 1 from the opened value, while the defaults text gives
  // the item's 2.
  full.open({{"default_precision", 2}}, R"({"min_value": 1, "max_value": 5, "precision": 1})");
  const Json saved = Json::parse(full.save_text().toStdString());
  EXPECT_EQ(saved["precision"], 1);
  EXPECT_TRUE(saved.contains("base_color"));
  EXPECT_EQ(Json::parse(full.defaults_text().toStdString())["precision"], 2);
}

}  // namespace gauge_settings_tabs_test
}  // namespace velquist
