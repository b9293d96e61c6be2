// The Wireless tab: its panels per link, the Bluetooth dialog's rules and the Wi-Fi panel's validation.
#include "views/configuration/lgx/wireless/wireless_config_view.h"

#include "views/configuration/config_test_support.h"
#include "support/log_capture.h"
#include "util/field_filters.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;

namespace wireless_tab_test {

// Builds the wireless view over an LgxConfig held by the test, edits through the panels' setters
// as a user's input would, and reads the outcome back from the config's fields, its stale flags
// and a count of modification signals. Config flows into the view through on_config_updated and
// out again through the setters, so a test that writes a config field directly must call the
// update before the panel shows it. WirelessTab drives the whole tab, while CellularPanel runs the
// cellular part alone over a temporary directory. Both declare the config before the view, which
// keeps a raw pointer to it, so the view is destroyed first.
struct WirelessTab {
  explicit WirelessTab(bool btle = false) {
    config.capabilities.links.btle = btle;
    // Starts from a config with no pending changes, so a stale flag seen later comes from the
    // test's own edit.
    config.set_stale(false);
    // Without capabilities: every panel.
    view = std::make_unique<WirelessConfigView>(VELQUIST_SOURCE_DIR, &config, nullptr, &ui);
    // Attached before the config is filled in, so a modification signalled by the filling itself
    // would also be counted.
    modified = std::make_unique<Spy>(view.get(), &BaseConfigView::on_config_modified);
    view->on_config_updated(config);
  }
  RecordingUi ui;
  LgxConfig config = rich_config();
  std::unique_ptr<WirelessConfigView> view;
  std::unique_ptr<Spy> modified;
};

TEST(WirelessTab, PanelsFollowTheLinks) {
  LgxConfig config = rich_config();
  // Across the three rows every link is seen both off and on, so a panel that ignored its flag
  // would fail at least one row.
  struct Case {
    bool bt, wifi, cell, wifi_tel;
  } cases[] = {{false, true, true, false}, {true, false, false, true}, {true, true, true, true}};
  for (const auto& c : cases) {
    config.capabilities.links.bluetooth = c.bt;
    config.capabilities.links.wifi = c.wifi;
    config.capabilities.links.cellular = c.cell;
    config.capabilities.links.wifi_telemetry = c.wifi_tel;
    // A new view for each row, because the capabilities are handed over in the constructor.
    WirelessConfigView view(VELQUIST_SOURCE_DIR, &config, &config.capabilities);
    EXPECT_EQ(view.bluetooth() != nullptr, c.bt);
    EXPECT_EQ(view.wifi() != nullptr, c.wifi);
    EXPECT_EQ(view.cellular() != nullptr, c.cell);
    EXPECT_EQ(view.wifi_telemetry() != nullptr, c.wifi_tel);
  }
  WirelessConfigView all(VELQUIST_SOURCE_DIR, &config, nullptr);
  EXPECT_TRUE(all.bluetooth() && all.wifi() && all.cellular() && all.wifi_telemetry());
}

TEST(WirelessTab, BluetoothDialogPasscodeLengthAndNameRules) {
  for (bool btle : {true, false}) {
    WirelessTab t(btle);
    // The required length depends on the link type set in the fixture: 6 digits with btle, 4
    // without.
    const int pin = btle ? 6 : 4;
    // The test takes ownership of the dialog; apply_advanced borrows it through get(), so the same
    // dialog can be applied several times.
    std::unique_ptr<AdvancedBluetoothConfigView> dialog(t.view->bluetooth()->advanced());
    EXPECT_EQ(dialog->pin_length(), pin);
    EXPECT_EQ(dialog->passkey_help(), QString::number(pin) + " digits required");
    // One digit short: five ones with btle, three without. The refusal must leave an error in the
    // dialog and signal no modification.
    dialog->passkey = QString(pin - 1, '1');
    EXPECT_FALSE(t.view->bluetooth()->apply_advanced(dialog.get()));
    EXPECT_EQ(dialog->passkey_error(), "Passcode must be " + QString::number(pin) + " digits");
    EXPECT_EQ(t.modified->count(), 0);

    // Both empty: accepted, nothing recorded.
    dialog->passkey.clear();
    EXPECT_TRUE(t.view->bluetooth()->apply_advanced(dialog.get()));
    EXPECT_EQ(t.modified->count(), 0);
    EXPECT_FALSE(t.config.connectivityConfig.stale);

    dialog->name = "Pit_Car7";
    dialog->passkey = QString(pin, '7');
    EXPECT_TRUE(t.view->bluetooth()->apply_advanced(dialog.get()));
    EXPECT_EQ(t.config.connectivityConfig.bluetoothConfig.name, "Pit_Car7");
    EXPECT_EQ(t.config.connectivityConfig.bluetoothConfig.passKey, std::string(pin, '7'));
    EXPECT_TRUE(t.config.connectivityConfig.stale);
    // Name and passcode are applied together and count as one modification, not two.
    EXPECT_EQ(t.modified->count(), 1);
  }
  // What the name field lets in: ASCII letters, digits and underscore, nothing past 14 characters.
  const QString rejected = AdvancedBluetoothConfigView::NAME_REJECTED;
  // The hyphen, the blank and the exclamation mark are dropped from the input one by one; the rest
  // is kept rather than the whole text refused.
  EXPECT_EQ(fields::filter_better_text("", 14, rejected, "my-car 7!").text, "mycar7");
  // Ü is a letter but not an ASCII one, so it goes while the underscore and the digit around it
  // stay.
  EXPECT_EQ(fields::filter_better_text("", 14, rejected, QString::fromUtf8("Wagen_Ü1")).text, "Wagen_1");
  // Fifteen permitted characters against a limit of 14, so length is the sole reason for the
  // refusal.
  EXPECT_EQ(fields::filter_better_text("", 14, rejected, "123456789012345").refusal, fields::Refusal::TooLong);
  // The result's text is what remains of the typed part, not the field's new content: the "123"
  // already there does not appear in it.
  EXPECT_EQ(fields::filter_better_text("123", 4, AdvancedBluetoothConfigView::PASSKEY_REJECTED, "a").text, "");
}

TEST(WirelessTab, AccessPointPasswordTypedOneCharacterAtATime) {
  WirelessTab t;
  WifiConfigView* wifi = t.view->wifi();
  // Written straight into the config, past the panel, so it adds nothing to the modification
  // count.
  t.config.wifi_config.ap_password = "";
  const QString typed = "pitwall99";
  for (int n = 1; n <= typed.size(); ++n) {
    SCOPED_TRACE(n);
    // Passes the whole text so far, as a field reports it after each key: "p", "pi", "pit" and so
    // on up to nine characters.
    wifi->set_ap_password(typed.left(n));
    // Below 8 characters the panel warns and the config keeps its last accepted value, here the
    // empty string, so a half-typed password is never stored.
    if (n < 8) {
      EXPECT_EQ(wifi->ap_password_warning(), WifiConfigView::PASSWORD_WARNING);
      EXPECT_EQ(t.config.wifi_config.ap_password, "");
    } else {
      EXPECT_EQ(wifi->ap_password_warning(), "");
      EXPECT_EQ(t.config.wifi_config.ap_password, typed.left(n).toStdString());
    }
  }
  wifi->set_ap_password("");
  EXPECT_EQ(t.config.wifi_config.ap_password, "");
  // Two from typing, at lengths 8 and 9, and one from clearing the field. The seven short texts
  // count for nothing, and the empty text is accepted despite the minimum length.
  EXPECT_EQ(t.modified->count(), 3);
}

TEST(WirelessTab, EncryptionNoneEmptiesAndDisablesThePassword) {
  WirelessTab t;
  WifiConfigView* wifi = t.view->wifi();
  EXPECT_EQ(wifi->encryption()->text(), "WPA2");
  EXPECT_TRUE(wifi->ap_password_enabled());
  // Picked by its display text but stored as the short value "none"; the two must not be mixed up
  // when reading the config.
  wifi->pick_encryption("None (open network)");
  EXPECT_EQ(t.config.wifi_config.ap_encryption, "none");
  EXPECT_EQ(t.config.wifi_config.ap_password, "");
  // The password must go from the panel as well as from the config, or the disabled field would
  // still show the old one.
  EXPECT_EQ(wifi->ap_password(), "");
  EXPECT_FALSE(wifi->ap_password_enabled());
  EXPECT_TRUE(t.config.wifi_config.stale);
  wifi->pick_encryption("WPA");
  EXPECT_TRUE(wifi->ap_password_enabled());
}

TEST(WirelessTab, AnOpenNetworkIsTheCatalogueEntryWhateverTheStoredCase) {
  WirelessTab t;
  WifiConfigView* wifi = t.view->wifi();
  const QStringList catalogue{"WPA", "WPA2", "None (open network)"};  // in the order of their values
  struct Case {
    const char* name;
    Json ap;
  } cases[] = {
      {"no encryption field", Json{{"active", true}, {"ssid", "VQ"}}},
      {"upper-case value", Json{{"encryption", "None"}}},
      {"capitals", Json{{"encryption", "NONE"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to defaults before each row, so nothing from the previous row survives. In the first
    // row, which has no encryption field, the default decides what is shown.
    t.config.wifi_config = WifiConfig{};
    t.config.wifi_config.from_json(Json{{"ap", c.ap}});
    t.view->on_config_updated(t.config);
    EXPECT_EQ(wifi->encryption()->values(), catalogue) << "no second entry beside the catalogue's";
    EXPECT_EQ(wifi->encryption()->text(), "None (open network)");
    EXPECT_FALSE(wifi->ap_password_enabled());
  }
  // A value of another case that the catalogue holds shows its entry too; an unknown one is offered as it is.
  t.config.wifi_config.ap_encryption = "wpa2";
  t.view->on_config_updated(t.config);
  EXPECT_EQ(wifi->encryption()->text(), "WPA2");
  EXPECT_TRUE(wifi->ap_password_enabled());
  t.config.wifi_config.ap_encryption = "WEP";
  t.view->on_config_updated(t.config);
  // The unknown value is appended after the catalogue's three entries, so a stored setting the
  // catalogue lacks can still be shown.
  EXPECT_EQ(wifi->encryption()->values(), catalogue + QStringList{"WEP"});
  // Covers all five updates above, including the ones where the shown text differs from the stored
  // value in case.
  EXPECT_EQ(t.modified->count(), 0) << "showing a stored value records nothing";
}

TEST(WirelessTab, ChannelsSsidsAndFilling) {
  WirelessTab t;
  WifiConfigView* wifi = t.view->wifi();
  EXPECT_EQ(wifi->channel()->values(), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
  EXPECT_EQ(wifi->channel()->text(), "6");
  // Filling recorded nothing; the fields echoing their filled texts record nothing either.
  wifi->set_client_ssid(wifi->client_ssid());
  wifi->set_ap_password(wifi->ap_password());
  EXPECT_EQ(t.modified->count(), 0);
  EXPECT_FALSE(t.config.stale());

  wifi->pick_channel("11");
  EXPECT_EQ(t.config.wifi_config.ap_channel, 11);
  // The access point's name loses its surrounding blanks and line break, while the client's name
  // below keeps its blanks exactly as typed.
  wifi->set_ap_ssid("  Pit Lane \n");
  EXPECT_EQ(t.config.wifi_config.ap_ssid, "Pit Lane");
  wifi->set_client_ssid("  Paddock ");
  EXPECT_EQ(t.config.wifi_config.client_ssid, "  Paddock ");
  // One each for the channel, the access point's name and the client's name.
  EXPECT_EQ(t.modified->count(), 3);
  EXPECT_TRUE(t.ui.helps.isEmpty());  // the Wi-Fi warning bubble is for phones and tablets

  // Inverts whatever the config holds, so the call is a real change whichever value the fixture
  // starts with.
  t.view->wifi_telemetry()->set_enabled(!t.config.connectivityConfig.wifi_telemetry_config.enabled);
  EXPECT_TRUE(t.config.connectivityConfig.stale);
  t.view->bluetooth()->set_bt_enabled(!t.config.connectivityConfig.bluetoothConfig.btEnabled);
  // The three Wi-Fi edits plus the telemetry and Bluetooth switches, all arriving through the
  // tab's one signal.
  EXPECT_EQ(t.modified->count(), 5);
}

// The cellular panel over small catalogues of its own, reached through the inner view's properties.
struct CellularPanel {
  // The catalogue files are written before the panel is built over their directory.
  CellularPanel() {
    const QString settings = dir.path() + "/resource/settings";
    QDir().mkpath(settings);
    write(settings + "/cell_providers.json",
          R"({"cellProviders": {"Zeta": {"apn_host": "z.example", "apn_user": "zu", "apn_pass": "zp"},
                                "Alpha": {"apn_host": "a.example", "apn_user": "", "apn_pass": ""}}})");
    write(settings + "/cell_profiles.json", R"({"0": "Select from SIM", "99": "Undefined"})");
    config.set_stale(false);
    panel = std::make_unique<CellularConfigView>(dir.path().toStdString(), &config);
    modified = std::make_unique<Spy>(panel.get(), &CellularConfigView::on_modified);
  }
  // A separate void function because ASSERT_TRUE returns from the function it stands in, which a
  // constructor does not allow. A failure leaves this function, not the constructor. The file is
  // closed when f goes out of scope.
  static void write(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  CellSettingsView* inner() const { return panel->cell_settings(); }
  // Declared before the panel, so the directory is deleted after the panel is gone.
  QTemporaryDir dir;
  LgxConfig config = rich_config();
  std::unique_ptr<CellularConfigView> panel;
  std::unique_ptr<Spy> modified;
};

TEST(WirelessTab, CellularPanelMatchesTheProviderAndRecordsEdits) {
  CellularPanel t;
  // A reference into the config: assignments through it stay unseen by the panel until
  // config_updated, while the panel's own edits show up here at once.
  auto& cell = t.config.connectivityConfig.cellConfig;
  // Equal to a provider but for the password: custom, fields shown.
  cell.apnHost = "z.example";
  cell.apnUser = "zu";
  cell.apnPass = "other";
  t.panel->config_updated(t.config);
  EXPECT_EQ(t.inner()->property("provider").toString(), "custom");
  EXPECT_TRUE(t.inner()->property("custom_visible").toBool());
  EXPECT_EQ(t.modified->count(), 0);
  EXPECT_FALSE(t.config.connectivityConfig.stale);

  // Now host, user and password all equal Zeta's, so the provider is recognised and the custom
  // fields hide. Recognition is display only and records nothing.
  cell.apnPass = "zp";
  t.panel->config_updated(t.config);
  EXPECT_EQ(t.inner()->property("provider").toString(), "Zeta");
  EXPECT_FALSE(t.inner()->property("custom_visible").toBool());
  EXPECT_EQ(t.modified->count(), 0);

  t.inner()->setProperty("provider", "Alpha");
  // Choosing a provider overwrites all three fields, including with empty text: "zu" and "zp" must
  // not stay behind from Zeta.
  EXPECT_EQ(cell.apnHost, "a.example");
  EXPECT_EQ(cell.apnUser, "");
  EXPECT_EQ(cell.apnPass, "");
  EXPECT_TRUE(t.config.connectivityConfig.stale);
  t.inner()->setProperty("profile", "99");
  EXPECT_EQ(cell.profile, "99");
  // A lower bound, as the test does not fix how many signals one provider choice may send.
  EXPECT_GE(t.modified->count(), 2);

  // Back to "custom": the fields show again and keep the provider's values until edited.
  t.inner()->setProperty("provider", "custom");
  EXPECT_TRUE(t.inner()->property("custom_visible").toBool());
  EXPECT_EQ(cell.apnHost, "a.example");
  t.inner()->setProperty("apn_pass", "typed-pass");
  EXPECT_EQ(cell.apnPass, "typed-pass");
}

// Every password and passcode the tab edits stays out of the log, at every level.
TEST(WirelessTab, NoPasswordReachesALogLine) {
  // Opened at trace level before the tab exists, so the lines logged while it is built and filled
  // are captured too.
  LogCapture log{spdlog::level::trace};
  WirelessTab t(true);
  t.view->wifi()->set_client_password("client-secret-1");
  t.view->wifi()->set_ap_password("ap-secret-22");
  std::unique_ptr<AdvancedBluetoothConfigView> dialog(t.view->bluetooth()->advanced());
  // Six digits, as the fixture is built with btle; a shorter passcode would be refused and never
  // reach the config.
  dialog->passkey = "918273";
  EXPECT_TRUE(t.view->bluetooth()->apply_advanced(dialog.get()));
  t.view->cellular()->cell_settings()->set_apn_pass("apn-secret-333");
  EXPECT_EQ(t.config.connectivityConfig.cellConfig.apnPass, "apn-secret-333");
  // Without this, a capture that recorded nothing would pass every check for an absent secret
  // below.
  ASSERT_TRUE(log.contains_text("WifiConfigView")) << "the capture sees the tab's lines";
  // What was typed is held from then on: a line that holds it anywhere (a peer's echo) shows it masked.
  vlog::warning("WirelessTabTest: echoed {}.", "client-secret-1, ap-secret-22 and apn-secret-333");
  EXPECT_TRUE(log.contains("WirelessTabTest: echoed ****, **** and ****."));
  // The first three are not typed in this test. "apn-secret" also begins "apn-secret-333", so a
  // partly masked value would be caught as well.
  for (const char* secret : {"pitlane99", "velquist1", "apn-secret", "client-secret-1", "ap-secret-22", "918273", "apn-secret-333"}) {
    EXPECT_FALSE(log.contains_text(secret)) << secret;
  }
}

}  // namespace wireless_tab_test
