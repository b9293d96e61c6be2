/*
 * Answers questions about the application window's size and drawable area, and holds the
 * process-wide keyboard mode. The size predicates measure through pixel_size() and pass the
 * numbers to their overloads that take arguments. The drawable area comes from a provider when one
 * is set, and the keyboard mode works through one lasting connection to focus changes.
 */
#include "uix/util/window_util.h"

#include "theme/metrics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QScreen>

#include <cmath>

namespace velquist {

QWindow* application_window() {
  if (QWindow* w = QGuiApplication::focusWindow()) return w;
  const auto windows = QGuiApplication::topLevelWindows();
  return windows.isEmpty() ? nullptr : windows.first();
}

namespace {

// The window's size in device pixels; the primary screen's when there is no window yet.
QSize pixel_size() {
  if (QWindow* w = application_window()) {
    // Qt gives window sizes in device-independent pixels: a width of 1000 at a ratio of 1.25 is
    // 1250 device pixels.
    const double ratio = w->devicePixelRatio();
    return {static_cast<int>(std::lround(w->width() * ratio)), static_cast<int>(std::lround(w->height() * ratio))};
  }
  if (QScreen* s = QGuiApplication::primaryScreen()) return s->size() * s->devicePixelRatio();
  return {};
}

}  // namespace

bool is_small_screen() {
  // Needed because pixel_size() would otherwise fall back to the primary screen and judge that
  // instead of a window.
  if (!application_window()) return false;
  QSize size = pixel_size();
  return is_small_screen(size.width(), size.height());
}

bool is_small_form_factor() { return is_small_form_factor(density()); }

std::string get_window_orientation(bool reverse_orientation) {
  QSize size = pixel_size();
  return get_window_orientation(size.width(), size.height(), reverse_orientation);
}

namespace {
std::function<QRectF()>& rendering_coords_provider() {
  static std::function<QRectF()> provider;
  return provider;
}
}  // namespace

void set_app_rendering_coords_provider(std::function<QRectF()> provider) {
  rendering_coords_provider() = std::move(provider);
}

QRectF app_rendering_coords(const QWindow* window) {
  if (const auto& provider = rendering_coords_provider()) return provider();
  if (!window) return {};
  return {0, 0, static_cast<double>(window->width()), static_cast<double>(window->height())};
}

namespace {
KeyboardMode g_keyboard_mode = KeyboardMode::System;
QMetaObject::Connection g_focus_connection;
}  // namespace

void set_keyboard_mode(KeyboardMode mode) {
  g_keyboard_mode = mode;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // The connection is made once and kept, so switching modes back and forth never shows the panel
  // twice for one focus change.
  if (mode != KeyboardMode::SystemAndMulti || !app || g_focus_connection) return;
  g_focus_connection = QObject::connect(app, &QGuiApplication::focusObjectChanged, app, [](QObject* focus) {
    // The connection outlives a switch back to System, so the mode is checked at each focus
    // change.
    if (g_keyboard_mode != KeyboardMode::SystemAndMulti || !focus) return;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    if (query.value(Qt::ImEnabled).toBool()) QGuiApplication::inputMethod()->show();
  });
}

KeyboardMode keyboard_mode() { return g_keyboard_mode; }

void paste_clipboard(const QString& value) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(value);
}

}  // namespace velquist
