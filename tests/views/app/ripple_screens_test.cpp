// Material's ripple on the delegates of the assembled window that show it (the side-menu button, a row of a
// configuration accordion, a row of the file dialog), hovered and pressed, as a pair of screenshots: drawn by
// the software scene graph (RippleScreensSoftware, run with QT_QUICK_BACKEND=software) and by OpenGL
// (RippleScreensOpenGL, on a display; tests/CMakeLists.txt). Both are held to one account of what a state
// shows, Material's own under OpenGL: where the ripple draws (its rectangle, or the circle through its corners
// for one that neither clips nor rounds them), the ground takes the ripple's colour once while hovered and
// twice while pressed, all of it; nothing else in the window changes; and released away, all is as before.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include "uix/toast.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"
#include "views/configuration/channels/can_channels_view.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QSGRendererInterface>
#include <QStyleHints>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace ripple_screens_test {

using config_wiring::ConfigWiring;

// The ripple of a control: Material's item, a child of its background (or its background itself).
QQuickItem* ripple_of(QQuickItem* control) {
  for (QQuickItem* item : control->findChildren<QQuickItem*>()) {
    if (item->inherits("QQuickMaterialRipple")) return item;
  }
  return nullptr;
}

// Where a ripple draws, in the window's pixels: its rectangle when it clips or rounds its corners, else the
// circle through them.
struct Area {
  QRectF rect;
  bool round = false;

  static Area of(QQuickItem* ripple) {
    return {ripple->mapRectToScene(QRectF(0, 0, ripple->width(), ripple->height())),
            !ripple->clip() && ripple->property("clipRadius").toReal() <= 0};
  }
  // Inside, `margin` pixels away from the edge (inwards when positive, outwards when negative).
  bool holds(QPointF p, double margin) const {
    if (!round) return rect.adjusted(margin, margin, -margin, -margin).contains(p);
    return QLineF(rect.center(), p).length() <= std::hypot(rect.width(), rect.height()) / 2 - margin;
  }
};

QColor blend(QColor ground, QColor tint) {
  const double a = tint.alphaF();
  return QColor::fromRgbF(ground.redF() * (1 - a) + tint.redF() * a, ground.greenF() * (1 - a) + tint.greenF() * a,
                          ground.blueF() * (1 - a) + tint.blueF() * a);
}

