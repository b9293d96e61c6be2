#include "views/app/app_args.h"

#include "util/log.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace velquist {

namespace {

QSize size_from_text(const QString& value) {
  if (value.isEmpty()) return {DEFAULT_WIDTH, DEFAULT_HEIGHT};
  static const QRegularExpression re(R"(^(\d{1,5})x(\d{1,5})$)");
  auto m = re.match(value);
  if (!m.hasMatch() || m.captured(1).toInt() <= 0 || m.captured(2).toInt() <= 0) {
    vlog::warning("VelquistApp: ignoring --size {}: expected WIDTHxHEIGHT; using {}x{}", value.toStdString(),
                  DEFAULT_WIDTH, DEFAULT_HEIGHT);
    return {DEFAULT_WIDTH, DEFAULT_HEIGHT};
  }
  return {m.captured(1).toInt(), m.captured(2).toInt()};
}

}  // namespace

QSize parse_window_size(const QStringList& args) {
  QString value;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--size" && i + 1 < args.size()) value = args[i + 1];
    if (args[i].startsWith("--size=")) value = args[i].mid(7);
  }
  return size_from_text(value);
}

AppArgs parse_app_args(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Tavrin Velquist App");
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size"), QStringLiteral("WxH"));
  const QCommandLineOption port(QStringList{QStringLiteral("p"), QStringLiteral("port")}, QStringLiteral("Port"),
                                QStringLiteral("port"));
  const QCommandLineOption telemetryhost(QStringLiteral("telemetryhost"), QStringLiteral("Telemetry host"),
                                         QStringLiteral("host"));
  const QCommandLineOption fps(QStringLiteral("fps"), QStringLiteral("Log FPS stats"), QStringLiteral("fps"));
  const QCommandLineOption conn_type(QStringLiteral("conn_type"), QStringLiteral("Connection type"),
                                     QStringLiteral("type"));
  QCommandLineOption fork(QStringLiteral("multiprocessing-fork"), QStringLiteral("Accepted and ignored"));
  fork.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({size, port, telemetryhost, fps, conn_type, fork});

  if (!parser.parse(args)) vlog::warning("VelquistApp: command line: {}", parser.errorText().toStdString());
  for (const auto& name : parser.unknownOptionNames()) vlog::warning("VelquistApp: ignoring option {}", name.toStdString());

  AppArgs out;
  out.size = size_from_text(parser.value(size));
  if (parser.isSet(port)) out.port = parser.value(port).toStdString();
  if (parser.isSet(telemetryhost)) out.telemetryhost = parser.value(telemetryhost).toStdString();
  if (parser.isSet(conn_type)) out.conn_type = parser.value(conn_type).toStdString();
  if (parser.isSet(fps)) {
    const QString v = parser.value(fps);
    if (v == "1") {
      out.fps = true;
    } else if (v != "0") {
      vlog::warning("VelquistApp: ignoring --fps {}: expected 1 or 0", v.toStdString());
    }
  }
  return out;
}

}  // namespace velquist
