// The configuration screen's fields and editor dialogs as the application wires them: what a field takes,
// typed or pasted, what it refuses and says, and what the logger is then written.
#include "support/comma_locale.h"
#include "support/desktop_locale.h"
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"

#include "config/lgxconfig_channels.h"
#include "config/wifi_config.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/link_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_fields_wiring_test {

using namespace config_wiring;

// A decimal-comma desktop's keypad types "," for its decimal key: a scaled value of the interpolated map
// typed as 160,5 is stored as 160.5 (not 1605) and shown with the point once the cell is left; a pasted
// "12abc" is no number and leaves the cell and the map as they were. Under the locale the toolkit sets from
// LANG=de_DE.
TEST_F(ConfigWiring, AnAnalogMapTakesTheKeypadsDecimalComma) {
  ScopedCommaLocale comma;
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Analog Sensors"));
  ASSERT_TRUE(app->click_text("Oil Press (50Hz)"));
  QQuickItem* cell = typing_in("Analog Sensors", "scaled_4");
  ASSERT_TRUE(cell);
  for (const QChar c : QStringLiteral("160,5")) {
    key_press(app->window(), c == ',' ? Qt::Key_Comma : static_cast<Qt::Key>(c.unicode()), QString(c), Qt::KeypadModifier);
  }
  const AnalogChannel& oil = app->app().vq_config().analogConfig.channels[0];
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(4), 160.5);
  EXPECT_TRUE(oil.stale);
  key_press(app->window(), Qt::Key_Tab, QStringLiteral("\t"));
  EXPECT_EQ(cell->property("text").toString(), "160.5");

  ASSERT_TRUE(app->click_item(cell));
  ASSERT_TRUE(app->frames_until([&] { return cell->hasActiveFocus(); }, "the cell with the keyboard again"));
  QGuiApplication::clipboard()->setText("12abc");
  QMetaObject::invokeMethod(cell, "selectAll");
  key_press(app->window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  EXPECT_EQ(cell->property("text").toString(), "160.5") << "no number: nothing pasted";
  EXPECT_DOUBLE_EQ(oil.scalingMap.getScaled(4), 160.5);
  app.reset();  // its threads end before the locale is put back
}

// A whole-number field of the mapping dialog takes a pasted number, and on a German desktop refuses a pasted
// "1,5" whole (it is no CAN id, and not 15), while "1.000" is the thousand the desktop writes.
TEST_F(ConfigWiring, AWholeNumberFieldRefusesAPastedDecimal) {
  ScopedDesktop german("de_DE");
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(wait_in_tab("CAN Mapping", "edit_0")));
  ASSERT_TRUE(app->wait_dialog("Edit CAN Channel Mapping"));
  ASSERT_TRUE(app->click_text("CAN ID Match"));
  QQuickItem* field = app->wait_shown("can_id");
  ASSERT_TRUE(field);
  ASSERT_TRUE(app->click_item(field));
  ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the CAN id field with the keyboard"));
  const QString before = field->property("text").toString();
  const auto paste = [&](const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QMetaObject::invokeMethod(field, "selectAll");
    key_press(app->window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    return field->property("text").toString();
  };
  EXPECT_EQ(paste("1,5"), before) << "no whole number: nothing pasted";
  EXPECT_EQ(paste("1.000"), "1.000");
  EXPECT_EQ(paste("1500"), "1500");
  app.reset();
}

