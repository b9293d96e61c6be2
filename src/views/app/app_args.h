#pragma once
// The application's command line. The toolkit removes its own options (-platform, -style, ...) before
// these are read; anything else that is not ours is logged and ignored.
#include <QSize>
#include <QStringList>

#include <optional>
#include <string>

namespace velquist {

inline constexpr int DEFAULT_WIDTH = 1024;
inline constexpr int DEFAULT_HEIGHT = 576;

struct AppArgs {
  QSize size{DEFAULT_WIDTH, DEFAULT_HEIGHT};     // --size WxH (desktops)
  std::optional<std::string> port;               // -p, --port
  std::optional<std::string> telemetryhost;      // --telemetryhost
  bool fps = false;                              // --fps 1
  std::optional<std::string> conn_type;          // --conn_type bt|usb|wifi
};

// Reads the options (args[0] is the program). A --size that is not WIDTHxHEIGHT logs a warning and keeps
// 1024x576; an unknown option or a bad --fps value is logged and ignored.
AppArgs parse_app_args(const QStringList& args);

// What --help (-h) or --version (-v) asks to print before anything starts, no display needed: the options
// the program takes, or "velquist <version>". No value when neither was given.
std::optional<std::string> app_info_text(const QStringList& args);

// The window size of "--size WxH" / "--size=WxH" alone, read before the toolkit starts.
QSize parse_window_size(const QStringList& args);

}  // namespace velquist