bool near(QColor a, QColor b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string name_of(QColor c) { return c.name(QColor::HexArgb).toStdString(); }

class RippleScreens : public ConfigWiring {
 protected:
  void SetUp() override { hover_before_ = QGuiApplication::styleHints()->useHoverEffects(); }
  void TearDown() override { QGuiApplication::styleHints()->setUseHoverEffects(hover_before_); }

  bool software() const {
    return app->window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  }

  // How a picture of the window differs from what a state should show beside the window at rest: `tints`
  // times the ripple's colour over the ground where the ripple draws (the colour most of it shows at rest,
  // text and icons aside), and nothing else changed but inside `changing` (the toolbar's blinks, the scroll
  // bars a pointer over their view shows).
  struct Account {
    int ground_pixels = 0;
    int untinted = 0;
    int changed_beside = 0;
    std::string first_untinted, first_changed;
    bool holds() const { return ground_pixels > 100 && untinted == 0 && changed_beside == 0; }
  };
  static Account account(const QImage& rest, const QImage& shown, const Area& area, QColor tint, int tints,
                         const QRegion& changing) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < rest.height(); ++y) {
      for (int x = 0; x < rest.width(); ++x) {
        if (area.holds(QPointF(x + 0.5, y + 0.5), 3)) ++counts[rest.pixel(x, y)];
      }
    }
    Account out;
    if (counts.empty()) return out;
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    QColor expected = QColor::fromRgb(ground);
    for (int i = 0; i < tints; ++i) expected = blend(expected, tint);
    const auto at = [&](int x, int y) {
      return std::to_string(x) + "," + std::to_string(y) + " " + name_of(rest.pixelColor(x, y)) + " became " +
             name_of(shown.pixelColor(x, y));
    };
    for (int y = 0; y < rest.height(); ++y) {
      for (int x = 0; x < rest.width(); ++x) {
        const QPointF p(x + 0.5, y + 0.5);
        if (area.holds(p, 3)) {
          if (rest.pixel(x, y) != ground) continue;
          ++out.ground_pixels;
          if (!near(shown.pixelColor(x, y), expected) && out.untinted++ == 0) {
            out.first_untinted = at(x, y) + ", not " + name_of(expected);
          }
        } else if (!area.holds(p, -3) && !changing.contains(QPoint(x, y)) &&
                   !near(shown.pixelColor(x, y), rest.pixelColor(x, y)) && out.changed_beside++ == 0) {
          out.first_changed = at(x, y);
        }
      }
    }
    return out;
  }

  // Waits until the window shows the state (Material's waves and fades run in real time under OpenGL), and
  // holds it to it.
  void expect_state(const QImage& rest, const Area& area, QQuickItem* ripple, int tints, const QRegion& changing,
                    const std::string& what) {
    SCOPED_TRACE(what);
    QImage shown;
    Account seen;
    wait_until(
        [&] {
          app->frames(AppFixture::FRAME);
          shown = app->window()->grabWindow();
          seen = account(rest, shown, area, ripple->property("color").value<QColor>(), tints, changing);
          return seen.holds();
        },
        10s, what);
    save_screenshot(shown, QString::fromStdString(what) + (software() ? "_software" : "_opengl"));
    EXPECT_GT(seen.ground_pixels, 100) << "the ground where the ripple draws";
    EXPECT_EQ(seen.untinted, 0) << "of " << seen.ground_pixels << " pixels of ground, first " << seen.first_untinted;
    EXPECT_EQ(seen.changed_beside, 0) << "first " << seen.first_changed;
  }

  // Hovers the control, presses it, and lets it go away from it (so it does nothing): each state held to what
  // Material shows.
  void hover_and_press(QQuickItem* control, const std::string& what) {
    ASSERT_TRUE(control) << what;
    QQuickItem* ripple = ripple_of(control);
    ASSERT_TRUE(ripple) << what;
    // The toolbar blinks as the logger's lines arrive (where the ripple draws is watched there, no more), and
    // a view's scroll bars show while the pointer is over it.
    QRegion changing;
    if (QQuickItem* toolbar = app->shown("status_bar")) changing += scene_rect(toolbar).toAlignedRect();
    const std::function<void(QQuickItem*)> scroll_bars = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      if (item->inherits("QQuickScrollBar") || item->inherits("QQuickScrollIndicator")) {
        changing += scene_rect(item).toAlignedRect();
      }
      for (QQuickItem* child : item->childItems()) scroll_bars(child);
    };
    scroll_bars(app->window()->contentItem());
    const QPointF away(app->window()->width() - 2, app->window()->height() - 2);
    mouse_move(app->window(), away, false);
    ASSERT_TRUE(app->frames_until([] { return !Toast::instance()->showing(); }, "no notice shown"));
    const Area area = Area::of(ripple);
    // At rest: the window as it stays.
    QImage rest = app->window()->grabWindow();
    ASSERT_TRUE(wait_until(
        [&] {
          app->frames(AppFixture::FRAME);
          QImage now = app->window()->grabWindow();
          const bool same = account(rest, now, area, QColor(), 0, changing).holds();
          rest = std::move(now);
          return same;
        },
        10s, what + " at rest"));
    save_screenshot(rest, QString::fromStdString(what + "_rest") + (software() ? "_software" : "_opengl"));
    const QPointF at = scene_center(control);

    mouse_move(app->window(), at, false);
    expect_state(rest, area, ripple, 1, changing, what + "_hovered");
    mouse_press(app->window(), at);
    expect_state(rest, area, ripple, 2, changing, what + "_pressed");
    mouse_move(app->window(), away, true);
    mouse_release(app->window(), away);
    expect_state(rest, area, ripple, 0, changing, what + "_released_away");
  }

  bool hover_before_ = false;

  void run_pairs() {
    // As on a desktop: the offscreen platform the software suite runs on would have controls take no hover.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    open_screen(config_wiring::rich_logger());
    ASSERT_FALSE(HasFatalFailure());

    SCOPED_TRACE(software() ? "software scene graph" : "OpenGL");
    // The side-menu button, in the toolbar.
    hover_and_press(app->shown("menu_button"), "ripple_menu_button");

    // A row of an accordion of channels.
    ASSERT_TRUE(open_tab("Analog Sensors"));
    ASSERT_TRUE(bar_slid_in());
    hover_and_press(wait_in_tab("Analog Sensors", "accordion_title"), "ripple_accordion_row");

    // A row of the file dialog IMPORT DBC opens, in a folder of two DBC files: the first, its current one, takes
    // the accent's ripple.
    QTemporaryDir folder;
    for (const char* name : {"body.dbc", "engine.dbc"}) {
      QFile file(folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    app->app().settings().userPrefs().set_pref(CANChannelsView::DBC_DIR_SECTION, CANChannelsView::DBC_DIR_OPTION,
                                               folder.path().toStdString());
    ASSERT_TRUE(open_tab("CAN Mapping"));
    ASSERT_TRUE(app->click_item(in_tab("CAN Mapping", "import_dbc")));
    QQuickItem* row = nullptr;
    const std::function<QQuickItem*(QQuickItem*)> file_row = [&](QQuickItem* item) -> QQuickItem* {
      if (!item->isVisible()) return nullptr;
      if (item->inherits("QQuickFileDialogDelegate") && item->property("fileName").toString() == "body.dbc") return item;
      for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = file_row(child)) return found;
      }
      return nullptr;
    };
    ASSERT_TRUE(app->frames_until([&] { return (row = file_row(app->window()->contentItem())) != nullptr; },
                                  "the file dialog's rows"));
    hover_and_press(row, "ripple_file_row");
  }
};

class RippleScreensSoftware : public RippleScreens {};
class RippleScreensOpenGL : public RippleScreens {};

TEST_F(RippleScreensSoftware, HoveredAndPressedDelegatesShowTheirTintInPlace) {
  ASSERT_NO_FATAL_FAILURE(run_pairs());
  EXPECT_TRUE(software()) << "run through ctest, which sets QT_QUICK_BACKEND=software";
}

TEST_F(RippleScreensOpenGL, HoveredAndPressedDelegatesShowTheirTintInPlace) {
  if (!qEnvironmentVariableIsSet("VELQUIST_TEST_DISPLAY")) GTEST_SKIP() << "needs a display with OpenGL";
  ASSERT_NO_FATAL_FAILURE(run_pairs());
  EXPECT_FALSE(software()) << "run through ctest, which draws it with OpenGL on a display";
}

}  // namespace ripple_screens_test
