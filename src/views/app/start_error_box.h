#pragma once
// A start that cannot go on says so on standard error, which a start from the desktop's menu never shows:
// where a display shows windows, the same text also comes up in a small window (StartErrorWindow.qml)
// before the program ends. With VELQUIST_TEST_CONTROL set, lines on standard input drive it: "ok" closes
// it, "screenshot <path>" saves a picture of it.
#include <string>

namespace velquist {

// Shows the line (the one written to standard error, "velquist: " left off) until the user closes the
// window. Makes the GUI application when none exists yet. Returns at once, false, where no window can be
// seen (offscreen, no display) or none could be built.
bool show_start_error(const std::string& line, int& argc, char** argv);

}  // namespace velquist
