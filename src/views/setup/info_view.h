#pragma once
// The base of every setup step screen: its NEXT button's state, its picture and text, the timed message
// box and the configuration write with its progress box and error message. The wizard hands every step
// the same context before the screen is shown. The screens are drawn by QML (`qml()`), the logic lives
// here so it runs in tests without a window. GUI thread only.
#include "config/lgxconfig.h"
#include "config/version_config.h"
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "views/setup/setup_config.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

class PresetManager;
class TrackManager;
class UserPrefs;

// What the steps use of the logger link. LgxSetupLink (setup_view.h) forwards to LgxApi.
class SetupLink {
 public:
  virtual ~SetupLink() = default;
  virtual bool connected() const = 0;
  virtual std::optional<VersionConfig> connected_version() const = 0;
  // The logger connected and its connection (LgxApi::connected_logger); none while none is.
  virtual std::optional<LoggerIdentity> connected_logger() const = 0;
  virtual bool is_wireless_connection() const = 0;
  // Writes the stale sections and commits them to flash, leaving the configuration as written (what was sent
  // no longer stale); answers on the GUI thread (or not at all when the link is lost mid-way).
  virtual void write_config(LgxConfig& config, std::function<void()> win,
                            std::function<void(const std::string&)> fail) = 0;
};

// Dialogs and platform services the steps use; QmlSetupUi shows them, tests record them.
class SetupUi {
 public:
  virtual ~SetupUi() = default;
  virtual void ok_popup(const QString& title, const QString& text) = 0;
  // `answer(true)` for OK, false for the cancel button; the dialog closes after either.
  virtual void confirm_popup(const QString& title, const QString& text, const QString& cancel_text,
                             std::function<void(bool)> answer) = 0;
  virtual void toast(const QString& text) = 0;
  virtual void open_url(const QString& url) = 0;
};

// The modal message box of the steps: open while `open`, showing `text`. A touch outside closes it, unless
// it `holds`: while a configuration write runs, the box stays until the write ends, and the wizard's
// controls wait (a write left behind by EXIT or a step moved on would run on under whatever comes next).
class SetupBox : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool open READ open NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool holds READ holds NOTIFY changed)

 public:
  bool open() const { return open_; }
  QString text() const { return text_; }
  bool holds() const { return open_ && holds_; }
  void show(const QString& text, bool holds = false);
  void set_text(const QString& text);
  // The work the box waited for has ended: a touch outside closes it again.
  void release();
  void close();
  Q_INVOKABLE void touched_outside();

 signals:
  void changed();

 private:
  bool open_ = false;
  bool holds_ = false;
  QString text_;
};

struct SetupContext {
  PresetManager* preset_manager = nullptr;
  TrackManager* track_manager = nullptr;
  std::string base_dir;
  SetupLink* vq_api = nullptr;
  UserPrefs* settings = nullptr;
  LgxConfig* vq_config = nullptr;
  SetupConfig* setup_config = nullptr;
  SetupUi* ui = nullptr;
  SetupBox* box = nullptr;
  FrameClock* clock = nullptr;  // empty: the application's frame clock
  // The cloud service's web address, as the application registered it; empty: none is set.
  QString vantri_url;
};

class InfoView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString key READ key CONSTANT)
  Q_PROPERTY(QString qml READ qml CONSTANT)
  Q_PROPERTY(QString next_text READ next_text NOTIFY next_changed)
  Q_PROPERTY(QString next_icon READ next_icon NOTIFY next_changed)
  Q_PROPERTY(bool next_enabled READ next_enabled NOTIFY next_changed)
  Q_PROPERTY(bool next_pulsing READ next_pulsing NOTIFY next_changed)
  Q_PROPERTY(bool is_last READ is_last NOTIFY next_changed)
  Q_PROPERTY(QString background_source READ background_source NOTIFY look_changed)
  Q_PROPERTY(QString info_text READ info_text NOTIFY look_changed)

 public:
  static constexpr double INFO_POPUP_SECONDS = 2.0;
  static constexpr double WRITE_SUCCESS_SECONDS = 1.5;
  static constexpr double CLOSE_DELAY = 0.25;
  // A write that neither succeeds nor fails within this time, or whose link goes, ends as failed.
  static constexpr double WRITE_TIMEOUT = 60.0;
  static constexpr double WRITE_LINK_CHECK = 0.5;
  static inline const QString NEXT_GLYPH = QString(QChar(0xF0A9));
  static inline const QString CHECK_GLYPH = QString(QChar(0xF00C));
  static inline const QString OOPS_TITLE = QStringLiteral("Oops!");
  static inline const QString OOPS_TEXT = QStringLiteral(
      "We had a problem updating the device. Check the device connection and try again.\n\nError:\n\n");

  InfoView(std::string key, QObject* parent = nullptr);
  ~InfoView() override;

  const std::string& step_key() const { return key_; }
  QString key() const { return QString::fromStdString(key_); }
  virtual QString qml() const { return QStringLiteral("InfoView.qml"); }
  QString next_text() const { return is_last_ ? QStringLiteral("DONE") : QStringLiteral("NEXT"); }
  QString next_icon() const { return is_last_ ? CHECK_GLYPH : NEXT_GLYPH; }
  bool next_enabled() const { return next_enabled_; }
  bool next_pulsing() const { return next_pulsing_; }
  bool is_last() const { return is_last_; }
  void set_is_last(bool last);
  QString background_source() const;
  QString info_text() const { return info_text_; }

  // Hands the context over in the wizard's order: preset catalogue, base folder, link, settings,
  // configuration, track catalogue, then the step file last.
  void assign(const SetupContext& context);

  // The NEXT button; steps that must work first override it and call the base when done.
  Q_INVOKABLE virtual void select_next();
  Q_INVOKABLE virtual void on_info_ref(const QString& ref) { (void)ref; }
  virtual void on_enter() { set_next(next_enabled_, false); }
  virtual void on_leave() { set_next(next_enabled_, false); }

  SetupStep* get_setup_step(const std::string& key);
  void info_popup(const QString& message, std::function<void()> done);
  // Writes the configuration's stale sections to the logger connected, unless the configuration is another
  // logger's (other_logger_text): that ends as a failed write, and nothing is sent.
  void write_lgx_config(const QString& message, std::function<void()> done);
  // Why nothing of the configuration is written to the logger connected: it is another logger's (or one it
  // cannot be told apart from), read or written there, and may hold changes meant for that one. Empty when the
  // configuration is the connected logger's, or no logger's yet.
  QString other_logger_text() const;

 signals:
  void on_next();
  void next_changed();
  void look_changed();

 protected:
  virtual void on_base_dir() {}
  virtual void on_vq_api() {}
  virtual void on_vq_config() {}
  virtual void on_setup_config() {}

  void set_next(bool enabled, bool pulsing);
  void set_look(const std::string& background, const QString& text);
  FrameClock& clock() const;
  const SetupContext& ctx() const { return ctx_; }
  Lifeline& life() { return life_; }
  // An edit of the configuration made here: a read of the logger under way ends without taking it over.
  void note_config_change() const;

 private:
  void end_write(std::optional<std::string> error, int attempt);

  std::string key_;
  SetupContext ctx_;
  bool next_enabled_ = true;
  bool next_pulsing_ = false;
  bool is_last_ = false;
  std::string background_;
  QString info_text_;
  int write_attempt_ = 0;
  ClockEventPtr write_timer_;
  Lifeline life_;
};

}  // namespace velquist
