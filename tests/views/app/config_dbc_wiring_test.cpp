// The CAN Mapping tab's DBC import as the application wires it: the file read, its signals offered, and
// no more chosen than the logger has slots for.
#include "support/comma_locale.h"
#include "support/ui/render.h"

#include "config/config_read.h"
#include "views/app/config_wiring.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_dbc_wiring_test {

using namespace config_wiring;

// A DBC file of a whole vehicle holds far more signals than the logger has slots: the Import button reads it
// behind a progress dialog, asks OVERWRITE or APPEND, then offers its signals with their frames, none chosen;
// the user picks two and IMPORT maps those two, named apart from each other.
TEST_F(ConfigWiring, ImportDbcOffersTheFilesSignalsToChooseFrom) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/vehicle.dbc";
  {
    std::ofstream file(path);
    file << "VERSION \"\"\n\n";
    for (int f = 0; f < 30; ++f) {
      file << "BO_ " << 0x400 + f << " Frame" << f << ": 8 ECU\n";
      for (int n = 0; n < 4; ++n) {
        file << " SG_ CR_Ods_Chksum_" << f << "_" << n << " : " << n * 8 << "|8@1+ (0.25,0) [0|63.75] \"\" X\n";
      }
    }
  }
  // As under LANG=de_DE, where the C library reads "0.25" as 0; set before the application's threads start.
  ScopedCommaLocale comma;
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const std::size_t before = app->app().vq_config().can_channels.channels.size();
  QObject* dialog = open_dbc_chooser(path);
  ASSERT_TRUE(dialog);
  QQuickItem* count = app->wait_shown("dbc_chosen_count");
  ASSERT_TRUE(count);
  const QString free = QString::number(100 - static_cast<int>(before));
  EXPECT_EQ(count->property("text").toString(),
            QString::fromUtf8("0 of 120 chosen \u00B7 ") + free + " CAN channel slots free");
  ASSERT_TRUE(app->click("dbc_select_all"));
  EXPECT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("120 of 120"); },
                                "all chosen"));
  ASSERT_TRUE(app->click("dbc_select_none"));
  ASSERT_TRUE(app->click("dbc_signal_0"));
  ASSERT_TRUE(app->click("dbc_signal_1"));
  EXPECT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("2 of 120"); },
                                "two chosen"));
  ASSERT_TRUE(app->click("dialogButton_IMPORT"));
  ASSERT_TRUE(app->wait_no_popups());
  const auto& chans = app->app().vq_config().can_channels.channels;
  ASSERT_EQ(chans.size(), before + 2);
  EXPECT_EQ(chans[before].name, "CR_Ods_Chks");
  EXPECT_EQ(chans[before + 1].name, "CR_Ods_Ch_2");
  EXPECT_DOUBLE_EQ(cfgread::to_real(chans[before].mapping.multiplier), 0.25);
  EXPECT_TRUE(model->writeStale());
  app.reset();  // its threads end before the locale is put back
}

// A DBC file of 74 signals APPENDed to a list with 49 slots free: ALL chooses them all, and IMPORT waits,
// saying why beside it, so a press maps nothing; three chosen fit and are mapped. Only once the dialogs have
// closed does the import's tip show, above everything, saying what the import made.
TEST_F(ConfigWiring, TheDbcChooserTakesNoMoreThanTheFreeSlotsAndItsTipFollowsTheDialogs) {
  QTemporaryDir folder;
  const std::string path = folder.path().toStdString() + "/car.dbc";
  {
    std::ofstream file(path);
    file << "VERSION \"\"\n\n";
    for (int f = 0; f < 37; ++f) {
      file << "BO_ " << 0x300 + f << " Frame" << f << ": 8 ECU\n";
      for (int n = 0; n < 2; ++n) file << " SG_ S" << f << "_" << n << " : " << n * 16 << "|16@1+ (1,0) [0|65535] \"\" X\n";
    }
  }
  open_screen(logger_of_51_can_slots());
  ASSERT_FALSE(HasFatalFailure());
  const auto& chans = app->app().vq_config().can_channels.channels;
  ASSERT_EQ(chans.size(), 2u);
  QObject* dialog = open_dbc_chooser(path);
  ASSERT_TRUE(dialog);
  QQuickItem* count = app->wait_shown("dbc_chosen_count");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->property("text").toString(), QString::fromUtf8("0 of 74 chosen \u00B7 49 CAN channel slots free"));

  ASSERT_TRUE(app->click("dbc_select_all"));
  ASSERT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("74 of 74"); }, "all chosen"));
  QQuickItem* import = app->shown("dialogButton_IMPORT");
  QQuickItem* limit = app->wait_shown("dbc_import_limit");
  ASSERT_TRUE(import && limit);
  EXPECT_FALSE(import->isEnabled());
  EXPECT_EQ(limit->property("text").toString(), "The logger has 49 CAN channel slots free: choose at most 49 to import");
  // Beside IMPORT, in the dialog's row of buttons, before them.
  wait_laid_out(app->window());
  EXPECT_EQ(limit->parentItem(), import->parentItem());
  EXPECT_LE(limit->x() + limit->width(), app->shown("dialogButton_CANCEL")->x());
  ASSERT_TRUE(app->click_item(import));
  EXPECT_TRUE(dialog->property("opened").toBool()) << "a press of IMPORT while over the slots closes nothing";
  EXPECT_EQ(chans.size(), 2u);
  EXPECT_EQ(app->popups(), std::vector<std::string>{"Import DBC"}) << "no tip under the dialog";

  ASSERT_TRUE(app->click("dbc_select_none"));
  ASSERT_TRUE(app->gone("dbc_import_limit"));
  for (const char* row : {"dbc_signal_0", "dbc_signal_1", "dbc_signal_2"}) ASSERT_TRUE(app->click(row));
  ASSERT_TRUE(app->frames_until([&] { return count->property("text").toString().startsWith("3 of 74"); }, "three chosen"));
  EXPECT_TRUE(import->isEnabled());
  ASSERT_TRUE(app->click_item(import));
  EXPECT_EQ(chans.size(), 5u);

  // The tip, once the dialog has gone: the only thing shown above the screen, with what the import made.
  ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"helpBubble_dbc_import"}; },
                                "the tip alone above the screen"));
  QQuickItem* text = app->shown("helpText");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->property("text").toString().startsWith("The signals you chose are now channels in the list"))
      << text->property("text").toString().toStdString();
}

}  // namespace config_dbc_wiring_test
