// The CAN mapping dialog on a copy of a record: lazily filled tabs, bit mode, formula fields, the units
// catalogue (text order of keys, labels, failure shown in its tab) and CANCEL through the CAN Mapping tab.
#include "views/configuration/channels/can_mapping_view.h"

#include "views/configuration/channels/can_channels_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

using namespace velquist;
using namespace velquist::config_test;

namespace can_mapping_view_test {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is returned. The file name is fixed, so a second call with the same directory
// overwrites the first catalogue; load each one before writing the next.
std::string write_catalogue(const QTemporaryDir& dir, const std::string& text) {
  const std::string path = dir.path().toStdString() + "/filters.json";
  std::ofstream(path) << text;
  return path;
}

// Member order matters here: members are built from top to bottom, so the clock runs before the
// view exists, and record and units are ready when the constructor uses them. They are destroyed
// in reverse, so the view goes first.
struct Dialog {
  explicit Dialog(const UnitsConversionCatalogue& catalogue = UnitsConversionFilters("").catalogue())
      : units(catalogue), view(nullptr, units) {
    record.name = "Oil";
    record.units = "C";
    // Binds the dialog to this record and its mapping. Edits made through the tabs land in record
    // directly, which is why the tests read their results there.
    view.init_config(record, record.mapping, 50);
  }
  test::ScopedFrameClock clock;
  CANChannel record;
  UnitsConversionFilters units;
  CANChannelConfigView view;
};

TEST(CanMappingDialog, TabsFillOnFirstShowingAndUnopenedTabsLeaveTheRecord) {
  Dialog d;
  d.record.mapping.offset = 12;  // out of the byte-mode choices
  d.record.mapping.length = 2;
  d.record.mapping.sub_id = -1;
  // The record was changed after init_config, so the tabs are put back to their unfilled state and
  // read it afresh when shown.
  d.view.invalidate_tabs();
  const CANChannel snapshot = d.record;
  EXPECT_EQ(d.view.current_tab(), 0);
  EXPECT_FALSE(d.view.value_tab()->loaded());
  d.view.value_tab()->set_offset_label("3");  // a tab not yet shown writes nothing
  EXPECT_EQ(d.record.mapping.offset, 12);

  d.view.show_tab(CANChannelConfigView::RAW_VALUE);
  EXPECT_EQ(d.view.current_tab(), CANChannelConfigView::RAW_VALUE);
  // Byte mode offers eight offsets, so 12 has no label and the field falls back to "0". The record
  // still holds 12, as the comparison with the snapshot below proves.
  EXPECT_EQ(d.view.value_tab()->offset_label(), "0") << "12 is not a byte offset";
  EXPECT_EQ(d.view.value_tab()->length_label(), "2");
  EXPECT_EQ(d.view.value_tab()->offset_labels().size(), 8);
  EXPECT_EQ(d.record.mapping, snapshot.mapping) << "filling writes nothing";

  d.view.show_tab(CANChannelConfigView::ID_MATCH);
  // A sub_id of -1 is shown as a word, not as a number.
  EXPECT_EQ(d.view.id_tab()->sub_id_label(), "Disabled");
  d.view.id_tab()->set_sub_id_label("5");
  EXPECT_EQ(d.record.mapping.sub_id, 5);
  // Bus labels count from 1 but the stored index counts from 0, so "2" is kept as 1.
  d.view.id_tab()->set_bus_label("2");
  EXPECT_EQ(d.record.mapping.can_bus, 1);
  // A field that holds no number stores nothing, and says what it takes until it holds one.
  for (const char* none : {"", "-", "99999999999999999999"}) {
    // The last text has 20 digits, over the limit of 18. For each of the three texts can_id keeps
    // its earlier 0 and the dialog refuses to be kept.
    d.view.id_tab()->set_can_id_text(none);
    EXPECT_EQ(d.record.mapping.can_id, 0) << none;
    EXPECT_FALSE(d.view.can_keep()) << none;
  }
  EXPECT_EQ(d.view.field_error(), "CAN ID takes a whole number of at most 18 digits");
  d.view.id_tab()->set_can_id_text("-1234");
  EXPECT_EQ(d.record.mapping.can_id, -1234);
  EXPECT_TRUE(d.view.can_keep());
  d.view.id_tab()->set_mask_text("");
  EXPECT_EQ(d.view.field_error(), "Mask takes a whole number");
  // The space is taken as a digit separator, so "2 047" is read as 2047, and the valid number also
  // clears the error left by the empty mask.
  d.view.id_tab()->set_mask_text("2 047");
  EXPECT_EQ(d.record.mapping.can_mask, 2047);
  EXPECT_EQ(d.view.field_error(), "");
  EXPECT_TRUE(d.record.stale) << "a user's edit marks the record";

  // Leaves an error pending on purpose. Invalidating the tabs must drop it together with the typed
  // text, or the dialog could not be kept although the record's number is valid.
  d.view.id_tab()->set_can_id_text("");
  d.view.invalidate_tabs();
  EXPECT_EQ(d.view.current_tab(), 0);
  EXPECT_FALSE(d.view.id_tab()->loaded());
  EXPECT_TRUE(d.view.can_keep()) << "filled again, the tab shows the record's own number";
}

TEST(CanMappingDialog, BitModeReplacesTheChoicesAndResetsOffsetAndLength) {
  Dialog d;
  // Offset 3 and length 2 differ from the reset values 0 and 1, so the reset made by switching the
  // mode can be seen.
  d.record.mapping.offset = 3;
  d.record.mapping.length = 2;
  d.view.show_tab(CANChannelConfigView::RAW_VALUE);
  CANValueMappingTab* tab = d.view.value_tab();
  tab->set_bit_mode(true);
  EXPECT_TRUE(d.record.mapping.bit_mode);
  EXPECT_EQ(d.record.mapping.offset, 0);
  EXPECT_EQ(d.record.mapping.length, 1);
  // Bit offsets cover 8 bytes of 8 bits, which gives 64 choices where byte mode has eight.
  EXPECT_EQ(tab->offset_labels().size(), 64);
  EXPECT_EQ(tab->length_labels().size(), 32);
  tab->set_offset_label("40");
  tab->set_length_label("12");
  EXPECT_EQ(d.record.mapping.offset, 40);
  EXPECT_EQ(d.record.mapping.length, 12);
  // Leaving bit mode resets too, since the offset 40 just stored would be no valid choice among
  // the byte offsets.
  tab->set_bit_mode(false);
  EXPECT_EQ(d.record.mapping.offset, 0);
  EXPECT_EQ(d.record.mapping.length, 1);
  tab->set_offset_label("40");
  EXPECT_EQ(d.record.mapping.offset, 0) << "40 is no byte offset";
  tab->set_type_label("Sign-Magnitude");
  tab->set_endian_label("Big");
  EXPECT_EQ(d.record.mapping.type, 3);
  EXPECT_TRUE(d.record.mapping.endian);
}

TEST(CanMappingDialog, FormulaFields) {
  // The rows run in order on one dialog, so each starts from what the rows before it left. Divider
  // "." expects 0.5 because the row before stored 0.5. A typed divider of 0 is stored as 1.
  // "1.000,5" reads as 1000.5, with the point grouping digits and the comma as decimal mark, while
  // "1,00.5" is refused and leaves 2.5.
  struct Case {
    const char* field;
    const char* text;
    double stored;
    const char* error;  // what the dialog says then
  } cases[] = {
      {"div", "0", 1.0, ""},
      {"div", "0.5", 0.5, ""},
      {"div", ".", 0.5, "Divider takes a number"},
      {"div", "-", 0.5, "Divider takes a number"},
      {"div", "", 0.5, "Divider takes a number"},
      {"mult", "2.5", 2.5, "Divider takes a number"},  // the divider's, still empty
      {"div", "2", 2.0, ""},
      {"mult", "-", 2.5, "Multiplier takes a number"},
      {"mult", "1,00.5", 2.5, "Multiplier takes a number"},
      {"mult", "1.000,5", 1000.5, ""},
      {"add", "-40", -40.0, ""},
      {"add", "abc", -40.0, "Adder takes a number"},
      {"add", "0", 0.0, ""},
  };
  Dialog d;
  d.view.show_tab(CANChannelConfigView::FORMULA);
  CANFormulaMappingTab* tab = d.view.formula_tab();
  EXPECT_EQ(tab->divider_text(), "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
    const std::string f = c.field;
    if (f == "div") tab->set_divider_text(c.text);
    if (f == "mult") tab->set_multiplier_text(c.text);
    if (f == "add") tab->set_adder_text(c.text);
    const Json& value = f == "div" ? d.record.mapping.divider : f == "mult" ? d.record.mapping.multiplier : d.record.mapping.adder;
    EXPECT_EQ(value.get<double>(), c.stored);
    // The error belongs to the whole dialog, not to the field just edited: multiplier 2.5 is
    // stored while the empty divider is still reported.
    EXPECT_EQ(d.view.field_error(), c.error);
  }
  tab->set_divider_text("0");
  // Text and record differ here, as the record holds 1 for a typed 0, so the field must not be
  // refilled from the record after an edit.
  EXPECT_EQ(tab->divider_text(), "0") << "the field keeps what was typed";
}

TEST(CanMappingDialog, UnitsCatalogueOrderLabelsAndChoice) {
  QTemporaryDir dir;
  const auto catalogue = UnitsConversionCatalogue::load(write_catalogue(
      dir, R"({"filters": {"2": {"from": "kPa", "to": "PSI"}, "10": {"from": "", "to": "F"}, "0": {"from": "", "to": ""}}})"));
  EXPECT_EQ(catalogue.error, "");
  EXPECT_EQ(catalogue.default_key, "0");
  const auto two_and_ten = UnitsConversionCatalogue::load(
      write_catalogue(dir, R"({"filters": {"2": {"from": "kPa", "to": "PSI"}, "10": {"from": "", "to": "F"}}})"));
  // Keys are compared as text, so "10" comes before "2" because '1' sorts before '2'.
  EXPECT_EQ(two_and_ten.default_key, "10") << "the first key in text order";

  Dialog d(catalogue);
  d.record.mapping.conversion_filter_id = 7;  // not in the catalogue
  d.view.show_tab(CANChannelConfigView::UNITS);
  CANUnitsConversionMappingTab* tab = d.view.units_tab();
  // The list is in numeric order, 0, 2, 10, unlike the default key. Entry 10 has no source units,
  // so it gets the same label as entry 0 and only its index tells them apart.
  EXPECT_EQ(tab->filter_labels(), (QStringList{"No Conversion", "kPa -> PSI", "No Conversion"})) << "by id";
  EXPECT_EQ(tab->filter_label(), "0") << "an unknown id shows the default key";
  tab->set_filter_index(1);
  EXPECT_EQ(d.record.mapping.conversion_filter_id, 2);
  EXPECT_EQ(d.record.units, "PSI");
  tab->set_filter_index(2);
  EXPECT_EQ(d.record.mapping.conversion_filter_id, 10);
  EXPECT_EQ(d.record.units, "F") << "\"No Conversion\" with target units still sets them";
  tab->set_filter_index(0);
  EXPECT_EQ(d.record.mapping.conversion_filter_id, 0);
  // Filter 0 has no target units, so choosing it changes the id but leaves the "F" set by filter
  // 10.
  EXPECT_EQ(d.record.units, "F");
  EXPECT_EQ(UnitsConversionFilters(catalogue).get_filter(2), std::make_pair(std::optional<std::string>("kPa"), std::optional<std::string>("PSI")));
  EXPECT_EQ(UnitsConversionFilters(catalogue).get_filter(3).first, std::nullopt);
}

TEST(CanMappingDialog, ACatalogueThatFailsKeepsWhatItReadAndShowsTheError) {
  QTemporaryDir dir;
  // Entry 3 lacks its "to" value, so reading fails there, after entry 1 has already been kept.
  const auto broken = UnitsConversionCatalogue::load(
      write_catalogue(dir, R"({"filters": {"1": {"from": "C", "to": "F"}, "3": {"from": "kPa"}}})"));
  EXPECT_EQ(broken.labels.size(), 1u);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with this prefix.
  EXPECT_EQ(broken.error.rfind("Error loading units conversion filters: ", 0), 0u) << broken.error;
  Dialog d(broken);
  d.view.show_tab(CANChannelConfigView::UNITS);
  EXPECT_EQ(d.view.units_tab()->error(), QString::fromStdString(broken.error));
  const auto missing = UnitsConversionCatalogue::load(dir.path().toStdString() + "/none.json");
  EXPECT_TRUE(missing.labels.empty());
  EXPECT_NE(missing.error, "");

  // The installed catalogue reads whole, "No Conversion" first.
  const UnitsConversionFilters installed("");
  EXPECT_EQ(installed.error(), "");
  EXPECT_EQ(installed.filter_labels().at(0), "No Conversion");
  EXPECT_EQ(installed.default_key(), "0");
}

TEST(CanMappingDialog, CancelLeavesTheRecordEqualToItsSnapshot) {
  test::ScopedFrameClock clock;
  RecordingUi ui;
  ConfigViewKeywords k;
  k.ui = &ui;
  CANChannelsView tab(k);
  LgxConfig config = rich_config();
  tab.on_config_updated(config);
  const CANChannel snapshot = config.can_channels.channels[0];
  auto* edit = qobject_cast<CANChannelConfigView*>(tab.open_edit_dialog(0));
  ASSERT_NE(edit, nullptr);
  // An unopened tab ignores edits, so each one is shown first. Otherwise the changes below would
  // do nothing and the cancel would pass without proving anything.
  for (int i = 1; i <= CANChannelConfigView::UNITS; ++i) edit->show_tab(i);
  // Negating the current value guarantees a real change, whatever mode the sample record starts
  // in.
  edit->value_tab()->set_bit_mode(!snapshot.mapping.bit_mode);
  edit->formula_tab()->set_adder_text("12.5");
  edit->id_tab()->set_can_id_text("999");
  edit->units_tab()->set_filter_index(1);
  // Passing false takes the CANCEL path: none of the four edits may reach the config or mark it
  // stale.
  tab.finish_dialog(false);
  EXPECT_TRUE(config.can_channels.channels[0].same_as(snapshot));
  EXPECT_EQ(config.can_channels.channels[0].mapping, snapshot.mapping);
  EXPECT_FALSE(config.can_channels.stale());

  // Picking a channel name offers the help bubble.
  edit = qobject_cast<CANChannelConfigView*>(tab.open_edit_dialog(0));
  emit edit->chan_id()->on_channel();
  EXPECT_TRUE(ui.helps.contains("can_mapping_help@can_mapping"));
  tab.finish_dialog(false);
}

}  // namespace can_mapping_view_test
