#pragma once
// The "Scripting" tab ("Logs" on loggers without script storage): the logger's Lua script, restarting
// it, the logger's log polled into a capped window, and the log level. GUI thread only, but for the
// "logfile" listener, which runs on the link's receive thread and only hands the message over.
#include "util/frame_clock.h"
#include "util/gui_thread.h"
#include "util/listeners.h"
#include "util/utils.h"
#include "settings/platform_folders.h"
#include "views/configuration/base_config_view.h"
#include "widgets/presets/presets_button.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QQuickTextDocument>

#include <memory>

namespace velquist {

class ConfigViewUi;
namespace vantri {
struct VantriPreset;
}

// The log window's text: carriage returns and NUL characters removed, then the oldest characters dropped
// so that at most `cap` remain.
QString append_to_log_window(const QString& window, const QString& reply, int cap);

class LogLevelSpinner : public MappedSpinnerModel {
  Q_OBJECT
 public:
  explicit LogLevelSpinner(QObject* parent = nullptr);
};

// QML knows it as LuaScriptingModel: LuaScriptingView.qml draws it.
class LuaScriptingView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(LuaScriptingModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool has_script READ has_script CONSTANT)
  Q_PROPERTY(QString script READ script NOTIFY script_filled)
  Q_PROPERTY(QString log_text READ log_text NOTIFY log_changed)
  Q_PROPERTY(bool polling READ polling WRITE set_polling NOTIFY polling_changed)
  Q_PROPERTY(velquist::MappedSpinnerModel* log_level READ log_level CONSTANT)
  Q_PROPERTY(velquist::PresetsButton* presets READ presets CONSTANT)

 public:
  static constexpr double LOGFILE_POLL_INTERVAL = 1;  // s
  static constexpr int LOGWINDOW_MAX_LENGTH_MOBILE = 1000;
  static constexpr int LOGWINDOW_MAX_LENGTH_DESKTOP = 10000;
  static constexpr const char* NO_SCRIPT_IN_PRESET = "the preset holds no script";

  // On a Raspberry Pi the physical and the on-screen keyboard both type into the editor.
  LuaScriptingView(const Capabilities& capabilities, ConfigViewKeywords keywords, ConfigViewUi* ui,
                   HostPlatform platform = current_platform(), bool raspberry_pi = is_raspberry_pi(),
                   QObject* parent = nullptr);
  ~LuaScriptingView() override;

  QString title() const { return has_script_ ? QStringLiteral("Scripting") : QStringLiteral("Logs"); }
  bool has_script() const { return has_script_; }
  QString script() const { return script_; }
  QString log_text() const { return log_text_; }
  int log_cap() const { return log_cap_; }
  bool polling() const { return poll_event_ != nullptr; }
  MappedSpinnerModel* log_level() const { return log_level_; }
  // The PRESETS button ("Script" presets).
  PresetsButton* presets() const { return presets_; }

  void on_config_updated(LgxConfig& config) override;
  QString view_qml() const override { return QStringLiteral("views/configuration/lgx/LuaScriptingView.qml"); }

  // Every change of the editor's text; text set by a filling is no edit.
  Q_INVOKABLE void on_script_edited(const QString& text);
  void set_polling(bool on);
  Q_INVOKABLE void pick_log_level(const QString& text) { log_level_->set_text(text); }
  Q_INVOKABLE void clear_log();
  Q_INVOKABLE void copy_log();
  Q_INVOKABLE void run_script();
  // Preset data of mapping type "Script": {"scriptCfg": {"data": text}}. Asks before replacing a script.
  // Data without a script shows the error and hands it to the GUI thread's exception handler.
  void import_preset_data(const Json& preset_data);
  // A system preset of the catalogue by id; a shared preset of the cloud service.
  Q_INVOKABLE void import_system_preset(long long id);
  void import_shared_preset(const vantri::VantriPreset& preset);
  // What the presets button saves.
  Json save_preset_data() const;
  // A "logfile" message, on the GUI thread.
  void on_logfile(const Json& message);

 signals:
  // The editor is to show script() (a filling or an import).
  void script_filled();
  void log_changed();
  void polling_changed();

 private:
  void on_vantri_changed() override { presets_->set_vantri(vantri()); }
  void set_script_from_preset(const QString& text);

  ConfigViewUi* ui_;
  bool has_script_;
  int log_cap_;
  LuaScript* script_cfg = nullptr;
  QString script_;
  bool filling_ = false;
  QString log_text_;
  MappedSpinnerModel* log_level_;
  PresetsButton* presets_;
  ClockEventPtr poll_event_;
  ListenerHandle logfile_listener_{};
  bool listening_ = false;
  // Messages and replies posted to the GUI thread check it: one for a discarded tab goes nowhere.
  Lifeline lifeline_;
};

// Colours Lua in a text document: keywords, strings (long brackets too), comments, numbers.
class LuaHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE set_document NOTIFY document_changed)

 public:
  // The states a line can end in: inside a long string or a long comment of some level.
  enum BlockState { Normal = -1, InLongString = 0x100, InLongComment = 0x200 };

  explicit LuaHighlighter(QObject* parent = nullptr);
  QQuickTextDocument* document() const { return quick_document_; }
  void set_document(QQuickTextDocument* document);

  enum Kind { Keyword, String, Comment, Number, Plain };
  // The kind of every character of one line, given the state the previous line ended in; returns the
  // state this line ends in.
  static int classify(const QString& line, int previous_state, std::vector<Kind>& kinds);

 signals:
  void document_changed();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QQuickTextDocument* quick_document_ = nullptr;
  QTextCharFormat formats_[4];
};

}  // namespace velquist
