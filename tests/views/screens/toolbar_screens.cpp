// The toolbar driven as in the application: the real status pump asks the fake logger (on a
// pseudo-terminal, through the real link) for its status, the logger answers with one status fixture
// after another, and the link's receive and progress hooks feed the toolbar. Each state is rendered at
// a one-row desktop size and in portrait, and its texts and icon colours are checked in the pixels.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <optional>

#include "status/status_pump.h"
#include "support/fake_logger.h"
#include "support/frame_clock.h"
#include "support/live_link.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/color_scheme.h"
#include "views/toolbar/toolbar_colors.h"
#include "views/toolbar/toolbar_controller.h"

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;
using T = ToolbarController;

namespace {

const char* kQml = R"(
import QtQuick
import QtQuick.Controls.Material
import Velquist
Item {
    Material.theme: Material.Dark
    ToolbarView { id: toolbar; objectName: "toolbar"; width: parent.width }
    // The screen area below the toolbar.
    Rectangle {
        objectName: "screen_area"
        y: toolbar.height
        width: parent.width
        height: parent.height - toolbar.height
        color: "#202020"
    }
}
)";

StatusPumpTimings fast_pump() {
  StatusPumpTimings t;
  t.STATUS_QUERY_INTERVAL_SEC = 0.02;
  t.READY_WAIT_TIMEOUT_SEC = 0.5;
  return t;
}

// The colour an icon of this RGBA colour shows where its glyph is solid, over the black window.
QColor shown(const Rgba& c) {
  return QColor::fromRgbF(float(c[0] * c[3]), float(c[1] * c[3]), float(c[2] * c[3]));
}

// The brightest pixel inside the item: a solid part of an icon glyph.
QColor brightest(const QImage& img, QQuickItem* item) {
  const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  QColor best(Qt::black);
  for (int y = int(r.top()); y < int(r.bottom()); ++y) {
    for (int x = int(r.left()); x < int(r.right()); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) best = c;
    }
  }
  return best;
}

bool close_to(const QColor& a, const QColor& b, int tolerance = 4) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

