#include "views/app/main_screens.h"

#include "theme/fonts.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "views/analysis/addstreamview.h"
#include "views/analysis/analysis_page.h"
#include "views/analysis/analysis_view.h"
#include "views/app/config_screen.h"
#include "views/app/dashboard_screen.h"
#include "views/app/export_wiring.h"
#include "views/app/setup_screen.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"
#include "views/dashboard/dashboard_view.h"
#include "views/status/status_view.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickWindow>

#include <set>
#include <utility>
#include <vector>

namespace velquist {

MainScreens::MainScreens(VelquistApp& app, QQmlEngine& engine, QQuickItem* container, QQuickItem* navigation_drawer)
    : app_(app), engine_(engine), manager_(container), navigation_drawer_(navigation_drawer) {}

MainScreens::~MainScreens() {
  lifeline_.cut();
  drop_ahead();
  manager_.destroy_screens();
  // A screen lets some of its items go with deleteLater (the analysis screen its pages). Left for the
  // event loop, they would outlive the engine: a Behavior animation still running in one of them writes,
  // on the next animation tick, through the engine's freed data.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string MainScreens::pref(const std::string& option, const std::string& def) const {
  try {
    return app_.settings().userPrefs().get_pref("preferences", option, def);
  } catch (const std::exception&) {
    return def;
  }
}

void MainScreens::register_builders() {
  using V = VelquistApp;
  builders_[V::VIEW_HOME] = {"menu/HomePageView.qml", [this](QQuickItem* home) {
                               QObject::connect(home, SIGNAL(on_select_view(QString)), &app_, SLOT(home_select_view(QString)));
                             }};
  builders_[V::VIEW_STATUS] = {"views/status/StatusView.qml", [this](QQuickItem* screen) {
    auto* model = screen->property("model").value<StatusViewModel*>();
    if (model) {
      StatusPump* pump = &app_.status_pump();
      model->set_status_source({[pump](StatusViewModel::StatusListener l) { return pump->add_listener(std::move(l)); },
                                [pump](std::size_t h) { pump->remove_listener(h); }});
      QObject::connect(model, &StatusViewModel::on_login_request, &app_, &VelquistApp::_login_request);
      QObject::connect(model, &StatusViewModel::on_logout_request, &app_, &VelquistApp::_logout_request);
      QObject::connect(model, &StatusViewModel::toast, &app_, [this](const QString& text) { app_.toast(text.toStdString()); });
      model->set_track_lookup([tracks = &app_.track_manager()](long long id) { return tracks->find_track_by_short_id(id); });
      QObject::connect(&app_, &VelquistApp::on_tracks_updated, model, &StatusViewModel::update);
      status_view_ = screen;
      show_vantri_account();
    }
  }};
  builders_[V::VIEW_CONFIG] = {"views/configuration/lgx/ConfigView.qml",
                               [this](QQuickItem* screen) { wire_config_screen(screen, app_); },
                               {"views/configuration/lgx/IntroConfig.qml", "views/configuration/lgx/PreferencesConfigView.qml"}};
  builders_[V::VIEW_SETUP] = {"views/setup/SetupView.qml", [this](QQuickItem* screen) { wire_setup_screen(screen, app_); }};
  builders_[V::VIEW_ANALYSIS] = {"views/analysis/AnalysisView.qml", [this](QQuickItem* screen) {
    if (auto* analysis = qobject_cast<AnalysisView*>(screen)) {
      analysis->setup(&app_.analysis_datastore(), &app_.settings(), &app_.track_manager());
      analysis->store_failure_told = [this] { return app_.store_told_by_folder(); };
      QObject::connect(analysis, &AnalysisView::toast, &app_, [this](const QString& text) { app_.toast(text.toStdString()); });
      QObject::connect(&app_, &VelquistApp::on_tracks_updated, analysis,
                       [this, analysis] { analysis->on_tracks_updated(&app_.track_manager()); });
      // The menu's page presets and the cloud login they may ask for.
      analysis->set_preset_manager(&app_.preset_manager());
      analysis->set_vantri(app_.vantri_session().vantri());
      QObject::connect(&app_.vantri_session(), &VantriSession::vantri_changed, analysis,
                       [this, analysis] { analysis->set_vantri(app_.vantri_session().vantri()); });
      QObject::connect(analysis, &AnalysisView::on_login_request, &app_, &VelquistApp::_login_request);
      // The session manager's export: one chooser for the screen's life, given the session at each opening.
      auto* exporter = new ExportSessionManager(export_chooser_context(app_), nullptr, analysis);
      connect_login_changes(app_, exporter);
      DataStore* store = &app_.analysis_datastore();
      analysis->open_export_chooser = [analysis, exporter, store](const Session& session,
                                                                   std::function<void()> export_local) {
        exporter->set_session(session, store);
        exporter->set_export_manager_dialog_dismiss_cb([analysis] { analysis->close_export_chooser(); });
        exporter->set_export_local_cb([analysis, export_local = std::move(export_local)] {
          analysis->close_export_chooser();
          if (export_local) export_local();
        });
        analysis->show_export_chooser(exporter);
      };
      analysis->export_session = [this, analysis, exporter, store](const Session& session) {
        analysis->host_local_export(exporter);
        exporter->local_export()->start(session, store, &app_.settings());
      };
    }
  }};
  // The live dashboard, kept for the whole run.
  // Its pages' cells and the gauges of the default pages and of the gauge bar are loaded with it.
  builders_[V::VIEW_DASH] = {"views/dashboard/DashboardView.qml",
                             [this](QQuickItem* screen) { dashboard_ = wire_dashboard_screen(screen, app_); },
                             {"widgets/analysis/ChannelAnalysisWidget.qml", "widgets/analysis/StaticChannelAnalysisWidget.qml",
                              "widgets/gauges/AnalogGauge.qml", "widgets/gauges/DigitalGauge.qml",
                              "widgets/gauges/DigitalGaugeElement.qml", "widgets/gauges/LapTimeGauge.qml",
                              "widgets/gauges/LapTimeGaugeElement.qml", "widgets/gauges/TimeDeltaGauge.qml",
                              "widgets/gauges/TimeDeltaElement.qml", "widgets/gauges/LineChartGauge.qml"}};
}

// Reports once the objects of a screen are made, or could not be.
class MainScreenIncubator : public QQmlIncubator {
 public:
  explicit MainScreenIncubator(std::function<void()> on_done) : QQmlIncubator(Asynchronous), on_done_(std::move(on_done)) {}

