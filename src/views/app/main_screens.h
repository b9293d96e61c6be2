#pragma once
// The main screens of the application: builds each hidden and wires it to the application's objects,
// ahead of its first showing in idle time after start-up (or on first use, when that comes first),
// switches between them, picks the screen shown at start, and drives the side menu and the home screen's
// keys. Owned by VelquistApp once its window exists; GUI thread only.
#include "util/gui_thread.h"
#include "views/app/main_screen_manager.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;

namespace velquist {

class DashboardView;
class StatusViewModel;
class VelquistApp;

class MainScreens {
 public:
  // `container` holds the screens; `navigation_drawer` is the side menu (may be absent).
  MainScreens(VelquistApp& app, QQmlEngine& engine, QQuickItem* container, QQuickItem* navigation_drawer);
  // Deletes the screens, and what they let go of for a later deletion, while the engine that built them
  // is still there. Before the engine goes.
  ~MainScreens();
  MainScreens(const MainScreens&) = delete;
  MainScreens& operator=(const MainScreens&) = delete;

  // Where the application's QML files are, in the module's resources.
  static QString qml_base() { return QStringLiteral("qrc:/qt/qml/Velquist/src/"); }

  MainScreenManager& manager() { return manager_; }
  std::string current() const { return manager_.current(); }

  // Registers the builders of the main screens.
  void register_builders();
  // Builds the screen hidden from its QML file under the application's QML base, or none (logged).
  QQuickItem* create_screen(const QString& qml_file, const std::string& view_name);
  // The screen, built hidden and kept when it does not exist yet.
  QQuickItem* get(const std::string& view_name);
  // The screens the side menu and the home page reach, in the order they are prepared.
  static const std::vector<std::string>& PREPARED_SCREENS();
  // Prepares, one a frame, what a first visit would otherwise wait for: the fonts first, then each screen
  // of PREPARED_SCREENS not built yet (the dashboard with its pages), hidden. Each step runs on the frame
  // clock's next frame after the window has drawn a frame, so the screen shown at start is drawn first.
  // A hidden screen reads nothing and asks nothing of the logger or the store until it is shown.
  void prepare_screens();
  // Whether prepare_screens has prepared every screen.
  bool screens_prepared() const { return prepared_; }
  void show(const std::string& view_name);
  // The setup wizard when it is on, else the screen the preferences choose.
  void show_startup();
  void show_preferred();
  // "close" closes the side menu; no state toggles it.
  void toggle_navigation_drawer(const std::optional<std::string>& state = std::nullopt);
  // Keys on the home screen; never consumes them.
  void on_keyboard(int key, Qt::KeyboardModifiers modifiers);

  // Writes now the page layouts whose saves were put off a moment (a frame dragged just before the quit).
  void save_pending();

  StatusViewModel* status_view_model() const;
  DashboardView* dashboard() const;
  // Shows the cloud account on the status screen once it exists.
  void show_vantri_account();

 private:
  std::string pref(const std::string& option, const std::string& def) const;
  // Runs the next preparing step after the window's next frame.
  void prepare_after_next_frame();
  void prepare_next();

  VelquistApp& app_;
  QQmlEngine& engine_;
  MainScreenManager manager_;
  QPointer<QQuickItem> navigation_drawer_;
  std::map<std::string, std::function<QQuickItem*()>> builders_;
  QPointer<QQuickItem> status_view_;
  QPointer<DashboardView> dashboard_;
  bool fonts_warmed_ = false;
  bool preparing_ = false;
  bool prepared_ = false;
  Lifeline lifeline_;
};

}  // namespace velquist
