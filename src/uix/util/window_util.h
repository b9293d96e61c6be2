#pragma once
// The argument-free platform predicates that read the application window, the clipboard and the
// keyboard mode.
#include "util/utils.h"

#include <QRectF>
#include <QString>
#include <QWindow>

#include <functional>
#include <string>

namespace velquist {

// The application's focus window, else its first top-level window; nullptr before one exists.
QWindow* application_window();

// The window's width x height in pixels is below 1024 x 576 (false while there is no window).
bool is_small_screen();
// One dp is 2 pixels or more.
bool is_small_form_factor();
// "horizontal" when the window is wider than tall, else "vertical"; swapped on request.
std::string get_window_orientation(bool reverse_orientation = false);

// The application's drawable area (x, y, width, height): the window minus the root frame's safe-area
// padding. The application object provides it; without a provider, the whole of `window` (empty without
// one either).
void set_app_rendering_coords_provider(std::function<QRectF()> provider);
QRectF app_rendering_coords(const QWindow* window = nullptr);

// How text is typed: the system keyboard alone, or the system keyboard together with the on-screen one
// (a touch screen with a physical keyboard beside it). With the on-screen keyboard, a text field that
// takes the focus asks the input method to show its panel. GUI thread only.
enum class KeyboardMode { System, SystemAndMulti };
void set_keyboard_mode(KeyboardMode mode);
KeyboardMode keyboard_mode();

// Puts the text on the system clipboard (it copies, in spite of its name).
void paste_clipboard(const QString& value);

}  // namespace velquist
