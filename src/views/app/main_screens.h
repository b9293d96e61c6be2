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
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
  // The screen, built hidden and kept when it does not exist yet; one being built ahead is finished now.
  QQuickItem* get(const std::string& view_name);
  // The screens the side menu and the home page reach, in the order they are prepared.
  static const std::vector<std::string>& PREPARED_SCREENS();
  // Prepares what a first visit would otherwise wait for: the fonts first, then each screen of
  // PREPARED_SCREENS not built yet (the dashboard with its pages), hidden. Each step starts on the frame
  // clock's next frame after the window has drawn a frame, so the screen shown at start is drawn first.
  // A screen's objects are made a slice at a time between the window's events (the engine's incubation),
  // so input is answered while it is built; its wiring and its pages follow on later frames.
  // A hidden screen reads nothing and asks nothing of the logger or the store until it is shown.
  void prepare_screens();
  // Whether prepare_screens has prepared every screen.
  bool screens_prepared() const { return prepared_; }
  // The screen being built ahead now, over several turns of the event loop; empty between two.
  std::string building_ahead() const;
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
  // A screen's QML file and what joins a screen built from it to the application.
  struct Builder {
    QString qml_file;
    std::function<void(QQuickItem* screen)> wire;
    // QML files its wiring and its pages build at once, loaded ahead with the screen's own on the loader
    // thread, so that building them later finds them compiled.
    QStringList warm = {};
  };
  // A screen being built ahead: its component loading, then its objects incubating.
  struct Ahead;

  std::string pref(const std::string& option, const std::string& def) const;
  // Runs the next preparing step after the window's next frame.
  void prepare_after_next_frame();
  void prepare_next();
  // Gives a screen just made its name and owner.
  QQuickItem* adopt_screen(QObject* obj, const std::string& view_name);
  // Wires a screen just made and keeps it; with lay_out, lays its pages out hidden too.
  void finish_screen(const std::string& view_name, QQuickItem* screen, bool lay_out = true);
  // The dashboard and the analysis screen build their pages, hidden until shown.
  void lay_out_pages(const std::string& view_name);
  // The steps of lay_out_pages, each to run on a turn of its own.
  std::vector<std::function<void()>> page_steps(const std::string& view_name);
  void build_ahead(const std::string& view_name);
  void ahead_loaded();
  void ahead_incubated();
  // The screen built ahead, once its objects are made: wired and kept, on a frame of its own.
  void finish_ahead();
  void drop_ahead();

  VelquistApp& app_;
  QQmlEngine& engine_;
  MainScreenManager manager_;
  QPointer<QQuickItem> navigation_drawer_;
  std::map<std::string, Builder> builders_;
  std::unique_ptr<Ahead> ahead_;
  // What the screens built ahead still lay out (lay_out_pages), a step a turn.
  std::deque<std::function<void()>> page_steps_;
  // Screens whose building failed (logged once): not tried again ahead.
  std::set<std::string> failed_;
  QPointer<QQuickItem> status_view_;
  QPointer<DashboardView> dashboard_;
  bool fonts_warmed_ = false;
  bool preparing_ = false;
  bool prepared_ = false;
  Lifeline lifeline_;
};

}  // namespace velquist
