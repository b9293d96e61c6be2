// The PRESETS buttons of the analog editor, the CAN Mapping tab and the OBDII tab: each imports the
// catalogue's and the cloud's presets of its type through the button's events, saves its own data,
// passes login requests on and follows the cloud facade; a preset that does not read is shown and
// goes no further.
#include "views/configuration/channels/analog_channels_view.h"
#include "views/configuration/channels/can_channels_view.h"
#include "views/configuration/channels/obd2_channels_view.h"

#include "views/configuration/config_test_support.h"
#include "vantri_api/vantri_api.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace channel_presets_test {

const Json kAnalogPreset = {{"nm", "Fuel Press"}, {"ut", "psi"}, {"sr", 25}, {"scalMod", 1}, {"scaling", 2.5}};
const Json kCanPreset = {{"en", 1}, {"chans", Json::array({Json{{"nm", "Boost"}, {"id", 1280}, {"sr", 10}}})}};
const Json kObd2Preset = {{"en", 1}, {"pids", Json::array({Json{{"nm", "Oil Temp"}, {"pid", 92}}})}};

// The catalogue: one good preset of each type, and broken ones (ids 90 to 92).
std::vector<TempPresets::Entry> catalogue() {
  return {{10, "analog", kAnalogPreset},
          {20, "can", kCanPreset},
          {30, "obd2", kObd2Preset},
          {90, "analog", Json{{"sr", "fast"}}},
          {91, "can", Json{{"chans", Json::array({Json{{"nm", "Bad"}, {"id", "x"}}, 5})}}},
          {92, "obd2", Json{{"pids", 7}}}};
}

// One editor with a PRESETS button, and how to read back what an import changed.
struct Subject {
  const char* name;
  QString mapping_type, friendly;
  long long good_id, bad_id;
  PresetsButton* button;
  std::function<std::string()> imported_name;  // the name of the imported (last) channel
  std::function<Json()> data;                  // what Save hands to the button
  QObject* login_source;                       // whose on_login_request the button's request becomes
};

struct Fixture {
  Fixture()
      : analog(keywords()), can(keywords()), obd2(keywords()) {
    config.can_channels.channels.clear();
    config.obd2Config.pids.clear();
    for (BaseConfigView* v : std::initializer_list<BaseConfigView*>{&analog, &can, &obd2}) v->on_config_updated(config);
    analog.item(1)->set_collapsed(false);
    editor = qobject_cast<AnalogChannelEditor*>(analog.item(1)->editor());
  }
  ConfigViewKeywords keywords() {
    ConfigViewKeywords k;
    k.ui = &ui;
    k.preset_manager = presets.manager.get();
    k.base_dir = VELQUIST_SOURCE_DIR;
    return k;
  }
  std::vector<Subject> subjects() {
    return {
        {"analog", "analog", "analog", 10, 90, editor->presets(),
         [this] { return config.analogConfig.channels[1].name; }, [this] { return editor->preset_data(); }, &analog},
        {"can", "can", "CAN", 20, 91, can.presets(),
         [this] { return config.can_channels.channels.empty() ? "" : config.can_channels.channels.back().name; },
         [this] { return can.preset_data(); }, &can},
        {"obd2", "obd2", "OBDII", 30, 92, obd2.presets(),
         [this] { return config.obd2Config.pids.empty() ? "" : config.obd2Config.pids.back().name; },
         [this] { return obd2.preset_data(); }, &obd2},
    };
  }
  TempPresets presets{catalogue()};
  RecordingUi ui;
  LgxConfig config = rich_config();
  AnalogChannelsView analog;
  CANChannelsView can;
  OBD2ChannelsView obd2;
  AnalogChannelEditor* editor = nullptr;
};

TEST(ChannelPresets, MenuTextsAndCatalogueOfTheType) {
  Fixture f;
  for (const Subject& s : f.subjects()) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(s.button, nullptr);
    EXPECT_EQ(s.button->mapping_type(), s.mapping_type);
    const QVariantList rows = s.button->menu_items();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap()["text"], "Import " + s.friendly + " preset");
    EXPECT_EQ(rows[1].toMap()["text"], "Save " + s.friendly + " preset");
    EXPECT_EQ(rows[2].toMap()["text"], "Manage " + s.friendly + " presets");
    const QVariantList listed = s.button->system_presets();
    ASSERT_EQ(listed.size(), 2) << "the good and the broken preset of this type, no other";
    EXPECT_EQ(listed[0].toMap()["mapping_id"].toLongLong(), s.good_id);
  }
}

