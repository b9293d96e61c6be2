// Entry point: sets up the GUI toolkit and opens the main window.
#include "theme/fonts.h"
#include "util/log.h"
#include "version.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelquistPlugin)

namespace {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 576;

// "--size WxH" or "--size=WxH"; anything else keeps the default size with a warning.
QSize window_size(const QStringList& args) {
  QString value;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) value = args[i + 1];
    if (args[i].startsWith("--size=")) value = args[i].mid(7);
  }
  if (value.isEmpty()) return {kDefaultWidth, kDefaultHeight};
  static const QRegularExpression re(R"(^(\d{2,5})x(\d{2,5})$)");
  auto m = re.match(value);
  if (!m.hasMatch()) {
    velquist::vlog::warning("VelquistApp: ignoring --size {}: expected WIDTHxHEIGHT", value.toStdString());
    return {kDefaultWidth, kDefaultHeight};
  }
  return {m.captured(1).toInt(), m.captured(2).toInt()};
}

}  // namespace

int main(int argc, char* argv[]) {
  velquist::vlog::init(spdlog::level::info);
  QQuickStyle::setStyle("Material");
  QGuiApplication app(argc, argv);
  app.setApplicationName("velquist");
  app.setOrganizationName("Tavrin");
  app.setApplicationVersion(QString::fromStdString(velquist::version_string()));

  velquist::register_fonts();
  const QSize size = window_size(app.arguments());
  velquist::vlog::info("VelquistApp: starting version {} at {}x{}", velquist::version_string(), size.width(),
                       size.height());

  QQmlApplicationEngine engine;
  // Qt 6.4 does not search the module resources by default; the Velquist module lives there.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.rootContext()->setContextProperty("initialWidth", size.width());
  engine.rootContext()->setContextProperty("initialHeight", size.height());
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.load(QUrl("qrc:/qt/qml/Velquist/src/Main.qml"));
  return app.exec();
}
