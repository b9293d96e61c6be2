// The gauge editor, the type picker, the channel pickers and the "Customize Channel" dialog: tab lists
// and sub-maps built offscreen from their QML, picker state, the override editor's step and coupling
// rules, "Restore defaults" and CANCEL, and alert rules stored only on SAVE.
#include "widgets/gauges/channel_preferences.h"
#include "widgets/gauges/channel_selection_view.h"
#include "widgets/gauges/gauge_editor_view.h"
#include "widgets/gauges/gauge_selection_view.h"

#include "settings/system_settings.h"
#include "support/comma_locale.h"
#include "support/frame_clock.h"
#include "support/temp_settings.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "uix/widget_cache.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickView>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>

namespace velquist {
namespace gauge_editor_test {

// Sets just what the pickers and the override editor are tested on. The other fields keep their
// defaults.
ChannelMeta meta(const std::string& name, double min, double max, int precision) {
  ChannelMeta m;
  m.name = name;
  m.min = min;
  m.max = max;
  m.precision = precision;
  return m;
}

// The tabs' titles in their current order, so that one comparison checks both which tabs exist and
// where they stand.
std::vector<std::string> titles(const GaugeEditorView& e) {
  std::vector<std::string> out;
  for (auto* s : e.current_screens()) out.push_back(s->title().toStdString());
  return out;
}

class GaugeEditorTest : public ::testing::Test {
 protected:
  // The customize dialog lives in a cache that outlasts a single test, so it is cleared here to
  // keep a dialog from reaching the next test. This runs before the fixture's members are
  // destroyed, while the manual clock is still in place.
  void TearDown() override {
    WidgetCache::clear();
  }
  // A member, so the manual clock is in place before a test body builds its first view. Delayed
  // work then runs only when the test advances the clock.
  test::ScopedFrameClock clock;
};

// Finds a row by its display name, so "Linear" and not "Bargraph". The result is -1 when there is
// no such row.
int row_of(const GaugeSelectionView& picker, const std::string& name) {
  for (const auto& r : picker.row_list()) {
    if (r.name == name) return r.index;
  }
  return -1;
}

// Rows are in text order, not in the order in which the channels were handed over, so the tests
// look up the index by name instead of assuming it.
int channel_row(const BaseChannelGaugeCustomizationView& picker, const std::string& name) {
  for (const auto& r : picker.row_list()) {
    if (r.channel == name) return r.index;
  }
  return -1;
}

TEST_F(GaugeEditorTest, ChoosingDigitalThenAChannelAndAnOverrideGivesTheExpectedConfiguration) {
  // Declared first and so destroyed last: the editor below is given a raw pointer to these
  // settings.
  test::TempSettings ts;
  test::QmlFixture f("import QtQuick\nItem {}", QSize(800, 700));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  QQmlComponent c(f.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeEditorView.qml"));
  // create() hands the object to the caller. Setting the parent item later only places it in the
  // scene, so the unique_ptr stays the owner and destroys the editor before the window fixture
  // goes.
  std::unique_ptr<GaugeEditorView> editor(qobject_cast<GaugeEditorView*>(c.create()));
  ASSERT_TRUE(editor) << c.errorString().toStdString();
  editor->setParentItem(f.root());
  editor->setSize({500, 600});
  editor->set_settings(ts.settings.get());
  editor->set_available_channels({meta("Speed", 0, 300, 1), meta("RPM", 0, 10000, 0)});
  // Starts as an empty object. The node is shared with the editor, so the checks below read the
  // editor's edits straight from it.
  JsonNode config(Json::object());
  editor->set_gauge_config(config);
  clock.tick();

  EXPECT_EQ(titles(*editor), std::vector<std::string>{"Gauge Type"});
  auto* picker = qobject_cast<GaugeSelectionView*>(editor->current_screens()[0]->view());
  // A null here means that the first tab holds another view, and the test stops before using it.
  ASSERT_TRUE(picker);
  std::vector<std::string> names;
  for (const auto& r : picker->row_list()) names.push_back(r.name);
  // Sorted by display name, unlike the registry's own order. The type stored as Bargraph therefore
  // stands under L as "Linear".
  EXPECT_EQ(names, (std::vector<std::string>{"Analog", "Bitmap", "Digital", "Heat Chart", "Histogram", "Lap Time",
                                             "Line Chart", "Linear", "Overview", "Raw Channels", "Scatter Plot",
                                             "Thermal Image", "Time Delta", "Time Gap", "Track Map", "Video"}));
  EXPECT_EQ(picker->selected_index(), -1);

  // Choosing a type adds its tabs and creates an empty sub-map for each of them in the
  // configuration, as the comparison below shows.
  picker->gauge_selected(row_of(*picker, "Digital"));
  EXPECT_EQ(titles(*editor), (std::vector<std::string>{"Gauge Type", "Channel", "Text Values", "Settings"}));
  EXPECT_EQ(editor->current_index(), 1) << "moved on to Channel";
  EXPECT_TRUE(json::same_value(*config, Json::parse(R"({"Gauge Type": {"gauge": "Digital"}, "Channel": {},
      "Text Values": {}, "Settings": {}})")));

  // The channel picker asks for the channels on the next frame.
  auto* channels = qobject_cast<SingleChannelSelectionView*>(editor->current_screen()->view());
  ASSERT_TRUE(channels);
  clock.tick();
  ASSERT_EQ(channels->row_list().size(), 2u);
  EXPECT_EQ(channels->row_list()[0].channel, "RPM") << "in text order";
  channels->channel_selected(channel_row(*channels, "Speed"));
  // Index 2 is "Text Values": choosing a channel moves on to the next tab, just as choosing the
  // type did.
  EXPECT_EQ(editor->current_index(), 2);

  // The cog opens the shared dialog, started from the channel's metadata.
  channels->channel_customize(channel_row(*channels, "Speed"));
  // The dialog is one cached object for the pickers, so it is fetched from the cache rather than
  // from this picker.
  CustomizeChannelDialog* dialog = CustomizeChannelDialog::cached();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->dialog()) << "drawn from its QML";
  EXPECT_TRUE(dialog->is_open());
  EXPECT_EQ(dialog->dialog()->property("title").toString(), "Customize Channel");
  ChannelOverrideEditor* ov = dialog->override_tab();
  EXPECT_EQ(ov->min_value(), 0);
  EXPECT_EQ(ov->max_value(), 300);
  EXPECT_EQ(ov->precision(), 1);
  // The dialog's two tabs are set up for the same channel. The alerts tab also needs the range and
  // precision, which the override tab passes on as they change.
  EXPECT_EQ(dialog->alerts_tab()->channel(), "Speed");
  ov->edit_max_value(250);
  ov->edit_precision(2);
  EXPECT_EQ(dialog->alerts_tab()->max_value(), 250) << "rule thresholds follow the overridden range";
  dialog->do_save_callback();
  EXPECT_FALSE(dialog->is_open());

  // SAVE writes the whole set of five keys, not just the two that were edited. The minimum, the
  // automatic colour and white come from the start values.
  EXPECT_TRUE(json::same_value(*config, Json::parse(R"({"Gauge Type": {"gauge": "Digital"},
      "Channel": {"channel": "Speed", "overrides": {"Speed": {"min_value": 0, "max_value": 250, "precision": 2,
          "autoselect_color": true, "base_color": [1, 1, 1, 1]}}},
      "Text Values": {}, "Settings": {}})")))
      << config->dump();

  // A type change keeps every other sub-map; the old type's extra tab stays without effect.
  editor->set_current_index(0);
  // Analog shares the "Channel" and "Settings" tabs with Digital, so the chosen channel and its
  // overrides carry over to the new type.
  picker->gauge_selected(row_of(*picker, "Analog"));
  EXPECT_EQ(titles(*editor), (std::vector<std::string>{"Gauge Type", "Channel", "Settings"}));
  EXPECT_EQ((*config)["Gauge Type"]["gauge"], "Analog");
  EXPECT_EQ((*config)["Channel"]["channel"], "Speed");
  EXPECT_TRUE((*config)["Channel"]["overrides"].contains("Speed"));
  EXPECT_TRUE(config->contains("Text Values"));

  // The same row again keeps the tabs and their views and only moves on.
  editor->set_current_index(0);
  TabScreenContainer* channel_tab = editor->current_screens()[1];
  picker->gauge_selected(row_of(*picker, "Analog"));
  // Compares pointers, not titles: tabs that were rebuilt would have the same titles but would
  // have lost their views' state.
  EXPECT_EQ(editor->current_screens()[1], channel_tab);
  EXPECT_EQ(editor->current_index(), 1);

  // The editor's lookup applies the channel's overrides.
  auto looked_up = editor->get_channel_meta();
  ASSERT_TRUE(looked_up);
  EXPECT_EQ(looked_up->max_value(), 250);
  EXPECT_EQ(looked_up->precision, 2);
}

// Keys as a decimal-comma desktop's keypad sends them: its decimal key types ",".
void type_on_keypad(QQuickWindow* window, const QString& text) {
  for (const QChar c : text) {
    // Qt's key codes for letters are those of the upper-case characters, and for digits and "-"
    // those of the characters themselves. The typed text is passed along separately and keeps its
    // case.
    const int key = c == ',' ? int(Qt::Key_Comma) : c.isLetter() ? c.toUpper().unicode() : c.unicode();
    // Digits and the comma carry the keypad modifier, since the number fields are to read a comma
    // from the keypad as a decimal point. Other characters, such as "-", go without it.
    test::key_press(window, static_cast<Qt::Key>(key), QString(c), c.isDigit() || c == ',' ? Qt::KeypadModifier : Qt::NoModifier);
  }
}

// Typed over the field's whole text, then Enter.
void retype(QQuickWindow* window, QQuickItem* field, const QString& text) {
  // The field needs the focus before the selection and the keys, because key events go to the item
  // that has it. With the whole text selected, the first key replaces the old text.
  field->forceActiveFocus();
  QMetaObject::invokeMethod(field, "selectAll");
  type_on_keypad(window, text);
  test::key_press(window, Qt::Key_Return, "\r");
}

// The override range's bounds and a text value's number read the keypad's comma as the decimal point ("12,5"
// is 12.5, not 12; "1,5" is 1.5, not 15) and keep the point in what they store; a pasted "12abc" is no number
// and changes nothing. Under the C library's decimal comma, as the toolkit sets it from LANG=de_DE.
TEST_F(GaugeEditorTest, NumberFieldsTakeTheDecimalCommaAndRefuseTextThatIsNoNumber) {
  // In place before the editor is built, so that the fields are created and used entirely under
  // the decimal comma.
  test::ScopedCommaLocale comma;
  test::TempSettings ts;
  test::QmlFixture f("import QtQuick\nItem {}", QSize(800, 700));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  // Typed keys need an active window to reach the focused field.
  f.view()->requestActivate();
  QQmlComponent c(f.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeEditorView.qml"));
  std::unique_ptr<GaugeEditorView> editor(qobject_cast<GaugeEditorView*>(c.create()));
  ASSERT_TRUE(editor) << c.errorString().toStdString();
  editor->setParentItem(f.root());
  editor->setSize({500, 600});
  editor->set_settings(ts.settings.get());
  editor->set_available_channels({meta("Speed", 0, 300, 1)});
  JsonNode config(Json::object());
  editor->set_gauge_config(config);
  clock.tick();
  auto* picker = qobject_cast<GaugeSelectionView*>(editor->current_screens()[0]->view());
  ASSERT_TRUE(picker);
  picker->gauge_selected(row_of(*picker, "Digital"));
  // Choosing Digital has moved the editor on, so the current tab is now the channel picker. Its
  // rows arrive with the tick below.
  auto* channels = qobject_cast<SingleChannelSelectionView*>(editor->current_screen()->view());
  ASSERT_TRUE(channels);
  clock.tick();
  channels->channel_selected(channel_row(*channels, "Speed"));

  // The text value of a rule: "1,5" is the value 1.5.
  ASSERT_EQ(editor->current_index(), 2);
  QQuickItem* shown = f.view()->contentItem();
  QQuickItem* key = nullptr;
  // The lambda leaves the item it found in "key", so the pointer can be used once the wait has
  // succeeded. The wait is fatal on a timeout because the next line types into the field.
  ASSERT_TRUE(test::wait_until([&] { return (key = test::find_shown(shown, "new_key")) != nullptr; },
                               std::chrono::seconds(5), "the Text Values tab"));
  retype(f.view(), key, "1,5");
  // The field shows the point, not the comma that was typed, so the text agrees with the key
  // stored in the rule below.
  EXPECT_EQ(key->property("text").toString(), "1.5");
  QQuickItem* text = test::find_shown(shown, "new_text");
  ASSERT_TRUE(text);
  text->forceActiveFocus();
  test::type_text(f.view(), "Half");
  test::click_item(test::find_shown(shown, "add_rule"));
  // The rule's key is stored as text, "1.5", with the point whatever the locale. The comparator
  // was not touched and is "=".
  EXPECT_EQ((*config)["Text Values"]["comparison_rules"], Json::parse(R"([{"comparator": "=", "key": "1.5", "value": "Half"}])"));

  // The range of the channel's overrides.
  channels->channel_customize(channel_row(*channels, "Speed"));
  CustomizeChannelDialog* dialog = CustomizeChannelDialog::cached();
  ASSERT_TRUE(dialog);
  ChannelOverrideEditor* ov = dialog->override_tab();
  QQuickItem* min_field = nullptr;
  QQuickItem* max_field = nullptr;
  ASSERT_TRUE(test::wait_until(
      [&] {
        // The manual clock stands still by itself, so each round of waiting ticks it to let the
        // dialog's delayed work go on.
        clock.tick();
        min_field = test::find_shown(shown, "min_value_field");
        max_field = test::find_shown(shown, "max_value_field");
        return min_field && max_field;
      },
      std::chrono::seconds(5), "the range fields"));
  retype(f.view(), min_field, "12,5");
  EXPECT_DOUBLE_EQ(ov->min_value(), 12.5);
  EXPECT_EQ(min_field->property("text").toString(), "12.5");
  // -0.5 is below the minimum of 12.5 that was just entered, so both bounds become -0.5. The next
  // entry raises only the maximum, which leaves -0.5..250.
  retype(f.view(), max_field, "-0,5");
  EXPECT_DOUBLE_EQ(ov->max_value(), -0.5) << "a maximum below the minimum takes the minimum along";
  EXPECT_DOUBLE_EQ(ov->min_value(), -0.5);
  retype(f.view(), max_field, "250");
  EXPECT_DOUBLE_EQ(ov->max_value(), 250);

  // A paste that is no number leaves the field and the bound as they were.
  QGuiApplication::clipboard()->setText("12abc");
  min_field->forceActiveFocus();
  QMetaObject::invokeMethod(min_field, "selectAll");
  // "\x16" is the control character that belongs to Ctrl+V. A paste brings in the text as a whole,
  // so it is checked apart from text typed key by key.
  test::key_press(f.view(), Qt::Key_V, "\x16", Qt::ControlModifier);
  test::key_press(f.view(), Qt::Key_Return, "\r");
  // The field was last typed as 12.5. It shows -0.5 because the change of the maximum took the
  // minimum along, and the refused paste left that text alone.
  EXPECT_EQ(min_field->property("text").toString(), "-0.5");
  EXPECT_DOUBLE_EQ(ov->min_value(), -0.5);
  // Nothing left of the text but a sign is no bound either: it stays the user's to mend, saying why, and the
  // bound stays.
  retype(f.view(), min_field, "-");
  EXPECT_DOUBLE_EQ(ov->min_value(), -0.5);
  EXPECT_EQ(min_field->property("text").toString(), "-");
  auto* min_filter = min_field->property("insertion_filter").value<QObject*>();
  ASSERT_TRUE(min_filter);
  // The filter attached to the field keeps the reason why the entry is held back, with the name of
  // the field in front of it.
  EXPECT_EQ(min_filter->property("held").toString(), "Min value: enter a number");

  dialog->do_save_callback();
  // Read after the save. The minimum field still holds a lone "-", yet what is stored is the last
  // valid bound, -0.5.
  const Json& stored = (*config)["Channel"]["overrides"]["Speed"];
  EXPECT_EQ(stored["min_value"], -0.5);
  EXPECT_EQ(stored["max_value"], 250);
}

TEST_F(GaugeEditorTest, StoredTypesOpenOnTheirRowsOrWithoutOne) {
  test::QmlFixture f("import QtQuick\nItem {}", QSize(800, 700));
  ASSERT_TRUE(f.root());
  // Opens an editor on a given configuration, without settings or channels, which these checks do
  // not need. The caller owns the editor, and it must go before the window fixture does.
  auto open = [&](Json config, bool static_gauge) {
    QQmlComponent c(f.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeEditorView.qml"));
    std::unique_ptr<GaugeEditorView> e(qobject_cast<GaugeEditorView*>(c.create()));
    e->setParentItem(f.root());
    // Set before the configuration, since the tabs are made from the type found there and this
    // flag decides whether the type tab is among them.
    e->set_static_gauge(static_gauge);
    e->set_gauge_config(JsonNode(std::move(config)));
    clock.tick();
    return e;
  };
  // The display name of the marked row, or an empty string when no row is marked or the first tab
  // is not the type picker.
  auto marked = [](GaugeEditorView& e) -> std::string {
    auto* p = qobject_cast<GaugeSelectionView*>(e.current_screens()[0]->view());
    if (!p || p->selected_index() < 0) return "";
    return p->row_list()[p->selected_index()].name;
  };

  auto linear = open(Json::parse(R"({"Gauge Type": {"gauge": "Bargraph"}})"), false);
  // The configuration stores "Bargraph" and the row reads "Linear", so the picker has to go
  // through the registry rather than compare the names.
  EXPECT_EQ(marked(*linear), "Linear");
  EXPECT_EQ(titles(*linear), (std::vector<std::string>{"Gauge Type", "Channel", "Settings"}));

  auto fixed = open(Json::parse(R"({"Gauge Type": {"gauge": "Analog"}})"), true);
  EXPECT_EQ(titles(*fixed), (std::vector<std::string>{"Channel", "Settings"})) << "no type choice";
  EXPECT_EQ(fixed->current_screen()->title(), "Channel");

  // A type this version does not know: no row marked, no type tabs, the configuration untouched.
  const Json future = Json::parse(R"({"Gauge Type": {"gauge": "Hologram"}, "Channel": {"channel": "Speed"}})");
  // The configuration is passed by value, so "future" stays as it was and can be compared with
  // what the editor holds afterwards.
  auto unknown = open(future, false);
  EXPECT_EQ(marked(*unknown), "");
  EXPECT_EQ(titles(*unknown), std::vector<std::string>{"Gauge Type"});
  EXPECT_TRUE(json::same_value(*unknown->gauge_config(), future));

  // Hidden types (Video on phones) have no row; a stored Video still opens, with no row marked.
  GaugeSelectionView::hidden_gauges = {"Video"};
  auto video = open(Json::parse(R"({"Gauge Type": {"gauge": "Video"}})"), false);
  // The list of hidden types is shared by the whole process, so it is emptied at once, before a
  // check can end the test. The video editor already has its rows and still lacks the hidden one.
  GaugeSelectionView::hidden_gauges = {};
  auto* p = qobject_cast<GaugeSelectionView*>(video->current_screens()[0]->view());
  EXPECT_EQ(row_of(*p, "Video"), -1);
  EXPECT_EQ(marked(*video), "");
}

TEST(ChannelOverrideEditor, StepAndRangeCoupling) {
  struct StepCase {
    double min, max;
    int precision;
    double step;
  };
  // The step is a hundredth of the range: 0..500 gives 5. Larger hundredths come down to 10, 100
  // or 1000, so 2000 / 100 = 20 gives 10 and 200 gives 100. At precision 0 a step below 1 becomes
  // 1, and an empty range gives 1 as well.
  for (const auto& s : std::vector<StepCase>{{-1000, 1000, 2, 10},
                                             {0, 50, 0, 1},
                                             {0, 50, 1, 0.5},
                                             {0, 0, 2, 1},
                                             {0, 500, 1, 5},
                                             {0, 20000, 0, 100},
                                             {0, 500000, 0, 1000}}) {
    EXPECT_DOUBLE_EQ(ChannelOverrideEditor::compute_step(s.min, s.max, s.precision), s.step)
        << s.min << ".." << s.max << " p" << s.precision;
  }

  ChannelOverrideEditor e;
  int updates = 0;
  QObject::connect(&e, &ChannelOverrideEditor::override_values_updated, [&] { ++updates; });
  e.edit_min_value(5);
  // Until initialize has run there is no channel to edit, so a change reported this early must not
  // reach the configuration.
  EXPECT_EQ(updates, 0) << "edits before the first initialize are ignored";
  e.initialize(0, 100, 1, Json::parse(R"({"max_value": 80})"));
  EXPECT_EQ(e.max_value(), 80) << "a stored key wins over the start value";
  // Keys that were not stored are filled in from the start values, so the editor's configuration
  // is complete from the beginning.
  EXPECT_TRUE(json::same_value(e.config(), Json::parse(R"({"min_value": 0, "max_value": 80, "precision": 1,
      "autoselect_color": true, "base_color": [1, 1, 1, 1]})")));

  // The edits build on one another, starting from 0..80. Raising the minimum to 150 gives
  // 150..150, a maximum of 200 gives 150..200, a maximum of 100 pulls the minimum down to 100, and
  // a minimum of -5 leaves -5..100.
  struct Edit {
    const char* what;
    double v;
    double min, max;
  };
  // Minimum raised past the maximum raises it too; maximum lowered past the minimum lowers it.
  for (const auto& c : std::vector<Edit>{{"min", 150, 150, 150}, {"max", 200, 150, 200},
                                         {"max", 100, 100, 100}, {"min", -5, -5, 100}}) {
    if (std::string(c.what) == "min") {
      e.edit_min_value(c.v);
    } else {
      e.edit_max_value(c.v);
    }
    EXPECT_EQ(e.min_value(), c.min) << c.what << " " << c.v;
    EXPECT_EQ(e.max_value(), c.max) << c.what << " " << c.v;
    // The configuration has to follow the bound that was moved along too, not just the one that
    // was edited.
    EXPECT_EQ(e.config()["min_value"], c.min);
    EXPECT_EQ(e.config()["max_value"], c.max);
  }
  // One signal per edit, even where an edit moves both bounds. The ignored first edit and
  // initialize added nothing to the count.
  EXPECT_EQ(updates, 4);
  e.edit_precision(9);
  // 9 is cut to the upper limit. The step is worked out anew here from -5..100, which gives 105 /
  // 100 = 1.05.
  EXPECT_EQ(e.config()["precision"], 6) << "0 to 6";
  e.edit_max_value(50);
  // The range is now -5..50, which would give 0.55, but the step stays at 1.05 until the precision
  // changes.
  EXPECT_DOUBLE_EQ(e.step_value(), 1.05) << "a range edit keeps the step; the precision recomputes it";
  e.edit_precision(0);
  EXPECT_EQ(e.step_value(), 1) << "-5..50 at precision 0: below 1 gives 1";
  e.edit_precision(1);
  EXPECT_DOUBLE_EQ(e.step_value(), 0.55);
  e.set_window_width_dp(420);
  // 420 is the last width that counts as narrow. One unit more switches the layout.
  EXPECT_EQ(e.orientation(), "vertical");
  e.set_window_width_dp(421);
  EXPECT_EQ(e.orientation(), "horizontal");
}

TEST_F(GaugeEditorTest, SingleAndMultiplePickers) {
  const ChannelMetaList channels = {meta("Speed", 0, 300, 1), meta("Heat", 0, 120, 0), meta("Accel", -2, 2, 3)};

  // A single picker that may be emptied stores null; one that may not ignores the press.
  for (bool allow : {true, false}) {
    SingleChannelSelectionView single;
    single.set_allow_deselect(allow);
    int updated = 0;
    single.on_config_updated = [&] { ++updated; };
    // A multi-channel gauge stores a list here. The single picker turns it into one name and
    // writes that back into the shared configuration as soon as it gets it.
    JsonNode tab(Json::parse(R"({"channel": ["Speed", "Heat"]})"));
    single.set_gauge_config(tab);
    EXPECT_EQ((*tab)["channel"], "Speed") << "a list left by a multi-channel type: its first name";
    single.set_available_channels(channels);
    const int speed = channel_row(single, "Speed");
    EXPECT_TRUE(single.row_list()[speed].selected);
    // The rows are Accel, Heat, Speed, so Speed is row 2 of 3 and the position is 1 - 2/3. A value
    // of 1 is the top of the list.
    EXPECT_DOUBLE_EQ(single.scroll_y(), 1.0 - 2.0 / 3.0) << "the marked row near the top";
    single.channel_selected(speed);
    // Pressing the marked row clears it only when that is allowed. A refused press changes nothing
    // and is not reported as an update.
    EXPECT_EQ((*tab)["channel"], allow ? Json() : Json("Speed"));
    EXPECT_EQ(updated, allow ? 1 : 0);
    single.channel_selected(channel_row(single, "Accel"));
    EXPECT_EQ((*tab)["channel"], "Accel");
    EXPECT_DOUBLE_EQ(single.scroll_y(), 1.0 - 2.0 / 3.0) << "only a fill scrolls";
  }

  MultiChannelSelectionView multi;
  // The reverse case: a single name left by a one-channel type is read as a list of one.
  JsonNode tab(Json::parse(R"({"channel": "Speed"})"));
  multi.set_gauge_config(tab);
  multi.set_available_channels(channels);
  EXPECT_EQ(multi.current_channels(), std::vector<std::string>{"Speed"});
  multi.channel_selected(channel_row(multi, "Speed"));  // off
  multi.channel_selected(channel_row(multi, "Heat"));   // B
  multi.channel_selected(channel_row(multi, "Accel"));  // then A
  // The list is stored in text order, not in the order of the presses: Heat was pressed before
  // Accel.
  EXPECT_EQ((*tab)["channel"], Json::parse(R"(["Accel", "Heat"])"));
  multi.channel_selected(channel_row(multi, "Accel"));
  // With one channel left, the entry is still a list and not a bare name.
  EXPECT_EQ((*tab)["channel"], Json::parse(R"(["Heat"])"));
  EXPECT_TRUE(multi.row_list()[channel_row(multi, "Heat")].selected);
}

// The Channel tab opens with the gauge's channel row shown whole, wherever it lies in a long list (near
// its end the list stops at its end, the row inside it).
TEST_F(GaugeEditorTest, TheChannelTabOpensWithTheChosenRowShownWhole) {
  test::QmlFixture f("import QtQuick\nItem {}", QSize(800, 700));
  ASSERT_TRUE(f.root());
  ChannelMetaList channels;
  for (int i = 0; i < 40; ++i) channels.push_back(meta(QString::asprintf("Ch%02d", i).toStdString(), 0, 100, 0));
  // The first and the last row, rows near either end, and one in the middle. The two digits in the
  // names make text order the same as number order, so Ch20 is at index 20.
  for (const char* chosen : {"Ch00", "Ch05", "Ch20", "Ch37", "Ch39"}) {
    SCOPED_TRACE(chosen);
    QQmlComponent c(f.view()->engine(), QUrl("qrc:/qt/qml/Velquist/src/widgets/gauges/GaugeEditorView.qml"));
    std::unique_ptr<GaugeEditorView> editor(qobject_cast<GaugeEditorView*>(c.create()));
    ASSERT_TRUE(editor) << c.errorString().toStdString();
    editor->setParentItem(f.root());
    editor->setSize({500, 600});
    // Without the type tab the editor opens on the Channel tab at once, and no type has to be
    // chosen first.
    editor->set_static_gauge(true);
    editor->set_available_channels(channels);
    editor->set_gauge_config(JsonNode(Json{{"Gauge Type", {{"gauge", "Digital"}}}, {"Channel", {{"channel", chosen}}}}));
    clock.tick();
    clock.tick();  // the picker asks for its channels on the next frame
    QQuickItem* list = test::find_shown(editor.get(), "channel_list");
    ASSERT_TRUE(list);
    // The row of the chosen channel lies whole inside the list once the list has settled.
    auto whole = [&] {
      // Draws a frame so that the list brings its layout up to date before the rows are measured.
      f.grab();
      std::vector<QQuickItem*> rows;
      // A std::function, because a plain lambda has no name by which it could call itself.
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // Both properties must match, so an unmarked row with the right name does not count.
        if (item->property("name").toString() == chosen && item->property("selected").toBool()) rows.push_back(item);
        for (QQuickItem* c : item->childItems()) walk(c);
      };
      walk(list);
      // A list may not have built the row yet, which means another round of waiting and not a
      // failure.
      if (rows.size() != 1 || !rows[0]->isVisible()) return false;
      // The row's rectangle in the coordinates of the list, so 0 is the list's upper edge. Half a
      // unit of tolerance absorbs rounding.
      const QRectF shown = rows[0]->mapRectToItem(list, QRectF(0, 0, rows[0]->width(), rows[0]->height()));
      return shown.top() >= -0.5 && shown.bottom() <= list->height() + 0.5;
    };
    EXPECT_TRUE(test::wait_until(whole, std::chrono::seconds(10), std::string("the row of ") + chosen + " shown whole"));
  }
}

TEST_F(GaugeEditorTest, RestoreDefaultsAndCancelAndAlertRulesStoredOnlyOnSave) {
  test::TempSettings ts;
  VelquistUserPrefs& prefs = ts.settings->userPrefs();
  // The preferences hand back this same shared collection later, so the test can compare pointers
  // as well as the number of rules.
  auto stored = std::make_shared<AlertRuleCollection>("Heat");
  stored->append(std::make_shared<AlertRule>(true, ">=", 90, Json()));
  prefs.set_alertrules("Heat", stored);

  MultiChannelSelectionView picker;
  picker.set_settings(ts.settings.get());
  picker.set_override_color(false);  // a heat chart's picker
  int updated = 0;
  picker.on_config_updated = [&] { ++updated; };
  // Only the minimum and the precision are overridden. The maximum of 120 checked below therefore
  // has to come from the channel's metadata.
  JsonNode tab(Json::parse(R"({"channel": ["Heat"], "overrides": {"Heat": {"min_value": 10, "precision": 1}}})"));
  picker.set_gauge_config(tab);
  picker.set_available_channels({meta("Heat", 0, 120, 3)});

  picker.customize_channel("Heat");
  CustomizeChannelDialog* dialog = CustomizeChannelDialog::cached();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->override_tab()->enable_color()) << "no colour section for a heat channel";
  EXPECT_EQ(dialog->override_tab()->min_value(), 10);
  EXPECT_EQ(dialog->override_tab()->max_value(), 120);
  EXPECT_EQ(dialog->alerts_tab()->precision(), 1) << "the stored override's precision";

  // Edits of the rules work on a copy: CANCEL leaves the stored collection as it was.
  auto edited = dialog->alerts_tab()->alertrule_collection();
  // Different objects: if the tab edited the stored collection itself, CANCEL would have nothing
  // to go back to.
  ASSERT_NE(edited, stored);
  edited->append(std::make_shared<AlertRule>(true, "<=", Json(), 5));
  dialog->override_tab()->edit_min_value(0);
  dialog->dismiss();
  EXPECT_EQ(prefs.get_alertrules("Heat"), stored);
  EXPECT_EQ(stored->alert_rules.size(), 1u);
  // Neither the edited minimum nor the keys filled in for the editor reach the configuration on a
  // dismissal.
  EXPECT_EQ((*tab)["overrides"]["Heat"], Json::parse(R"({"min_value": 10, "precision": 1})"));
  EXPECT_EQ(updated, 0);

  // The dialog resets 0.5 s after a dismissal.
  dialog->set_current_tab(1);
  int resets = 0;
  // The cached dialog outlives this test body, while the lambda refers to a local counter. With
  // this object as the context, the connection ends before the counter goes.
  QObject counting;  // the connection ends with the test
  QObject::connect(dialog->alerts_tab()->rule_list(), &AlertRuleListModel::rows_changed, &counting, [&] { ++resets; });
  // Stops just short of the delay, to show that the dialog keeps its tab until then.
  clock.advance(CustomizeChannelDialog::RESET_DELAY - 0.1);
  EXPECT_EQ(dialog->current_tab(), 1);
  clock.advance(0.1);
  EXPECT_EQ(dialog->current_tab(), 0);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(dialog->alerts_tab()->title(), "Alerts");
  EXPECT_EQ(dialog->alerts_tab()->current(), "rule_list");

  // "Restore defaults" drops the channel's overrides and stores the rules; CANCEL afterwards keeps both.
  picker.customize_channel("Heat");
  // The dialog starts from a fresh copy of the stored collection with its one rule, so this makes
  // two. The rule dropped by the earlier CANCEL is not among them.
  dialog->alerts_tab()->alertrule_collection()->append(std::make_shared<AlertRule>(true, "-", 1, 2));
  dialog->override_tab()->restore_defaults();
  EXPECT_TRUE(dialog->is_open());
  EXPECT_FALSE((*tab)["overrides"].contains("Heat"));
  // The stored override had set the precision to 1. With it gone, the metadata's 3 applies.
  EXPECT_EQ(dialog->override_tab()->precision(), 3) << "the start values again";
  EXPECT_EQ(prefs.get_alertrules("Heat")->alert_rules.size(), 2u);
  // Restoring defaults counts as an update of its own, reported while the dialog is still open.
  // The earlier dismissal reported none.
  EXPECT_EQ(updated, 1);
  // Restoring has already stored its result, so this dismissal has nothing to take back.
  dialog->dismiss();
  EXPECT_FALSE((*tab)["overrides"].contains("Heat"));
  EXPECT_EQ(prefs.get_alertrules("Heat")->alert_rules.size(), 2u);

  // SAVE stores the overrides and the whole collection.
  picker.customize_channel("Heat");
  // Emptying the collection is an edit like any other: the save below has to store the empty
  // collection over the two rules instead of skipping it.
  dialog->alerts_tab()->alertrule_collection()->alert_rules.clear();
  dialog->do_save_callback();
  // Nothing was edited on the override tab, yet SAVE writes the channel's entry again, now with
  // the metadata's precision.
  EXPECT_EQ((*tab)["overrides"]["Heat"]["precision"], 3);
  EXPECT_TRUE(prefs.get_alertrules("Heat")->alert_rules.empty());
  // One update from restoring the defaults and one from SAVE.
  EXPECT_EQ(updated, 2);
}

}  // namespace gauge_editor_test
}  // namespace velquist
