#pragma once
// The setup wizard: the step strip with its check marks, the current step screen, the EXIT question and
// what finishing stores. SetupView.qml draws it (property `model`). GUI thread only.
#include "views/setup/info_view.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <qqmlintegration.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

class QQuickItem;

namespace velquist {

class LgxApi;

// Every step key the wizard makes a screen for.
const std::set<std::string>& setup_step_keys();
// A new step screen for the key, or null for a key the wizard does not know.
std::unique_ptr<InfoView> setup_factory(const std::string& key, bool android, bool ios);

class LgxSetupLink : public SetupLink {
 public:
  explicit LgxSetupLink(LgxApi& api) : api_(api) {}
  bool connected() const override;
  std::optional<VersionConfig> connected_version() const override;
  std::optional<LoggerIdentity> connected_logger() const override;
  bool is_wireless_connection() const override;
  void write_config(LgxConfig& config, std::function<void()> win,
                    std::function<void(const std::string&)> fail) override;

 private:
  LgxApi& api_;
};

// Shows the dialogs over the screen's engine, toasts through the given function, URLs in the browser.
class QmlSetupUi : public SetupUi {
 public:
  QmlSetupUi(QQuickItem* screen, std::function<void(const QString&)> toast);
  void ok_popup(const QString& title, const QString& text) override;
  void confirm_popup(const QString& title, const QString& text, const QString& cancel_text,
                     std::function<void(bool)> answer) override;
  void toast(const QString& text) override;
  void open_url(const QString& url) override;

 private:
  QPointer<QQuickItem> screen_;
  std::function<void(const QString&)> toast_;
};

class SetupView : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SetupViewModel)
  Q_PROPERTY(QVariantList strip READ strip NOTIFY strip_changed)  // {key, title, complete, active}
  Q_PROPERTY(int current_index READ current_index NOTIFY strip_changed)
  Q_PROPERTY(QObject* current_step READ current_step NOTIFY current_step_changed)
  Q_PROPERTY(QObject* box READ box CONSTANT)

 public:
  static constexpr double SETUP_COMPLETE_DELAY_SEC = 1.0;
  static constexpr const char* EXIT_TITLE = "Skip";
  static constexpr const char* EXIT_TEXT = "Continue setup next time?";
  static constexpr const char* EXIT_CANCEL = "NO THANKS";

  explicit SetupView(QObject* parent = nullptr);
  ~SetupView() override;

  // Reads the step file at once (a missing or malformed file is logged; the wizard then only completes).
  void init(SetupContext context, std::unique_ptr<SetupUi> ui, bool android, bool ios);
  bool has_steps() const { return config_.has_value(); }
  const SetupConfig* setup_config() const { return config_ ? &*config_ : nullptr; }

  QVariantList strip() const;
  int current_index() const;
  QObject* current_step() const { return current_.get(); }
  InfoView* current_view() const { return current_.get(); }
  QObject* box() { return &box_; }

  // Each time the screen is entered: rebuild the strip on the next frame, show the next step on the one after.
  Q_INVOKABLE void on_enter();
  Q_INVOKABLE void exit_pressed();
  void show_next_step();
  // Stores whether to show the wizard at the next start and raises on_setup_complete 1.0 s later.
  void finish(bool show_again);
  // End-to-end test commands: "next", "device <model id>", "key <text>", "state", "exit ok", "exit no".
  void run_test_command(const QString& line);

 signals:
  void strip_changed();
  void current_step_changed();
  void on_setup_complete();
  void on_login_request();

 private:
  void step_done();
  FrameClock& clock() const;

  SetupContext ctx_;
  std::unique_ptr<SetupUi> ui_;
  std::optional<SetupConfig> config_;
  bool android_ = false;
  bool ios_ = false;
  std::set<std::string> active_;
  std::unique_ptr<InfoView, void (*)(InfoView*)> current_{nullptr, [](InfoView* v) { v->deleteLater(); }};
  SetupBox box_;
  Lifeline life_;
};

}  // namespace velquist
