// Screenshots of every dialog function at a phone-sized and a desktop-sized window
// (`make screenshots` saves them; in a plain run they only render).
#include "uix/dialog/alert_view.h"

#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velquist;
using namespace velquist::test;

namespace {

// Opens the dialogs of a table one after another and grabs a picture of each at two window sizes.
// A row pairs the picture's name with a callback that opens the dialog and returns its object,
// which the test needs to wait for the opening. Every row gets its own window and Dialogs, so no
// dialog is drawn over an earlier one.
struct Shot {
  const char* name;
  std::function<QObject*(Dialogs&)> open;
};

const Shot kShots[] = {
    {"ok_popup", [](Dialogs& d) { return d.ok_popup("Connection lost", "The logger stopped answering. [b]Check the USB cable[/b] and try again."); }},
    {"confirm_popup", [](Dialogs& d) { return d.confirm_popup("Confirm", "Delete TPMS sensor?", {}); }},
    {"choice_popup", [](Dialogs& d) { return d.choice_popup("Session exists", "A session with this name exists already. Replace it?", {"CANCEL", "KEEP BOTH", "REPLACE"}, {}); }},
    {"progress_popup", [](Dialogs& d) {
       QObject* p = d.progress_popup("Exporting", "Exporting session [b]Spa practice[/b]");
       // The progress is set on the object the popup returned, so the picture shows it at 100.
       Dialogs::update_progress(p, 100);
       return p;
     }},
    {"number_editor_popup", [](Dialogs& d) { return d.number_editor_popup("Edit Value", "Warning threshold (RPM)", 7200, 0, 9000, 0, "int", {}); }},
    {"number_editor_popup_invalid", [](Dialogs& d) {
       QObject* p = d.number_editor_popup("Edit Value", "Lap distance (km)", 4.5, -INFINITY, 100, 2, "float", {});
       // 150 is above the maximum of 100, while the lower end is open. Writing it into the field
       // after opening leaves 4.5 as a valid start value.
       if (auto* f = p->findChild<QQuickItem*>("value_textinput")) f->setProperty("text", "150");
       return p;
     }},
    {"text_input_popup", [](Dialogs& d) { return d.text_input_popup("Save configuration", "race_setup_v2", {}, "alphanumeric"); }},
    {"editor_popup", [](Dialogs& d) { return d.editor_popup("Race track setup", nullptr, {}, {{"hide_ok", true}, {"cancel_label", "CLOSE"}}); }},
};

class DialogScreens : public ::testing::TestWithParam<QSize> {
 protected:
  // Held by the fixture, so it is in place before the first window is made and outlasts them all.
  test::ScopedFrameClock clock;
};

}  // namespace

TEST_P(DialogScreens, EachDialogFunction) {
  const QSize size = GetParam();
  for (const auto& shot : kShots) {
    auto host = dialog_host(size);
    // Uses the window's engine, so it is declared after the host and destroyed before it.
    Dialogs dialogs(*host->view()->engine());
    QObject* d = shot.open(dialogs);
    ASSERT_TRUE(d) << shot.name;
    ASSERT_TRUE(wait_opened(d)) << shot.name;
    // Gives names such as dialog_ok_popup_360x640, so the two sizes do not overwrite each other.
    const QImage img = host->grab(QStringLiteral("dialog_%1_%2x%3").arg(shot.name).arg(size.width()).arg(size.height()));
    ASSERT_EQ(img.size(), size);
    // The overlay darkens the page; the dialog body is drawn in its own colour at the centre.
    const QColor centre = img.pixelColor(size.width() / 2, size.height() / 2);
    EXPECT_NE(centre, QColor("#0a0a0a")) << shot.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DialogScreens, ::testing::Values(QSize(360, 640), QSize(1280, 720)),
                         [](const auto& info) { return QStringLiteral("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString(); });
