/*
 * Turns the command line into settings through three separate readers. parse_window_size scans the
 * raw arguments by hand, app_info_text builds the help or version text, and parse_app_args fills
 * an AppArgs. The last two each build their own AppOptionParser, so they know the same options,
 * and both ways of reading a size end in size_from_text and accept the same form. A size or --fps
 * value that fails its check is logged and the default stays.
 */
#include "views/app/app_args.h"

#include "util/log.h"
#include "version.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace velquist {

namespace {

// An empty text means no size was given and yields the default without a warning.
QSize size_from_text(const QString& value) {
  if (value.isEmpty()) return {DEFAULT_WIDTH, DEFAULT_HEIGHT};
  // Five digits at most keep toInt well inside the range of int. Zero still matches, so "0x600"
  // passes the pattern and is refused by the checks on the captures.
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
    // The last --size wins, as it does with QCommandLineParser::value, so both readers agree. A
    // trailing "--size" with nothing after it is passed over.
    if (args[i] == "--size" && i + 1 < args.size()) value = args[i + 1];
    // The prefix is seven characters long: "--size=800x600" leaves "800x600".
    if (args[i].startsWith("--size=")) value = args[i].mid(7);
  }
  return size_from_text(value);
}

namespace {

// The program's options, with the help and version options of every command-line program.
struct AppOptionParser {
  // Must stay the first member: members are built in declaration order, and help and version call
  // into the parser.
  QCommandLineParser parser;
  QCommandLineOption help{parser.addHelpOption()};
  QCommandLineOption version{parser.addVersionOption()};
  QCommandLineOption size{QStringLiteral("size"), QStringLiteral("Window size"), QStringLiteral("WIDTHxHEIGHT")};
  QCommandLineOption port{QStringList{QStringLiteral("p"), QStringLiteral("port")}, QStringLiteral("Port"),
                          QStringLiteral("device")};
  QCommandLineOption telemetryhost{QStringLiteral("telemetryhost"), QStringLiteral("Telemetry host"),
                                   QStringLiteral("host")};
  QCommandLineOption fps{QStringLiteral("fps"), QStringLiteral("Log FPS stats"), QStringLiteral("1|0")};
  QCommandLineOption conn_type{QStringLiteral("conn_type"), QStringLiteral("Connection type"),
                               QStringLiteral("usb|wifi|bt")};
  QCommandLineOption fork{QStringLiteral("multiprocessing-fork"), QStringLiteral("Accepted and ignored")};

  AppOptionParser() {
    parser.setApplicationDescription("Tavrin Velquist App");
    // In the default mode "-platform" would be read as -p with the value "latform". Here it is one
    // unknown long name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    fork.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({size, port, telemetryhost, fps, conn_type, fork});
  }
};

}  // namespace

std::optional<std::string> app_info_text(const QStringList& args) {
  AppOptionParser options;
  // The toolkit's own options (-platform, ...) are still on the command line here: unknown, and ignored.
  options.parser.parse(args);
  // Help wins when both help and version are given.
  if (options.parser.isSet(options.help) || options.parser.isSet(QStringLiteral("help-all"))) {
    // Without an application object the parser cannot name the program.
    QString text = options.parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("velquist"));
    return text.toStdString();
  }
  if (options.parser.isSet(options.version)) return "velquist " + version_string() + "\n";
  return std::nullopt;
}

AppArgs parse_app_args(const QStringList& args) {
  AppOptionParser options;
  QCommandLineParser& parser = options.parser;
  const QCommandLineOption& size = options.size;
  const QCommandLineOption& port = options.port;
  const QCommandLineOption& telemetryhost = options.telemetryhost;
  const QCommandLineOption& fps = options.fps;
  const QCommandLineOption& conn_type = options.conn_type;

  // A failed parse does not end the reading: the options that were understood still count.
  if (!parser.parse(args)) vlog::warning("VelquistApp: command line: {}", parser.errorText().toStdString());
  for (const auto& name : parser.unknownOptionNames()) vlog::warning("VelquistApp: ignoring option {}", name.toStdString());

  AppArgs out;
  // Needs no isSet test, because an absent option gives an empty text and so the default size.
  out.size = size_from_text(parser.value(size));
  if (parser.isSet(port)) out.port = parser.value(port).toStdString();
  if (parser.isSet(telemetryhost)) out.telemetryhost = parser.value(telemetryhost).toStdString();
  if (parser.isSet(conn_type)) out.conn_type = parser.value(conn_type).toStdString();
  if (parser.isSet(fps)) {
    const QString v = parser.value(fps);
    // "0" and an absent option both leave fps false; a value such as "true" does too, but is
    // logged.
    if (v == "1") {
      out.fps = true;
    } else if (v != "0") {
      vlog::warning("VelquistApp: ignoring --fps {}: expected 1 or 0", v.toStdString());
    }
  }
  return out;
}

}  // namespace velquist
