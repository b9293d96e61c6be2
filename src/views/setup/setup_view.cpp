/*
 * Runs the setup wizard: loads the step file, shows the first step not complete, marks it complete
 * when it emits on_next and looks again until no step is open. The list of steps is both plan and
 * progress, so steps dropped for the connected logger do not upset the position. Steps reach the
 * logger, popups and step file through one SetupContext that points into the wizard's own members,
 * so init must come before on_enter. Also here are the factory from step key to screen and the
 * adapters that pass the steps' requests to the logger API and the dialogs.
 */
#include "views/setup/setup_view.h"

#include "api/lgxapi.h"
#include "settings/user_prefs.h"
#include "util/log.h"
#include "uix/dialog/alert_view.h"
#include "views/setup/setup_steps.h"

#include <QDesktopServices>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

#include <filesystem>

namespace velquist {

// ------------------------------------------------------------------------------------------ factory

namespace {

// A step of picture and text only needs a row in the table below and its key in setup_step_keys();
// without the key, loading leaves it out of the file's steps.
struct InfoStep {
  const char* key;
  const char* background;
  const char* text;
};

const InfoStep kInfoSteps[] = {
    {"intro", "resource/setup/background_intro.jpg",
     "This guide will help you set up your system and provide a short tour of the features.<br><br>"
     "Let's get started!"},
    {"tour", "resource/setup/background_tour.jpg", "Almost done! Let's do a brief tour of your new system."},
    {"configsetup", "resource/setup/background_configsetup.jpg",
     "Under Setup you can select OBDII and CAN channels, configure sensors, and easily customize every aspect of "
     "your system."},
    {"dashboard", "resource/setup/background_dashboard.jpg",
     "When you're ready to race, go to the Dashboard to view predictive lap times and customize your dashboard "
     "layout.<br><br>You can even share custom dashboards with other racers!"},
    {"analysis", "resource/setup/background_analysis.jpg",
     "After your race, go to Analysis and your just-completed session will be waiting for you, ready to compare "
     "laps and runs."},
    {"finish", "resource/setup/background_finish.jpg", "You're ready to go. Now hit the race track!"},
};

}  // namespace

// The keys SetupConfig::load accepts. They have to match what setup_factory can build: a key
// listed here without a screen is marked complete unseen by show_next_step.
const std::set<std::string>& setup_step_keys() {
  static const std::set<std::string> keys = {"intro",     "device",    "connection", "preset",
                                             "tracks",    "tour",      "configsetup", "dashboard",
                                             "analysis",  "finish",    "vantri",     "cellservice"};
  return keys;
}

// The table is searched first, then the steps with a screen of their own. The view has no parent,
// so it belongs to the caller; an unknown key gives null.
std::unique_ptr<InfoView> setup_factory(const std::string& key, bool android, bool ios) {
  for (const auto& s : kInfoSteps) {
    if (key == s.key) return std::make_unique<InfoStepView>(s.key, s.background, QString::fromUtf8(s.text));
  }
  if (key == "device") return std::make_unique<SelectDeviceView>();
  if (key == "connection") return std::make_unique<SelectConnectionView>(android);
  if (key == "preset") return std::make_unique<SelectPresetView>();
  if (key == "tracks") return std::make_unique<SelectTracksView>();
  if (key == "vantri") return std::make_unique<VantriSetupView>(ios);
  if (key == "cellservice") return std::make_unique<CellServiceView>();
  return nullptr;
}

// ------------------------------------------------------------------------------------------ link and dialogs

bool LgxSetupLink::connected() const { return api_.connected(); }
std::optional<VersionConfig> LgxSetupLink::connected_version() const { return api_.connected_version(); }
std::optional<LoggerIdentity> LgxSetupLink::connected_logger() const { return api_.connected_logger(); }
bool LgxSetupLink::is_wireless_connection() const { return api_.is_wireless_connection(); }
// The reply's content is dropped, as steps only need to know that the write succeeded or why it
// failed. Either callback may be empty.
void LgxSetupLink::write_config(LgxConfig& config, std::function<void()> win,
                                std::function<void(const std::string&)> fail) {
  api_.writeLgxCfg(config, [win = std::move(win)](const Json&) { if (win) win(); },
                   [fail = std::move(fail)](const std::string& e) { if (fail) fail(e); });
}

QmlSetupUi::QmlSetupUi(QQuickItem* screen, std::function<void(const QString&)> toast)
    : screen_(screen), toast_(std::move(toast)) {}

// Logged before the engine is looked up, so the message is on record even when there is no screen
// to show it on.
void QmlSetupUi::ok_popup(const QString& title, const QString& text) {
  vlog::info("SetupView: popup {}: {}", title.toStdString(), vlog::outside_text(text.toStdString()));
  if (QQmlEngine* engine = screen_ ? qmlEngine(screen_) : nullptr) Dialogs(*engine).ok_popup(title, text);
}

void QmlSetupUi::confirm_popup(const QString& title, const QString& text, const QString& cancel_text,
                               std::function<void(bool)> answer) {
  vlog::info("SetupView: popup {}: {}", title.toStdString(), vlog::outside_text(text.toStdString()));
  // Without an engine the question is not shown and the answer never called, so whatever waits for
  // the user's yes does not happen.
  if (QQmlEngine* engine = screen_ ? qmlEngine(screen_) : nullptr) {
    Dialogs(*engine).confirm_popup(title, text, std::move(answer), true, cancel_text);
  }
}

void QmlSetupUi::toast(const QString& text) {
  if (toast_) toast_(text);
}

void QmlSetupUi::open_url(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }

// ------------------------------------------------------------------------------------------ wizard

SetupView::SetupView(QObject* parent) : QObject(parent) {}

// The body runs before any member is destroyed, so the guarded callbacks still queued on the clock
// are cut off while the wizard is whole.
SetupView::~SetupView() { life_.cut(); }

FrameClock& SetupView::clock() const { return ctx_.clock ? *ctx_.clock : frame_clock(); }

// The order counts: the context is moved in first, then its ui and box are pointed at the wizard's
// own, and base_dir is read from it to find the step file.
void SetupView::init(SetupContext context, std::unique_ptr<SetupUi> ui, bool android, bool ios) {
  ctx_ = std::move(context);
  ui_ = std::move(ui);
  ctx_.ui = ui_.get();
  ctx_.box = &box_;
  android_ = android;
  ios_ = ios;
  const auto path = std::filesystem::path(ctx_.base_dir) / "resource" / "setup" / "setup.json";
  config_ = SetupConfig::load(path.string(), setup_step_keys());
  // Points into config_ itself, so config_ must be changed in place, as drop_unsupported does;
  // clearing it would leave the steps with a dangling pointer.
  if (config_) ctx_.setup_config = &*config_;
  emit strip_changed();
}

// A step counts as active from the time it is first shown, and show_next_step takes no earlier key
// out, so steps already passed are both complete and active.
QVariantList SetupView::strip() const {
  QVariantList list;
  if (!config_) return list;
  for (const auto& s : config_->steps) {
    list.append(QVariantMap{{"key", QString::fromStdString(s.key)},
                            {"title", QString::fromStdString(s.title)},
                            {"complete", s.complete},
                            {"active", active_.count(s.key) != 0}});
  }
  return list;
}

// Searched by key each time, since dropping a step moves those after it: with one dropped before
// it, the step at 3 is found at 2. Gives -1 when no step is shown or its entry is gone.
int SetupView::current_index() const {
  if (!config_ || !current_) return -1;
  for (std::size_t i = 0; i < config_->steps.size(); ++i) {
    if (config_->steps[i].key == current_->step_key()) return int(i);
  }
  return -1;
}

void SetupView::on_enter() {
  if (!config_) {
    // No usable step file: the start screen instead of a broken wizard.
    vlog::warning("SetupView: no steps to show");
    clock().next_frame(life_.guard([this](double) { emit on_setup_complete(); }));
    return;
  }
  // The strip is announced in one frame and the first step built in the next, so the two are not
  // done in the same frame.
  clock().next_frame(life_.guard([this](double) {
    emit strip_changed();
    clock().next_frame(life_.guard([this](double) { show_next_step(); }));
  }));
}

void SetupView::show_next_step() {
  if (!config_) return;
  // Repeated at each change of step because the logger may only be connected during the wizard.
  // Until its configuration is loaded there is nothing to judge the steps by.
  if (ctx_.vq_config && ctx_.vq_config->loaded) {
    for (const auto& key : config_->drop_unsupported(ctx_.vq_config->capabilities)) {
      vlog::info("SetupView: the logger cannot use step {}", key);
    }
  }
  // The old step is told to leave while it still exists, then disconnected, so a late on_next from
  // it cannot complete the step that follows.
  if (current_) {
    current_->on_leave();
    disconnect(current_.get(), nullptr, this, nullptr);
    current_.reset();
  }
  // Each pass either returns or completes one step, so the loop ends even if no key has a screen.
  for (;;) {
    const auto index = config_->next_open_step();
    if (!index) {
      // current_ is empty by now, so the listeners learn that there is no step to draw before the
      // wizard finishes.
      emit current_step_changed();
      emit strip_changed();
      finish(false);
      return;
    }
    SetupStep& step = config_->steps[*index];
    std::unique_ptr<InfoView> view = setup_factory(step.key, android_, ios_);
    if (!view) {
      // The file is checked on load; a key without a screen is passed over all the same.
      vlog::error("SetupView: no screen for step {}", step.key);
      step.complete = true;
      continue;
    }
    vlog::info("SetupView: showing step {}", step.key);
    active_.insert(step.key);
    current_.reset(view.release());
    // Connected before assign, so a step that asks to move on while it takes in its context is
    // heard.
    connect(current_.get(), &InfoView::on_next, this, [this] { step_done(); });
    // Counted after the unsupported steps are gone: with 9 steps left, index 8 is the last.
    current_->set_is_last(*index + 1 == config_->steps.size());
    // The step has its context before it is drawn.
    current_->assign(ctx_);
    emit current_step_changed();
    emit strip_changed();
    current_->on_enter();
    return;
  }
}

void SetupView::step_done() {
  if (!current_ || !config_) return;
  SetupStep* step = config_->get_setup_step(current_->step_key());
  // A step that asked twice (a second NEXT during its message) moves on once.
  if (!step || step->complete) return;
  step->complete = true;
  emit strip_changed();
  // Not from inside the step's own signal: the step is replaced.
  clock().next_frame(life_.guard([this](double) { show_next_step(); }));
}

// Either answer leaves the wizard, since it goes to finish as show_again: OK keeps the setup
// enabled for the next start, the other button turns it off.
void SetupView::exit_pressed() {
  // A step's write runs: EXIT waits for it, as the box over the wizard says.
  if (!ui_ || box_.holds()) return;
  ui_->confirm_popup(EXIT_TITLE, EXIT_TEXT, EXIT_CANCEL, life_.guard([this](bool ok) { finish(ok); }));
}

// The preference is stored before the delayed signal, so it is in place when listeners leave the
// wizard. Without settings the signal is still sent.
void SetupView::finish(bool show_again) {
  vlog::info("SetupView: setup finished; show again next time: {}", show_again);
  if (ctx_.settings) ctx_.settings->set_pref("setup", "setup_enabled", show_again);
  clock().schedule_once(life_.guard([this](double) { emit on_setup_complete(); }), SETUP_COMPLETE_DELAY_SEC);
}

// The verb is the text up to the first space and the argument all the rest: "device LGX_Summit"
// selects that model. "exit" works without a step, and any argument but "ok" turns the setup off
// for next time. "next" is ignored while NEXT is disabled, as a press would be, and "device" and
// "key" do nothing on other steps because the cast gives null.
void SetupView::run_test_command(const QString& line) {
  const QString verb = line.section(' ', 0, 0);
  const QString arg = line.section(' ', 1);
  if (verb == "exit") {
    finish(arg == "ok");
    return;
  }
  if (!current_) return;
  vlog::info("SetupView: test command on step {}: {}", current_->step_key(), line.toStdString());
  if (verb == "state") {
    vlog::info("SetupView: step {} next enabled: {}", current_->step_key(), current_->next_enabled() ? "True" : "False");
  } else if (verb == "next" && current_->next_enabled()) {
    current_->select_next();
  } else if (verb == "device") {
    if (auto* device = qobject_cast<SelectDeviceView*>(current_.get())) device->select_device(arg);
  } else if (verb == "key") {
    if (auto* vantri = qobject_cast<VantriSetupView*>(current_.get())) vantri->set_device_id(arg);
  }
}

}  // namespace velquist
