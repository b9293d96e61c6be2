// The notices' rules on the frame clock: how long a text stays, a newer notice about a state in the place of
// the one before, a state's notices withdrawn when it ends, a tap that keeps a notice, and where a notice lies
// beside the dialogs and menus shown.
#include "support/frame_clock.h"
#include "uix/toast.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <vector>

using namespace velquist;

namespace toast_test {

class ToastTest : public ::testing::Test {
 protected:
  ToastTest() {
    toast.reset();
    toast.add_overlay(&overlay);
  }
  ~ToastTest() override { toast.reset(); }

  // What the window shows now: the text while it is shown, else nothing.
  QString on_screen() const { return toast.showing() ? toast.text() : QString(); }
  // Moves the clock until the notice shown now has gone and the next one, if any, is up.
  void let_pass() {
    const double left = Toast::duration_for(toast.text()) + Toast::GAP + 0.01;
    clock.advance(left);
  }

  test::ScopedFrameClock clock;
  QObject overlay;
  Toast& toast = *Toast::instance();
};

TEST_F(ToastTest, ALongerTextStaysLongerUpToACap) {
  const QString hint =
      "No permission for /dev/ttyACM0: join the group dialout, which owns the port (sudo usermod -aG dialout driver), "
      "then log in again";
  QString page;
  for (int i = 0; i < 200; ++i) page += "word ";
  EXPECT_EQ(Toast::duration_for(""), Toast::MIN_DURATION);
  EXPECT_EQ(Toast::duration_for("Session recording stopped"), Toast::MIN_DURATION);
  // Some twice the time of a short notice for the 21 words of the hint.
  EXPECT_GE(Toast::duration_for(hint), 2 * Toast::MIN_DURATION - 0.5);
  EXPECT_LE(Toast::duration_for(hint), 2 * Toast::MIN_DURATION + 1.0);
  EXPECT_EQ(Toast::duration_for(page), Toast::MAX_DURATION);
  EXPECT_LT(Toast::duration_for(hint), Toast::duration_for(hint + " " + hint));

  // And it is shown that long.
  toast.show(hint);
  clock.advance(Toast::duration_for(hint) - 0.05);
  EXPECT_EQ(on_screen(), hint);
  clock.advance(0.1);
  EXPECT_EQ(on_screen(), "");
}

TEST_F(ToastTest, ANoticeAboutAStateGivesWayToTheNewerOneAndGoesWithTheState) {
  toast.show("Session recording stopped");
  toast.show("Cannot open /dev/ttyACM0: No such file or directory", "link");
  toast.show("Cannot open /dev/ttyACM1: No such file or directory", "link");
  EXPECT_EQ(toast.waiting(), std::vector<QString>{"Cannot open /dev/ttyACM1: No such file or directory"})
      << "the newer reason in the place of the older";
  // The logger is connected: the reason waiting goes; the notice about another state stays.
  toast.withdraw("link");
  EXPECT_TRUE(toast.waiting().empty());
  EXPECT_EQ(on_screen(), "Session recording stopped");

  toast.show("Please Wait: Upgrading the session store: session 44 of 50", "store-upgrade");
  let_pass();
  EXPECT_EQ(on_screen(), "Please Wait: Upgrading the session store: session 44 of 50");
  // A newer word about the state shown replaces it at once, for a time of its own.
  const double progress_time = Toast::duration_for(toast.text());
  clock.advance(progress_time - 0.5);
  toast.show("Please Wait: Upgrading the session store: session 45 of 50", "store-upgrade");
  EXPECT_EQ(on_screen(), "Please Wait: Upgrading the session store: session 45 of 50");
  clock.advance(1.5);
  EXPECT_EQ(on_screen(), "Please Wait: Upgrading the session store: session 45 of 50");
  // With another notice waiting, the newer word keeps the time left: a progress holds nobody back.
  toast.show("Session recording started");
  toast.show("Please Wait: Upgrading the session store: session 46 of 50", "store-upgrade");
  EXPECT_EQ(on_screen(), "Please Wait: Upgrading the session store: session 46 of 50");
  clock.advance(progress_time - 1.5 + Toast::GAP + 0.01);
  EXPECT_EQ(on_screen(), "Session recording started");
  toast.show("Please Wait: Upgrading the session store: session 47 of 50", "store-upgrade");
  // The store is open: the notice waiting goes; the notice shown about it goes now.
  toast.withdraw("store-upgrade");
  EXPECT_TRUE(toast.waiting().empty());
  EXPECT_EQ(on_screen(), "Session recording started");
  let_pass();
  toast.show("Please Wait: Upgrading the session store: session 48 of 50", "store-upgrade");
  toast.show("Session recording started");
  toast.withdraw("store-upgrade");
  EXPECT_EQ(on_screen(), "");
  clock.advance(Toast::GAP + 0.01);
  EXPECT_EQ(on_screen(), "Session recording started");
  toast.withdraw("link");
  EXPECT_EQ(on_screen(), "Session recording started") << "a notice about no state stays its time";

  // The rules before keys: the text shown is not queued again, and of a long backlog the newest wait.
  toast.show("Session recording started");
  for (int i = 1; i <= Toast::MAX_WAITING + 2; ++i) toast.show(QString("Notice %1").arg(i));
  EXPECT_EQ(toast.waiting().size(), std::size_t(Toast::MAX_WAITING));
  EXPECT_EQ(toast.waiting().front(), "Notice 3");
}

TEST_F(ToastTest, ATapKeepsTheNoticeUntilASecondTap) {
  toast.show("Log out");
  toast.show("Session deleted");
  toast.tap();
  EXPECT_TRUE(toast.kept());
  clock.advance(Toast::MAX_DURATION + 1);
  EXPECT_EQ(on_screen(), "Log out");
  toast.tap();
  EXPECT_EQ(on_screen(), "");
  EXPECT_FALSE(toast.kept());
  clock.advance(Toast::GAP + 0.01);
  EXPECT_EQ(on_screen(), "Session deleted") << "the next one follows as ever";
  // A kept notice about a state still goes with the state.
  toast.show("Cannot open /dev/ttyACM0: No such file or directory", "link");
  let_pass();
  toast.tap();
  toast.withdraw("link");
  EXPECT_EQ(on_screen(), "");
}

// Where the notice goes (a 400 x 40 box in a 1280 x 720 window, 40 above the foot, 8 clear of what is shown):
// its usual place unless that lies over a dialog or menu; then the nearest place clear of them all.
TEST(ToastPlace, TheNearestPlaceClearOfTheDialogsAndMenus) {
  const QSizeF window(1280, 720), notice(400, 40);
  struct Case {
    const char* what;
    std::vector<QRectF> shown;
    QPointF at;
  };
  const Case cases[] = {
      {"nothing shown", {}, {440, 640}},
      {"a dialog above the usual place", {QRectF(390, 160, 500, 400)}, {440, 640}},
      {"a dialog down to 60 above the foot: below it", {QRectF(390, 60, 500, 600)}, {440, 668}},
      {"a dialog down to the foot: above it", {QRectF(390, 300, 500, 420)}, {440, 252}},
      {"a dialog from top to foot: beside it", {QRectF(440, 0, 400, 720)}, {32, 640}},
      {"a menu in the room below a dialog: beside the menu", {QRectF(390, 60, 500, 600), QRectF(400, 665, 100, 50)},
       {508, 668}},
      {"no place is clear: the usual one", {QRectF(0, 0, 1280, 720)}, {440, 640}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toast_place(window, notice, 40, 8, c.shown), c.at) << c.what;
  }
}

}  // namespace toast_test