TEST(ChannelPresets, SystemAndSharedPresetsImport) {
  Fixture f;
  const std::map<std::string, std::string> names = {{"analog", "Fuel Press"}, {"can", "Boost"}, {"obd2", "Oil Temp"}};
  for (const Subject& s : f.subjects()) {
    SCOPED_TRACE(s.name);
    s.button->select_system_preset(999);  // not in the catalogue: nothing
    EXPECT_NE(s.imported_name(), names.at(s.name));
    s.button->select_system_preset(s.good_id);
    EXPECT_EQ(s.imported_name(), names.at(s.name));
  }
  EXPECT_TRUE(f.config.analogConfig.channels[1].stale);
  EXPECT_EQ(f.editor->scaling_mode(), 1);
  EXPECT_TRUE(f.config.can_channels.stale());
  EXPECT_TRUE(f.config.obd2Config.stale());

  // A cloud preset's data; the tabs that now hold mappings ask OVERWRITE or APPEND first.
  vantri::VantriPreset shared;
  shared.preset_data = kCanPreset;
  shared.preset_data["chans"][0]["nm"] = "Shared";
  f.can.presets()->select_shared_preset(shared);
  ASSERT_EQ(f.ui.confirm_answers.size(), 1u);
  f.ui.confirm_answers.back()(true);
  ASSERT_EQ(f.config.can_channels.channels.size(), 1u);
  EXPECT_EQ(f.config.can_channels.channels[0].name, "Shared");
  shared.preset_data = kAnalogPreset;
  shared.preset_data["nm"] = "Shared Press";
  f.editor->presets()->select_shared_preset(shared);
  EXPECT_EQ(f.config.analogConfig.channels[1].name, "Shared Press");
}

TEST(ChannelPresets, ABrokenPresetIsShownAndGoesNoFurther) {
  Fixture f;
  for (const Subject& s : f.subjects()) {
    SCOPED_TRACE(s.name);
    const std::string before = s.imported_name();
    f.ui.popups.clear();
    EXPECT_NO_THROW(s.button->select_system_preset(s.bad_id));
    EXPECT_EQ(s.imported_name(), before);
    EXPECT_TRUE(f.ui.last_popup().startsWith("Error|There was an error loading the preset:\n\n")) << f.ui.last_popup().toStdString();
  }
  EXPECT_FALSE(f.config.analogConfig.channels[1].stale);
  EXPECT_FALSE(f.config.can_channels.stale());
  EXPECT_FALSE(f.config.obd2Config.stale());
}

TEST(ChannelPresets, SaveLoginAndTheCloudFacade) {
  Fixture f;
  for (const Subject& s : f.subjects()) {
    SCOPED_TRACE(s.name);
    Spy dialogs(s.button, &PresetsButton::dialog_requested);
    s.button->run_action("save");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last()[0].toString(), "save");
    EXPECT_EQ(s.button->pending_preset_data(), s.data());
    EXPECT_FALSE(s.button->pending_preset_data().empty());

    Spy logins(qobject_cast<BaseConfigView*>(s.login_source), &BaseConfigView::on_login_request);
    s.button->request_login();
    EXPECT_EQ(logins.count(), 1);
    EXPECT_FALSE(s.button->logged_in());
  }
  // A login reaches the buttons of the tabs and of the editors already built.
  auto facade = std::make_shared<vantri::VantriAPI>(vantri::VantriToken{});
  for (BaseConfigView* v : std::initializer_list<BaseConfigView*>{&f.analog, &f.can, &f.obd2}) v->set_vantri(facade);
  for (const Subject& s : f.subjects()) EXPECT_TRUE(s.button->logged_in()) << s.name;
}

TEST(ChannelPresets, DisabledSaveDoesNothing) {
  Fixture f;
  PresetsButton* b = f.can.presets();
  Spy saves(b, &PresetsButton::on_save_preset);
  b->set_disable_save_preset(true);
  EXPECT_TRUE(b->menu_items()[1].toMap()["disabled"].toBool());
  b->run_action("save");
  EXPECT_TRUE(saves.isEmpty());
  Spy dialogs(b, &PresetsButton::dialog_requested);
  b->run_action("import");
  b->run_action("manage");
  ASSERT_EQ(dialogs.count(), 2);
  EXPECT_EQ(b->dialog_title("import"), "Import");
  EXPECT_EQ(b->dialog_title("save"), "Save CAN");
  EXPECT_EQ(b->dialog_title("manage"), "Manage CAN presets");
}

}  // namespace channel_presets_test