void click(QQuickView* view, QPointF p) {
  QMouseEvent press(QEvent::MouseButtonPress, p, view->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QGuiApplication::sendEvent(view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, view->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QGuiApplication::sendEvent(view, &release);
}

std::string str(const QColor& c) {
  return c.name(QColor::HexArgb).toStdString();
}

class ToolbarScreens : public ::testing::TestWithParam<QSize> {
 protected:
  ToolbarScreens() {
    toolbar = f.find("toolbar") ? f.find("toolbar")->property("controller").value<ToolbarController*>() : nullptr;
    if (!toolbar) return;
    toolbar->set_track_manager([](long long short_id) -> std::optional<TrackMap> {
      if (short_id != 1234) return std::nullopt;
      TrackMap t;
      t.name = "Ridgeline Raceway";
      t.configuration = "Club";
      t.created = "1970-01-01T00:20:34Z";  // short id 1234
      return t;
    });
    // As the application wires them: every received message and the sequence progress.
    QPointer<ToolbarController> tb(toolbar);
    link.api->set_on_rx([tb](bool v) {
      if (tb) tb->on_data_rx(v);
    });
    link.api->set_on_progress([tb](double p) {
      if (tb) tb->on_progress(p);
    });
    toolbar->set_status_pump(pump);
    // Registered after the toolbar, so it hears a message once the toolbar has handled it.
    pump.add_listener([this](const Json& message) { last_heard = message; });
  }

  ~ToolbarScreens() override {
    pump.stop();
    link.api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  // The logger answers with this fixture from now on (the pump starts with the first one); returns once
  // the toolbar has handled it.
  void logger_reports(const std::string& fixture) {
    const Json message = FakeLogger::fixture("status/" + fixture + ".json");
    link.fake.logger().reply("getStatus", message);
    if (!pump.is_running()) pump.start(*link.api);
    ASSERT_TRUE(wait_until([&] { return last_heard == message; }, 10s, "status " + fixture));
  }

  QString size_tag() const { return QStringLiteral("%1x%2").arg(GetParam().width()).arg(GetParam().height()); }

  QImage shot(const std::string& name) { return f.grab(QStringLiteral("toolbar_%1_%2").arg(name.c_str(), size_tag())); }

  // Searches the visual tree (Repeater delegates and re-parented items are not QObject children).
  static QQuickItem* find_item(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
      if (auto* found = find_item(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const char* name) const { return find_item(f.root(), name); }

  QString text_of(const char* name) const { return item(name)->property("text").toString(); }

  void expect_icon(const QImage& img, const char* indicator, const Rgba& color, const std::string& where) {
    QQuickItem* icon = item(indicator);
    ASSERT_TRUE(icon) << indicator;
    // QML keeps colours at 8 bits a channel.
    const QColor property = icon->property("color").value<QColor>();
    EXPECT_TRUE(close_to(property, ColorScheme::to_qcolor(color), 1))
        << indicator << " " << where << ": " << str(property);
    const QColor seen = brightest(img, icon);
    EXPECT_TRUE(close_to(seen, shown(color)))
        << indicator << " " << where << ": drawn " << str(seen) << ", expected " << str(shown(color));
  }

  test::ScopedFrameClock clock;
  LiveLink link{FakeLogger::with_default_script()};
  StatusPump pump{fast_pump()};
  QmlFixture f{kQml, GetParam()};
  ToolbarController* toolbar = nullptr;
  Json last_heard;
};

using namespace velquist::test::toolbar_colors;

}  // namespace

TEST_P(ToolbarScreens, LayoutIsOneRowOnTheDesktopAndTwoRowsInPortrait) {
  ASSERT_TRUE(toolbar) << f.errors().toStdString();
  const bool portrait = GetParam().height() > GetParam().width();
  EXPECT_EQ(toolbar->narrow(), portrait);
  EXPECT_EQ(item("toolbar")->height(), portrait ? 80 : 40);
  EXPECT_EQ(item("menu_cluster")->width(), 80);
  EXPECT_EQ(item("indicator_cluster")->width(), 110);
  QQuickItem* state = item("state_item");
  EXPECT_EQ(state->parentItem()->objectName(), portrait ? "bottom_container" : "middle_container");
  const QRectF state_rect = state->mapRectToScene(QRectF(0, 0, state->width(), state->height()));
  const QRectF status_rect = item("prog_status")->mapRectToScene(QRectF(0, 0, item("prog_status")->width(), 40));
  if (portrait) {
    EXPECT_EQ(item("middle_container")->width(), 0);
    EXPECT_EQ(state_rect, QRectF(0, 40, GetParam().width(), 40)) << "the track text on its own lower row";
    // The status stretches between the two clusters.
    EXPECT_NEAR(status_rect.width(), GetParam().width() - 80 - 110 - 3 * 2, 1);
  } else {
    EXPECT_EQ(status_rect.width(), 250);
    EXPECT_EQ(state_rect.top(), 0);
    EXPECT_NEAR(state_rect.width(), GetParam().width() - 80 - 250 - 110 - 3 * 2, 1);
  }

  // A longer text takes the room the (empty) track text leaves; one longer than all the room is cut short.
  toolbar->on_status("LGX_R3 2.10.2-17-gd3adb33 on /dev/serial/by-id/usb-Velquist_Logger_0042-if00", false);
  f.grab();
  if (!portrait) {
    EXPECT_GT(item("prog_status")->width(), 250);
    EXPECT_FALSE(item("progress_text")->property("truncated").toBool());
  }
  toolbar->on_status(QString("No permission for /dev/ttyACM0: join the group dialout. ").repeated(4), false);
  f.grab();
  EXPECT_NEAR(item("prog_status")->width(), GetParam().width() - 80 - 110 - 3 * 2, 1);
  EXPECT_TRUE(item("progress_text")->property("truncated").toBool());
  if (!portrait) {
    // A track text keeps the room it needs.
    logger_reports("track_0_searching");
    ASSERT_EQ(text_of("state_text"), "Searching for Track");
    f.grab();
    EXPECT_FALSE(item("state_text")->property("truncated").toBool());
    EXPECT_TRUE(item("progress_text")->property("truncated").toBool());
  }
  toolbar->on_status("LGX_R3 v2.10.2", false);
  f.grab();
  EXPECT_EQ(item("prog_status")->width(), portrait ? GetParam().width() - 80 - 110 - 3 * 2 : 250) << "and back";

  // The whole menu cluster opens the menu: the icon and the blank cells beside it.
  int menu = 0;
  QObject::connect(toolbar, &ToolbarController::on_main_menu, [&] { ++menu; });
  for (double x : {5.0, 40.0, 75.0}) click(f.view(), QPointF(x, 20));
  EXPECT_EQ(menu, 3);
  click(f.view(), QPointF(40, portrait ? 60 : 200));
  EXPECT_EQ(menu, 3);

  // Turning the window over moves the track text between the rows.
  f.view()->resize(GetParam().height(), GetParam().width());
  ASSERT_TRUE(wait_until([&] { return item("toolbar")->width() == GetParam().height(); }, 10s, "window turned"));
  f.grab(QStringLiteral("toolbar_turned_%1").arg(size_tag()));
  EXPECT_EQ(toolbar->narrow(), !portrait);
  EXPECT_EQ(item("toolbar")->height(), portrait ? 40 : 80);
  EXPECT_EQ(state->parentItem()->objectName(), portrait ? "middle_container" : "bottom_container");
}

TEST_P(ToolbarScreens, LoggerStatesThroughTheStatusPump) {
  ASSERT_TRUE(toolbar) << f.errors().toStdString();
  // Before any status: empty texts and the start colours.
  QImage img = shot("start");
  expect_icon(img, "indicator_logging", DIM_GREEN, "start");
  expect_icon(img, "indicator_gps", GREY, "start");
  expect_icon(img, "indicator_telemetry", T::TELEMETRY_START_COLOR, "start");
  expect_icon(img, "indicator_data_rx", RX_DIM, "start");
  EXPECT_EQ(text_of("state_text"), "");

  toolbar->on_status("LGX_R3 v2.10.2", false);

  struct Step {
    const char* fixture;
    Rgba gps;
    Rgba logging;
    const char* track;  // the track text once the fixture arrived
  };
  const Step steps[] = {
      {"gps_init_0_not_initialized", RED, DIM_GREEN, ""},
      {"gps_qual_0_no_fix", RED, DIM_GREEN, ""},
      {"gps_qual_1_2d", YELLOW, DIM_GREEN, ""},
      {"gps_qual_2_3d", GREEN, DIM_GREEN, ""},
      {"gps_qual_3_3d_dgnss", GREEN, DIM_GREEN, ""},
      {"logging_0_not_logging", GREEN, DIM_GREEN, ""},
      {"logging_1_logging", GREEN, GREEN, ""},
      {"logging_2_error", GREEN, RED, ""},
      {"logging_3_sd_not_present", GREEN, ORANGE, ""},
      {"logging_4_overflow", GREEN, RED, ""},
      {"track_0_searching", GREEN, RED, "Searching for Track"},
      {"track_1_fixed_start_finish", GREEN, RED, "User defined Track"},
      {"track_2_detected", GREEN, RED, "Ridgeline Raceway (Club)"},
      {"no_cell_odd_codes", GREEN, RED, "(Unknown Track)"},
      {"track_3_manually_set", GREEN, RED, "Ridgeline Raceway (Club)"},
      {"all_sections", GREEN, GREEN, "Ridgeline Raceway (Club)"},
  };
  for (const auto& s : steps) {
    logger_reports(s.fixture);
    img = shot(s.fixture);
    expect_icon(img, "indicator_gps", s.gps, s.fixture);
    expect_icon(img, "indicator_logging", s.logging, s.fixture);
    // Every status reply lights the receive icon; the manual clock holds it bright.
    expect_icon(img, "indicator_data_rx", RX_BRIGHT, s.fixture);
    EXPECT_EQ(text_of("state_text").toStdString(), s.track) << s.fixture;
    EXPECT_EQ(text_of("progress_text"), "LGX_R3 v2.10.2");
  }

  // A logger without a GPS section: the icon greys out 2 s after the last one, the rest stays.
  logger_reports("telemetry_1_connected");
  clock.advance(T::STATUS_LINGER_DURATION + 0.01);
  img = shot("gps_no_data");
  expect_icon(img, "indicator_gps", GREY, "no GPS section");
  expect_icon(img, "indicator_logging", GREEN, "no logging section");
  EXPECT_EQ(text_of("state_text"), "Ridgeline Raceway (Club)");

  // Messages stop: the receive icon dims 0.1 s later.
  pump.stop();
  ASSERT_TRUE(link.sync());  // the last status and its receive signal are in
  clock.advance(T::TOOLBAR_DATA_RX_DURATION + 0.01);
  img = shot("no_rx");
  expect_icon(img, "indicator_data_rx", RX_DIM, "after the last message");
}

TEST_P(ToolbarScreens, UplinkStatesTextsAndProgress) {
  ASSERT_TRUE(toolbar) << f.errors().toStdString();
  // The logger's own telemetry codes leave the uplink icon to the application's uplink events.
  logger_reports("telemetry_7_network_failed");
  const std::pair<int, const char*> states[] = {{T::TELEMETRY_CONNECTING, "connecting"},
                                                {T::TELEMETRY_ACTIVE, "streaming"},
                                                {T::TELEMETRY_ERROR, "error"},
                                                {T::TELEMETRY_IDLE, "idle"}};
  QImage img = f.grab();
  expect_icon(img, "indicator_telemetry", T::TELEMETRY_START_COLOR, "before any uplink state");
  for (const auto& [state, name] : states) {
    toolbar->on_tele_status(state);
    img = shot(std::string("telemetry_") + name);
    expect_icon(img, "indicator_telemetry", *T::telemetry_state_color(state), name);
  }
  pump.stop();

  // A failed search: the alert text, and an activity after it, in the alert colour.
  const QColor alert = ColorScheme::to_qcolor(ColorScheme::get_alert());
  toolbar->on_status("Connecting...", true);
  toolbar->on_activity("Searching /dev/ttyACM0");
  img = shot("alert_activity");
  EXPECT_EQ(text_of("progress_text"), "Searching /dev/ttyACM0");
  EXPECT_TRUE(close_to(item("progress_text")->property("color").value<QColor>(), alert, 1));
  EXPECT_TRUE(close_to(brightest(img, item("prog_status")), alert, 8)) << str(brightest(img, item("prog_status")));
  clock.advance(T::ACTIVITY_MESSAGE_LINGER_DURATION + 0.01);
  EXPECT_EQ(text_of("progress_text"), "Connecting...");

  // A command sequence of the real link fills the bar; 7 s after 100 % the fill is cleared.
  toolbar->on_status("LGX_R3 v2.10.2", false);
  toolbar->on_activity("Reading configuration");
  std::vector<LgxCmd> cmds;
  cmds.push_back({"ver", [this](const std::vector<Json>&) { link.api->sendGetVersion(); }});
  cmds.push_back({"capabilities", [this](const std::vector<Json>&) { link.api->getCapabilities(); }});
  bool done = false;
  link.api->_queue_multiple(
      std::move(cmds), "lgxCfg", [&](const Json&) { done = true; }, [&](const std::string&) { done = true; });
  ASSERT_TRUE(wait_until([&] { return done && toolbar->progress_value() == 100; }, 10s, "sequence complete"));
  img = shot("progress_complete");
  QQuickItem* bar = item("prog_status");
  const QRectF r = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
  // The fill spans the label; a pixel off the text shows the accent colour.
  EXPECT_TRUE(
      close_to(img.pixelColor(int(r.left()) + 3, int(r.top()) + 3), ColorScheme::to_qcolor(ColorScheme::get_accent())));
  EXPECT_TRUE(close_to(img.pixelColor(int(r.right()) - 3, int(r.bottom()) - 3),
                       ColorScheme::to_qcolor(ColorScheme::get_accent())));
  // The text over the full fill is drawn in the scheme's dark text, not as a light text that vanishes in
  // the cyan: some pixel of the label is as dark as that text.
  EXPECT_EQ(text_of("progress_text"), "Reading configuration");
  const QColor dark = ColorScheme::to_qcolor(ColorScheme::get_dark_primary_text());
  bool dark_text = false;
  for (int y = int(r.top()); y < int(r.bottom()) && !dark_text; ++y) {
    for (int x = int(r.left()); x < int(r.right()) && !dark_text; ++x) dark_text = close_to(img.pixelColor(x, y), dark, 24);
  }
  EXPECT_TRUE(dark_text) << "the status text is not readable on the fill";
  clock.advance(T::PROGRESS_COMPLETE_LINGER_DURATION + 0.01);
  img = f.grab();
  EXPECT_EQ(text_of("progress_text"), "LGX_R3 v2.10.2");
  EXPECT_EQ(item("progress_fill")->width(), 0);
  EXPECT_TRUE(close_to(img.pixelColor(int(r.left()) + 3, int(r.top()) + 3), Qt::black));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ToolbarScreens, ::testing::Values(QSize(1024, 576), QSize(576, 1024)), [](const auto& info) {
      return QStringLiteral("%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
    });