// The OBD-II PID field keeps what is typed: it can be cleared, and a PID is what was typed, never joined to the
// old digits. OK waits, saying the range of the mode beside it, while the field holds no PID the mode takes;
// "1.000" is no PID but, on an English desktop, says "whole numbers only". The PID typed is what the logger
// is written.
TEST_F(ConfigWiring, TheObd2PidFieldTakesThePidTypedWithinItsModesRange) {
  ScopedDesktop english("en_US");
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("OBDII"));
  // OilTemp, a mode 22h PID of the logger: 4444.
  ASSERT_EQ(app->app().vq_config().obd2Config.pids.at(2).pid, 4444);
  ASSERT_TRUE(app->click_item(wait_in_tab("OBDII", "edit_2")));
  ASSERT_TRUE(app->wait_dialog("Edit OBDII channel"));
  ASSERT_TRUE(app->click_text("OBDII PID"));
  QQuickItem* field = app->wait_shown("pid");
  QQuickItem* ok = app->shown("dialogButton_OK");
  ASSERT_TRUE(field && ok);
  ASSERT_TRUE(app->click_item(field));
  ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the PID field with the keyboard"));
  const auto limit_shown = [&] {
    QQuickItem* note = app->shown("obd2_mapping_note");
    return note ? note->property("text").toString() : QString();
  };
  const auto select_all = [&] { key_press(app->window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier); };

  select_all();
  key_press(app->window(), Qt::Key_Backspace);
  EXPECT_EQ(field->property("text").toString(), "") << "the field can be cleared";
  EXPECT_EQ(limit_shown(), "Mode 22h takes a PID from 0 to 65535");
  EXPECT_FALSE(ok->isEnabled());

  type_text(app->window(), "70000");
  EXPECT_EQ(field->property("text").toString(), "70000");
  EXPECT_EQ(limit_shown(), "Mode 22h takes a PID from 0 to 65535");
  EXPECT_FALSE(ok->isEnabled());
  save_screenshot(app->window()->grabWindow(), "obd2_pid_range");

  select_all();
  type_text(app->window(), "1.000");
  EXPECT_EQ(field->property("text").toString(), "1") << "the digits after the refused mark are refused too";
  QQuickItem* refusal = app->shown("field_refusal_text");
  EXPECT_TRUE(refusal && refusal->property("text").toString() == "whole numbers only");
  save_screenshot(app->window()->grabWindow(), "obd2_pid_whole_numbers_only");

  select_all();
  type_text(app->window(), "4660");
  EXPECT_EQ(field->property("text").toString(), "4660");
  EXPECT_EQ(limit_shown(), "");
  ASSERT_TRUE(app->frames_until([&] { return ok->isEnabled(); }, "OK enabled"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_EQ(app->app().vq_config().obd2Config.pids.at(2).pid, 4660);

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  // The rich logger's own RPM twins are said first.
  ASSERT_TRUE(app->wait_dialog(LinkController::WRITE_TWINS_TITLE));
  ASSERT_TRUE(app->click("dialogButton_WRITE"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<long long> pids;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setObd2Cfg")) pids.push_back(command["setObd2Cfg"]["pids"].at(0).at("pid").get<long long>());
  }
  EXPECT_EQ(pids, (std::vector<long long>{12, 5, 4660}));
}

// The access point's SSID and password hold the 24 characters the logger takes: a longer text pasted is
// refused whole, said under the field, and the field keeps what it had; cut, the masked password would
// have been another one, written to the logger unseen. What fills a field is taken, and what the logger is
// written is what the fields show.
TEST_F(ConfigWiring, AnAccessPointTextPastedPastItsLimitIsRefusedWholeAndNothingCutIsWritten) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Wireless"));
  QQuickItem* body = app->shown("config_tab_body_Wireless");
  ASSERT_TRUE(body);
  // The wheel over the tab until the field is wholly in view, as a user scrolls to it.
  const auto scrolled_to = [&](QQuickItem* field) {
    for (int i = 0; i < 40; ++i) {
      wait_laid_out(app->window());
      const QRectF at = scene_rect(field);
      const QRectF view = scene_rect(body);
      if (view.contains(at)) return true;
      wheel(app->window(), scene_center(body), at.top() < view.top());
      app->frames(AppFixture::FRAME);
    }
    return false;
  };
  const auto paste_over = [&](QQuickItem* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    key_press(app->window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    key_press(app->window(), Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
    return field->property("text").toString();
  };
  const auto refusal_shown = [&] {
    QQuickItem* text = app->shown("field_refusal_text");
    return text ? text->property("text").toString() : QString();
  };
  const QString thirty = QStringLiteral("Harrow-Ridge-Pit-Wall-2026-abc");
  ASSERT_EQ(thirty.size(), 30);
  const QString twenty_four = thirty.left(24);
  const struct {
    const char* field;
    std::string before;  // what the logger holds
    bool fill;           // then a text of 24 characters is pasted
  } cases[] = {{"wifi_ap_ssid", "VQ-1234", true}, {"wifi_ap_password", "velquist1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    QQuickItem* field = in_tab("Wireless", c.field);
    ASSERT_TRUE(field);
    ASSERT_TRUE(scrolled_to(field));
    ASSERT_TRUE(app->click_item(field));
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard"));
    EXPECT_EQ(paste_over(field, thirty), QString::fromStdString(c.before)) << "refused whole, never cut";
    EXPECT_EQ(refusal_shown(), "at most 24 characters");
    if (!c.fill) save_screenshot(app->window()->grabWindow(), "wifi_ap_password_refused");
    if (c.fill) {
      EXPECT_EQ(paste_over(field, twenty_four), twenty_four);
    }
  }
  const WifiConfig& wifi = app->app().vq_config().wifi_config;
  EXPECT_EQ(wifi.ap_ssid, twenty_four.toStdString());
  EXPECT_EQ(wifi.ap_password, "velquist1");

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<Json> written;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setWifiCfg")) written.push_back(command["setWifiCfg"]["ap"]);
  }
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["ssid"], twenty_four.toStdString());
  EXPECT_EQ(written[0]["password"], "velquist1") << "the logger keeps the password the field shows";
}

// A number field of the CAN mapping dialog cleared stores nothing, and OK waits, saying beside it what the
// field takes, so the old number is never kept without a word; the number typed then is what the logger is
// written.
TEST_F(ConfigWiring, ACanMappingFieldClearedMakesOkWaitSayingWhatItTakes) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("CAN Mapping"));
  ASSERT_TRUE(app->click_item(wait_in_tab("CAN Mapping", "edit_0")));
  QObject* dialog = app->wait_dialog("Edit CAN Channel Mapping");
  QQuickItem* ok = app->shown("dialogButton_OK");
  ASSERT_TRUE(dialog && ok);
  const auto note_shown = [&] {
    QQuickItem* note = app->shown("can_mapping_note");
    return note ? note->property("text").toString() : QString();
  };
  struct Case {
    const char* tab;
    const char* field;
    const char* note;   // what the dialog says while the field is empty
    const char* typed;  // then typed
    const char* key;    // of the mapping as the logger is written it
    Json written;
  };
  const Case cases[] = {
      {"CAN ID Match", "can_id", "CAN ID takes a whole number", "1500", "id", 1500},
      {"CAN ID Match", "mask", "Mask takes a whole number", "2047", "idMask", 2047},
      {"Formula", "multiplier", "Multiplier takes a number", "0,5", "mult", 0.5},
      {"Formula", "divider", "Divider takes a number", "4", "div", 4.0},
      {"Formula", "adder", "Adder takes a number", "-20", "add", -20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(app->click_text(c.tab));
    QQuickItem* field = app->wait_shown(c.field);
    ASSERT_TRUE(field);
    ASSERT_TRUE(app->click_item(field));
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard"));
    key_press(app->window(), Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
    key_press(app->window(), Qt::Key_Backspace);
    ASSERT_EQ(field->property("text").toString(), "");
    EXPECT_EQ(note_shown(), c.note);
    EXPECT_FALSE(ok->isEnabled());
    if (c.field == std::string("can_id")) save_screenshot(app->window()->grabWindow(), "can_mapping_can_id_cleared");
    ASSERT_TRUE(app->click_item(ok));
    ASSERT_TRUE(dialog->property("opened").toBool()) << "a press on OK waiting keeps nothing";
    type_text(app->window(), c.typed);
    EXPECT_EQ(note_shown(), "");
    EXPECT_TRUE(ok->isEnabled());
  }
  ASSERT_TRUE(app->click_item(ok));
  ASSERT_TRUE(app->wait_no_popups());

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  Json mapping;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("setCanChanCfg") && command["setCanChanCfg"].value("index", -1) == 0) {
      mapping = command["setCanChanCfg"]["chans"].at(0);
    }
  }
  ASSERT_TRUE(mapping.is_object()) << "the first mapping written";
  for (const Case& c : cases) EXPECT_EQ(mapping.at(c.key), c.written) << c.key;
}

}  // namespace config_fields_wiring_test
