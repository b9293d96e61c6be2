// Every widget class the kit registers by name can be made from a layout rule that imports only the
// Velquist module; the colour scheme is a global name there and the icon font is registered.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "support/ui/render.h"
#include "theme/fonts.h"

using velquist::test::QmlFixture;

namespace widget_registrations_test {

// A host window with an empty item supplies the QML engine. For each row of the table a small
// document is compiled in that engine from a string, instantiated and searched for the widget by
// its object name. The second test needs no table: it loads a rectangle through the fixture, then
// asks Qt's font database and metrics about the icon font.
struct Registration {
  const char* name;
  const char* module;
};

// The registration table.
const Registration kRegistrations[] = {
    {"LabelButton", "widgetbuttons"},     {"SpinValueField", "valuefield"}, {"ColorBlock", "colorpickerview"},
    {"FieldLabel", "fieldlabel"},         {"FileBrowser", "filebrowser"},   {"BetterToggleButton", "betterbutton"},
    {"BetterSwitch", "betterswitch"},     {"ImuView", "imuview"},
    {"TrackMapView", "trackmap"},         {"RaceTrackView", "racetrackview"},
    {"HeatmapCornerLeft", "wheelcorner"}, {"HeatmapCornerRight", "wheelcorner"},
    {"TireHeatGauge", "heatgauge"},       {"BrakeHeatGauge", "heatgauge"},
};

TEST(WidgetRegistrations, EveryRegisteredNameIsMadeFromARuleThatImportsOnlyTheModule) {
  QmlFixture host("import QtQuick\nItem {}", QSize(400, 300));
  ASSERT_TRUE(host.root());
  for (const auto& r : kRegistrations) {
    SCOPED_TRACE(r.name);
    QQmlComponent c(host.view()->engine());
    // For "ImuView" the text holds an ImuView inside an Item. Nothing is read from the made-up
    // address: it names the document in error messages.
    c.setData(QStringLiteral("import QtQuick\nimport Velquist\nItem { %1 { objectName: \"made\" } }\n")
                  .arg(QLatin1String(r.name))
                  .toUtf8(),
              QUrl(QStringLiteral("qrc:/test/Registration_%1.qml").arg(QLatin1String(r.name))));
    std::unique_ptr<QObject> made(c.create());
    // Ends the whole test at the first name that fails, since the next line dereferences the
    // pointer.
    ASSERT_TRUE(made) << r.module << ": " << c.errorString().toStdString();
    // findChild looks at descendants, not at the object itself, hence the Item around the widget.
    EXPECT_TRUE(made->findChild<QObject*>("made"));
  }
}

TEST(WidgetRegistrations, ColourSchemeIsAGlobalNameAndTheIconFontIsRegistered) {
  QmlFixture f(R"(
import QtQuick
import Velquist
Rectangle { color: ColorScheme.mediumBackground }
)",
               QSize(20, 20));
  ASSERT_TRUE(f.root()) << f.errors().toStdString();
  // A Rectangle whose colour binding fails stays white, so an unresolved ColorScheme shows up
  // here.
  EXPECT_EQ(f.root()->property("color").value<QColor>(), QColor("#303030"));
  EXPECT_TRUE(QFontDatabase::families().contains(velquist::default_icon_font));
  const QFontMetrics icons(QFont(velquist::default_icon_font));
  EXPECT_TRUE(icons.inFontUcs4(0xF01D9)) << "vertical dots of a menu button";
  EXPECT_TRUE(icons.inFontUcs4(0xF0142)) << "right chevron";
}

}  // namespace widget_registrations_test