 protected:
  void statusChanged(Status status) override {
    if (status != Loading && on_done_) on_done_();
  }

 private:
  std::function<void()> on_done_;
};

namespace {

QString main_screen_errors(const QList<QQmlError>& errors) {
  QStringList texts;
  for (const QQmlError& e : errors) texts << e.toString();
  return texts.join(QLatin1Char('\n'));
}

}  // namespace

struct MainScreens::Ahead {
  std::string view;
  // The files its wiring and pages build, loading meanwhile (kept until it is done, so compiled then).
  std::vector<std::unique_ptr<QQmlComponent>> warm;
  std::unique_ptr<QQmlComponent> component;
  std::unique_ptr<MainScreenIncubator> incubator;
  bool finishing = false;  // its objects are made: it is wired on the next frame
};

QQuickItem* MainScreens::create_screen(const QString& qml_file, const std::string& view_name) {
  QQmlComponent component(&engine_, QUrl(qml_base() + qml_file));
  // Hidden from the start: what a screen does while shown (listeners, timers) does not start for a moment.
  QObject* obj = component.createWithInitialProperties({{QStringLiteral("visible"), false}}, engine_.rootContext());
  if (!qobject_cast<QQuickItem*>(obj)) {
    vlog::error("VelquistApp: could not build screen {}: {}", view_name, component.errorString().toStdString());
  }
  return adopt_screen(obj, view_name);
}

QQuickItem* MainScreens::adopt_screen(QObject* obj, const std::string& view_name) {
  auto* item = qobject_cast<QQuickItem*>(obj);
  if (!item) {
    delete obj;
    return nullptr;
  }
  item->setObjectName(QString::fromStdString("screen_" + view_name));
  QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
  item->setParent(manager_.container());
  return item;
}

void MainScreens::finish_screen(const std::string& view_name, QQuickItem* screen, bool lay_out) {
  if (!screen) {
    failed_.insert(view_name);
    return;
  }
  builders_.at(view_name).wire(screen);
  manager_.add(view_name, screen);
  if (lay_out) lay_out_pages(view_name);
}

void MainScreens::lay_out_pages(const std::string& view_name) {
  for (const auto& step : page_steps(view_name)) step();
}

std::vector<std::function<void()>> MainScreens::page_steps(const std::string& view_name) {
  // Laid out in the screen area: the dashboard and the analysis screen build their pages, then the gauges
  // of the page shown first, hidden until shown (either does nothing once shown: it has set itself up
  // then).
  if (view_name == VelquistApp::VIEW_DASH && dashboard_) {
    QPointer<DashboardView> dash = dashboard_;
    return {[dash] { if (dash) dash->prepare_pages(); }, [dash] { if (dash) dash->prepare_first_page(); }};
  }
  if (auto* screen = view_name == VelquistApp::VIEW_ANALYSIS ? qobject_cast<AnalysisView*>(manager_.screen(view_name)) : nullptr) {
    QPointer<AnalysisView> analysis = screen;
    return {[analysis] { if (analysis) analysis->prepare_pages(); }, [analysis] { if (analysis) analysis->prepare_first_page(); }};
  }
  return {};
}

QQuickItem* MainScreens::get(const std::string& view_name) {
  if (QQuickItem* s = manager_.screen(view_name)) return s;
  auto it = builders_.find(view_name);
  if (it == builders_.end()) {
    vlog::warning("VelquistApp: no screen named {}", view_name);
    return nullptr;
  }
  if (ahead_ && ahead_->view == view_name) {
    // Asked for while it is being built ahead: the rest of it is made now.
    if (ahead_->incubator && ahead_->incubator->isLoading()) ahead_->incubator->forceCompletion();
    QObject* made = ahead_->incubator && ahead_->incubator->isReady() ? ahead_->incubator->object() : nullptr;
    drop_ahead();
    // The building ahead goes on with the next screen.
    if (preparing_ && !prepared_) prepare_after_next_frame();
    if (made) {
      finish_screen(view_name, adopt_screen(made, view_name));
      return manager_.screen(view_name);
    }
  }
  finish_screen(view_name, create_screen(it->second.qml_file, view_name));
  return manager_.screen(view_name);
}

std::string MainScreens::building_ahead() const { return ahead_ ? ahead_->view : std::string(); }

const std::vector<std::string>& MainScreens::PREPARED_SCREENS() {
  // The setup wizard is left out: only a first start or the configuration screen's request shows it.
  static const std::vector<std::string> views{VelquistApp::VIEW_DASH, VelquistApp::VIEW_ANALYSIS, VelquistApp::VIEW_CONFIG,
                                              VelquistApp::VIEW_STATUS, VelquistApp::VIEW_HOME};
  return views;
}

void MainScreens::prepare_screens() {
  if (preparing_) return;
  preparing_ = true;
  prepare_after_next_frame();
}

void MainScreens::prepare_after_next_frame() {
  QQuickWindow* window = manager_.container() ? manager_.container()->window() : nullptr;
  if (!window) return;
  // frameSwapped may come from the render thread: the step is queued to the GUI thread, then runs on the
  // clock's next frame.
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = QObject::connect(
      window, &QQuickWindow::frameSwapped, manager_.container(),
      lifeline_.guard([this, once] {
        QObject::disconnect(*once);
        frame_clock().next_frame(lifeline_.guard([this](double) { prepare_next(); }));
      }),
      Qt::QueuedConnection);
  // A window at rest draws no frame by itself.
  window->update();
}

void MainScreens::prepare_next() {
  // A screen under way (or one asked for meanwhile) goes on by itself.
  if (ahead_ || prepared_) return;
  if (!page_steps_.empty()) {
    // One step a turn: the pages, then the gauges of the page shown first.
    const std::function<void()> step = std::move(page_steps_.front());
    page_steps_.pop_front();
    step();
    prepare_after_next_frame();
    return;
  }
  if (!fonts_warmed_) {
    fonts_warmed_ = true;
    warm_fonts();
    prepare_after_next_frame();
    return;
  }
  for (const std::string& view : PREPARED_SCREENS()) {
    if (manager_.has_screen(view) || failed_.count(view)) continue;
    build_ahead(view);
    return;
  }
  prepared_ = true;
}

void MainScreens::build_ahead(const std::string& view_name) {
  ahead_ = std::make_unique<Ahead>();
  ahead_->view = view_name;
  for (const QString& file : builders_.at(view_name).warm) {
    ahead_->warm.push_back(std::make_unique<QQmlComponent>(&engine_));
    ahead_->warm.back()->loadUrl(QUrl(qml_base() + file), QQmlComponent::Asynchronous);
  }
  ahead_->component = std::make_unique<QQmlComponent>(&engine_);
  QQmlComponent* component = ahead_->component.get();
  QObject::connect(component, &QQmlComponent::statusChanged, manager_.container(),
                   lifeline_.guard([this, component](QQmlComponent::Status status) {
                     if (status != QQmlComponent::Loading && ahead_ && ahead_->component.get() == component) ahead_loaded();
                   }));
  component->loadUrl(QUrl(qml_base() + builders_.at(view_name).qml_file), QQmlComponent::Asynchronous);
  if (ahead_ && ahead_->component.get() == component && !component->isLoading() && !ahead_->incubator) ahead_loaded();
}

void MainScreens::ahead_loaded() {
  if (!ahead_ || ahead_->incubator) return;
  if (!ahead_->component->isReady()) {
    vlog::error("VelquistApp: could not build screen {}: {}", ahead_->view, ahead_->component->errorString().toStdString());
    failed_.insert(ahead_->view);
    drop_ahead();
    prepare_after_next_frame();
    return;
  }
  // Made a slice at a time by the engine's incubation controller (the window's, between its frames and
  // events); an engine without one makes it at once.
  ahead_->incubator = std::make_unique<MainScreenIncubator>([this] { ahead_incubated(); });
  // Hidden from the start, as a screen built on demand.
  ahead_->incubator->setInitialProperties({{QStringLiteral("visible"), false}});
  ahead_->component->create(*ahead_->incubator, engine_.rootContext());
}

void MainScreens::ahead_incubated() {
  if (!ahead_ || ahead_->finishing) return;
  ahead_->finishing = true;
  // Wired and kept on a frame of its own: the last slice of its objects has had its turn.
  frame_clock().next_frame(lifeline_.guard([this, view = ahead_->view](double) {
    if (ahead_ && ahead_->view == view) finish_ahead();
  }));
}

void MainScreens::finish_ahead() {
  const std::string view = ahead_->view;
  QObject* made = ahead_->incubator->isReady() ? ahead_->incubator->object() : nullptr;
  if (!made) {
    vlog::error("VelquistApp: could not build screen {}: {}", view,
                main_screen_errors(ahead_->incubator->errors()).toStdString());
  }
  drop_ahead();
  finish_screen(view, adopt_screen(made, view), false);
  if (!failed_.count(view)) {
    vlog::info("VelquistApp: prepared {}", view);
    for (auto& step : page_steps(view)) page_steps_.push_back(std::move(step));
  }
  prepare_after_next_frame();
}

void MainScreens::drop_ahead() {
  if (!ahead_) return;
  // An incubation still under way is given up, and what it made so far deleted; a made object is the
  // caller's.
  std::unique_ptr<Ahead> ahead = std::move(ahead_);
  if (ahead->incubator) ahead->incubator->clear();
  ahead->incubator.reset();
  ahead->component.reset();
  ahead->warm.clear();
}

void MainScreens::show(const std::string& view_name) {
  if (view_name == VelquistApp::VIEW_PREFERENCES) {
    // The application preferences are a tab of the configuration screen.
    show(VelquistApp::VIEW_CONFIG);
    QQuickItem* config = manager_.screen(VelquistApp::VIEW_CONFIG);
    if (auto* model = config ? config->property("model").value<ConfigViewModel*>() : nullptr) {
      model->on_tab_switch(static_cast<int>(model->tab_titles().indexOf(QStringLiteral("App Preferences"))));
    }
    return;
  }
  QQuickItem* screen = get(view_name);
  if (!screen) return;
  manager_.switch_to(view_name, screen);
  vlog::info("VelquistApp: showing {}", view_name);
  app_.data_bus_pump().on_view_change(view_name);
}

void MainScreens::show_startup() {
  bool setup = false;
  try {
    setup = app_.settings().userPrefs().get_pref_bool("setup", "setup_enabled", false);
  } catch (const std::exception&) {
  }
  if (setup) {
    show(VelquistApp::VIEW_SETUP);
  } else {
    show_preferred();
  }
}

void MainScreens::show_preferred() {
  const std::string choice = pref("startup_screen", "Home Page");
  std::string view = VelquistApp::VIEW_HOME;
  if (choice == "Dashboard") view = VelquistApp::VIEW_DASH;
  if (choice == "Analysis") view = VelquistApp::VIEW_ANALYSIS;
  if (choice == "Setup") view = VelquistApp::VIEW_CONFIG;
  show(view);
}

void MainScreens::toggle_navigation_drawer(const std::optional<std::string>& state) {
  if (!navigation_drawer_) return;
  auto* controller = navigation_drawer_->property("controller").value<QObject*>();
  const bool closed = !controller || controller->property("state").toString() == "close";
  if (state == std::optional<std::string>("close") || (!state && !closed)) {
    QMetaObject::invokeMethod(navigation_drawer_, "close");
  } else if (!state) {
    QMetaObject::invokeMethod(navigation_drawer_, "open");
  }
}

void MainScreens::on_keyboard(int key, Qt::KeyboardModifiers modifiers) {
  if (current() != VelquistApp::VIEW_HOME) return;
  switch (key) {
    case Qt::Key_A: app_.switchMainView(VelquistApp::VIEW_ANALYSIS); break;
    case Qt::Key_D: app_.switchMainView(VelquistApp::VIEW_DASH); break;
    case Qt::Key_S: app_.switchMainView(VelquistApp::VIEW_CONFIG); break;
    case Qt::Key_T: app_.switchMainView(VelquistApp::VIEW_STATUS); break;
    case Qt::Key_P: app_.switchMainView(VelquistApp::VIEW_PREFERENCES); break;
    case Qt::Key_Q:
      if (modifiers & Qt::ControlModifier) app_._shutdown_app();
      break;
    default: break;
  }
}

void MainScreens::save_pending() {
  QQuickItem* container = manager_.container();
  if (!container) return;
  // Pages hang in the item tree while shown and from their carousel's object otherwise: both trees.
  std::set<QObject*> seen;
  std::vector<QObject*> todo{container};
  while (!todo.empty()) {
    QObject* object = todo.back();
    todo.pop_back();
    if (!seen.insert(object).second) continue;
    if (auto* page = qobject_cast<BaseConfigurableAnalysisPage*>(object)) page->save_pending();
    for (QObject* child : object->children()) todo.push_back(child);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
      for (QQuickItem* child : item->childItems()) todo.push_back(child);
    }
  }
}

DashboardView* MainScreens::dashboard() const { return dashboard_.data(); }

StatusViewModel* MainScreens::status_view_model() const {
  return status_view_ ? status_view_->property("model").value<StatusViewModel*>() : nullptr;
}

void MainScreens::show_vantri_account() {
  StatusViewModel* model = status_view_model();
  if (!model) return;
  auto& session = app_.vantri_session();
  const auto& account = session.vantri_account();
  if (session.logged_in() && account) {
    model->set_vantri(StatusViewModel::Account{account->username, account->email});
  } else {
    model->set_vantri(std::nullopt);
  }
}

}  // namespace velquist
