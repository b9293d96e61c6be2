#pragma once
// The main screens of the application: builds each on first use and wires it to the application's
// objects, switches between them, picks the screen shown at start, and drives the side menu and the home
// screen's keys. Owned by VelquistApp once its window exists; GUI thread only.
#include "views/app/main_screen_manager.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QQmlEngine;

namespace velquist {

class DashboardView;
class StatusViewModel;
class VelquistApp;

class MainScreens {
 public:
  // `container` holds the screens; `navigation_drawer` is the side menu (may be absent).
  MainScreens(VelquistApp& app, QQmlEngine& engine, QQuickItem* container, QQuickItem* navigation_drawer);

  // Where the application's QML files are, in the module's resources.
  static QString qml_base() { return QStringLiteral("qrc:/qt/qml/Velquist/src/"); }

  MainScreenManager& manager() { return manager_; }
  std::string current() const { return manager_.current(); }

  // Registers the builders of the main screens; none is built before it is first shown.
  void register_builders();
  // Builds the screen from its QML file under the application's QML base, or none (logged).
  QQuickItem* create_screen(const QString& qml_file, const std::string& view_name);
  // The screen, built when it does not exist yet.
  QQuickItem* get(const std::string& view_name);
  void show(const std::string& view_name);
  // The setup wizard when it is on, else the screen the preferences choose.
  void show_startup();
  void show_preferred();
  // "close" closes the side menu; no state toggles it.
  void toggle_navigation_drawer(const std::optional<std::string>& state = std::nullopt);
  // Keys on the home screen; never consumes them.
  void on_keyboard(int key, Qt::KeyboardModifiers modifiers);

  StatusViewModel* status_view_model() const;
  DashboardView* dashboard() const;
  // Shows the cloud account on the status screen once it exists.
  void show_vantri_account();

 private:
  std::string pref(const std::string& option, const std::string& def) const;

  VelquistApp& app_;
  QQmlEngine& engine_;
  MainScreenManager manager_;
  QPointer<QQuickItem> navigation_drawer_;
  std::map<std::string, std::function<QQuickItem*()>> builders_;
  QPointer<QQuickItem> status_view_;
  QPointer<DashboardView> dashboard_;
};

}  // namespace velquist
