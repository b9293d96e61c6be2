/*
 * Moves script text between the editor, the configuration and presets, shows the logger's replies
 * in a bounded window, and classifies Lua text for colouring. on_config_updated has to run before
 * an edit can be stored, because it sets the script_cfg pointer that edits and imports write
 * through. Log text travels from the poll's request to the link's listener, is posted to the GUI
 * thread and ends in on_logfile. The callbacks handed to the link are guarded by lifeline_, which
 * the destructor cuts first. The highlighter shares no state with the tab and carries open long
 * strings and comments from line to line in the block state.
 */
#include "views/configuration/lgx/lua_scripting_view.h"

#include "api/lgxapi.h"
#include "presets/preset_manager.h"
#include "uix/util/window_util.h"
#include "util/log.h"
#include "vantri_api/types/vantri_records.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <QTextDocument>

#include <algorithm>
#include <set>

namespace velquist {

QString append_to_log_window(const QString& window, const QString& reply, int cap) {
  QString text = reply;
  // Only the reply is cleaned; on_logfile passes in a window that earlier calls built, so it is
  // clean already.
  text.remove(QChar('\r')).remove(QChar('\0'));
  QString out = window + text;
  // With a cap of 10000, a window of 9998 characters and a reply of 5 make 10003, and the oldest 3
  // are dropped.
  if (out.size() > cap) out = out.right(cap);
  return out;
}

LogLevelSpinner::LogLevelSpinner(QObject* parent) : MappedSpinnerModel(parent) {
  // The number beside each name is what setLogfileLevel receives when that name is picked.
  setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant(3), "Error"}, {QVariant(6), "Info"}, {QVariant(7), "Debug"}, {QVariant(8), "Trace"}},
              QString("Info"));
  // Runs before the tab connects to the spinner's value signal, so building the tab sends no level
  // to the logger.
  set_text("Info");
}

// ------------------------------------------------------------------------------------------ the tab

LuaScriptingView::LuaScriptingView(const Capabilities& capabilities, ConfigViewKeywords keywords, ConfigViewUi* ui,
                                   HostPlatform platform, bool raspberry_pi, QObject* parent)
    : BaseConfigView(std::move(keywords), parent),
      ui_(ui),
      has_script_(capabilities.has_script()),
      log_cap_(platform == HostPlatform::Android || platform == HostPlatform::IOS ? LOGWINDOW_MAX_LENGTH_MOBILE
                                                                                   : LOGWINDOW_MAX_LENGTH_DESKTOP),
      log_level_(new LogLevelSpinner(this)),
      presets_(new PresetsButton("Script", "script", preset_manager(), this)) {
  // Hands over the initial value; on_vantri_changed passes on later ones.
  presets_->set_vantri(vantri());
  bind_presets_button(presets_, this,
                      {[this](long long id) { import_system_preset(id); },
                       [this](const Json& data) { import_preset_data(data); }, [this] { return save_preset_data(); },
                       [this] { emit on_login_request(); }});
  if (LgxApi* api = vq_api()) {
    // Runs on the link's receive thread: it only hands the message to the GUI thread, where a tab
    // discarded in the meantime is no longer there to take it.
    auto deliver = lifeline_.guard([this](const Json& message) { on_logfile(message); });
    logfile_listener_ = api->addListener("logfile", [deliver](const Json& message, MessageSource*) {
      post_to_gui([deliver, message] { deliver(message); });
    });
    // Tells the destructor that logfile_listener_ holds a registration to remove; without a link
    // there is none.
    listening_ = true;
  }
  connect(log_level_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    LgxApi* api = vq_api();
    if (!api || !v.isValid()) return;
    api->setLogfileLevel(v.toInt(), [](const Json&) {}, lifeline_.guard([this](const std::string& error) {
                           if (ui_) ui_->toast(QString::fromStdString("Error Setting Logfile Level:\n\n" + error));
                         }));
  });
  if (raspberry_pi) set_keyboard_mode(KeyboardMode::SystemAndMulti);
}

// The lifeline is cut before anything else, so a message or reply still under way finds no tab to
// act on. The exception from removeListener is caught because one that leaves a destructor ends
// the program.
LuaScriptingView::~LuaScriptingView() {
  lifeline_.cut();
  if (poll_event_) poll_event_->cancel();
  // Tabs are rebuilt for every logger and opened file: the link must not call into a discarded tab.
  if (listening_) {
    if (LgxApi* api = vq_api()) {
      try {
        api->removeListener("logfile", logfile_listener_);
      } catch (const std::exception& e) {
        vlog::warning("LuaScriptingView: could not remove the log listener: {}", e.what());
      }
    }
  }
}

// While the editor is being filled, filling_ is set and script_cfg is null, so the text change the
// editor reports back is not stored as an edit. Afterwards script_cfg points into config, which
// must outlive its use here. Without script storage the pointer stays null and edits are ignored.
void LuaScriptingView::on_config_updated(LgxConfig& config) {
  if (!has_script_) return;
  script_cfg = nullptr;
  filling_ = true;
  script_ = QString::fromStdString(config.scriptConfig.script);
  emit script_filled();
  filling_ = false;
  script_cfg = &config.scriptConfig;
}

namespace {

// The editor keeps line feeds only: a script that differs from it by its line ends alone is what the
// editor shows, not an edit.
QString editor_form(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n'); }

}  // namespace

// A stored "a\r\nb" comes back from the editor as "a\nb"; comparing with the editor form too keeps
// merely opening such a script from marking the configuration as changed.
void LuaScriptingView::on_script_edited(const QString& text) {
  if (filling_ || !script_cfg || text == script_ || text == editor_form(script_)) return;
  script_ = text;
  script_cfg->script = text.toStdString();
  script_cfg->stale = true;
  emit on_modified();
}

// poll_event_ is itself the on/off state that polling() reads, so the early return also prevents a
// second timer, and switching off must reset the pointer as well as cancel the event.
void LuaScriptingView::set_polling(bool on) {
  if (on == polling()) return;
  if (on) {
    QPointer<LuaScriptingView> self(this);
    poll_event_ = frame_clock().schedule_interval(
        [self](double) {
          // The link is looked up on each tick, so polling can stay on while there is none.
          if (self && self->vq_api()) self->vq_api()->getLogfile();
        },
        LOGFILE_POLL_INTERVAL);
  } else {
    poll_event_->cancel();
    poll_event_.reset();
  }
  emit polling_changed();
}

void LuaScriptingView::on_logfile(const Json& message) {
  auto it = message.find("logfile");
  if (it == message.end() || !it->is_string()) return;
  log_text_ = append_to_log_window(log_text_, QString::fromStdString(it->get<std::string>()), log_cap_);
  emit log_changed();
}

void LuaScriptingView::clear_log() {
  log_text_.clear();
  emit log_changed();
}

void LuaScriptingView::copy_log() {
  try {
    paste_clipboard(log_text_);
    if (ui_) ui_->toast("Log copied to clipboard");
  } catch (const std::exception& e) {
    vlog::error("ApplicationLogView: Error copying Velquist log to clipboard: {}", e.what());
    if (ui_) ui_->toast(QString("Unable to copy to clipboard\n") + e.what());
    handle_gui_exception("ApplicationLogView: copy to clipboard");
  }
}

// The call carries no script text, so an edit that is still only in the configuration is not part
// of it.
void LuaScriptingView::run_script() {
  LgxApi* api = vq_api();
  if (!api) return;
  api->runScript(lifeline_.guard([this](const Json&) {
                   if (ui_) ui_->toast("Script restarted");
                 }),
                 lifeline_.guard([this](const std::string& error) {
                   if (ui_) ui_->toast(QString::fromStdString("Error Running Script:\n\n" + error));
                 }));
}

void LuaScriptingView::set_script_from_preset(const QString& text) {
  // An import counts as the user's edit.
  if (text != script_) {
    // Set before the signal: the editor's echo then equals script_ or its editor form, and
    // on_script_edited drops it.
    script_ = text;
    emit script_filled();
  }
  if (!script_cfg) return;
  script_cfg->script = text.toStdString();
  script_cfg->stale = true;
  emit on_modified();
}

void LuaScriptingView::import_preset_data(const Json& preset_data) {
  // A preset without a script is the preset's fault, not the program's: shown, never reported as a crash.
  const Json* script = nullptr;
  if (preset_data.is_object()) {
    if (const auto cfg = preset_data.find("scriptCfg"); cfg != preset_data.end() && cfg->is_object()) {
      // Points into preset_data; the text is copied out before the popup is opened.
      if (const auto data = cfg->find("data"); data != cfg->end() && data->is_string()) script = &*data;
    }
  }
  if (!script) {
    vlog::warning("LuaScriptingView: {}", NO_SCRIPT_IN_PRESET);
    if (ui_) ui_->ok_popup("Error", QString("There was an error loading the preset:\n\n") + NO_SCRIPT_IN_PRESET);
    return;
  }
  const QString text = QString::fromStdString(script->get<std::string>());
  // With nothing to overwrite, or no way to ask, the script is taken at once.
  if (script_.isEmpty() || !ui_) {
    set_script_from_preset(text);
    return;
  }
  // The answer may come after this call has returned, so the lambda owns a copy of the text and
  // checks that the tab still exists.
  QPointer<LuaScriptingView> self(this);
  ui_->confirm_popup("Confirm", "Overwrite existing script?", [self, text](bool ok) {
    if (ok && self) self->set_script_from_preset(text);
  });
}

void LuaScriptingView::import_system_preset(long long id) {
  PresetManager* presets = preset_manager();
  if (!presets) return;
  const auto preset = presets->get_preset_by_id(id);
  // An unknown id becomes a null Json, which takes the same error path as a preset without a
  // script.
  import_preset_data(preset ? preset->mapping : Json());
}

void LuaScriptingView::import_shared_preset(const vantri::VantriPreset& preset) { import_preset_data(preset.preset_data); }

// Has the shape import_preset_data reads, so a saved preset can be imported again.
Json LuaScriptingView::save_preset_data() const {
  return Json{{"scriptCfg", Json{{"data", script_.toStdString()}}}};
}

// ------------------------------------------------------------------------------------------ highlighter

namespace {

bool ident_start(QChar c) { return c.isLetter() || c == '_'; }
bool ident_char(QChar c) { return c.isLetterOrNumber() || c == '_'; }

// The level of a long bracket "[==[" at i (its "=" count), or -1.
int long_bracket_level(const QString& s, int i) {
  if (i >= s.size() || s[i] != '[') return -1;
  int j = i + 1;
  while (j < s.size() && s[j] == '=') ++j;
  // For "[==[" at 0, j stops at 3 and the level is 3 - 0 - 1 = 2; "[[" gives 0 and "[=x" gives -1.
  return j < s.size() && s[j] == '[' ? j - i - 1 : -1;
}

// The index just past the closing bracket of that level from i, or -1.
int long_bracket_end(const QString& s, int i, int level) {
  // Level 2 looks for "]==]"; a match at 5 returns 9. Closings of another level are passed over.
  const QString close = "]" + QString(level, '=') + "]";
  const int at = s.indexOf(close, i);
  return at < 0 ? -1 : at + static_cast<int>(close.size());
}

const std::set<QString>& lua_keywords() {
  static const std::set<QString> words{"and",  "break", "do",     "else", "elseif", "end",   "false", "for",
                                       "function", "goto", "if", "in",   "local",  "nil",   "not",   "or",
                                       "repeat", "return", "then", "true", "until", "while"};
  return words;
}

}  // namespace

// One scan from left to right in which each branch consumes a whole token, so "--" inside a string
// starts no comment. The returned state joins the kind's bit with the bracket level in the low
// byte: an open long comment of level 2 is 0x202.
int LuaHighlighter::classify(const QString& s, int previous_state, std::vector<Kind>& kinds) {
  const int n = static_cast<int>(s.size());
  kinds.assign(static_cast<std::size_t>(n), Plain);
  auto mark = [&](int from, int to, Kind k) {
    for (int i = std::max(0, from); i < std::min(n, to); ++i) kinds[static_cast<std::size_t>(i)] = k;
  };
  int i = 0;
  // Normal is -1, which has every bit set, so it must be ruled out before the bits are tested.
  if (previous_state != Normal && previous_state >= 0) {
    const bool comment = previous_state & InLongComment;
    const int level = previous_state & 0xff;
    const int end = long_bracket_end(s, 0, level);
    const Kind k = comment ? Comment : String;
    if (end < 0) {
      mark(0, n, k);
      return previous_state;
    }
    mark(0, end, k);
    i = end;
  }
  while (i < n) {
    const QChar c = s[i];
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      const int level = long_bracket_level(s, i + 2);
      if (level >= 0) {
        // Skips the dashes and the opening bracket: for "--[==[" at 0 the search starts at 6.
        const int end = long_bracket_end(s, i + 2 + level + 2, level);
        if (end < 0) {
          mark(i, n, Comment);
          return InLongComment | level;
        }
        mark(i, end, Comment);
        i = end;
        continue;
      }
      mark(i, n, Comment);
      return Normal;
    }
    // A single bracket, as in t[1], has level -1 and stays plain.
    if (c == '[') {
      const int level = long_bracket_level(s, i);
      if (level >= 0) {
        const int end = long_bracket_end(s, i + level + 2, level);
        if (end < 0) {
          mark(i, n, String);
          return InLongString | level;
        }
        mark(i, end, String);
        i = end;
        continue;
      }
    }
    if (c == '"' || c == '\'') {
      // A backslash skips the character after it, so an escaped quote does not end the string.
      // That can carry j past the line's end, hence the min below.
      int j = i + 1;
      while (j < n && s[j] != c) j += s[j] == '\\' ? 2 : 1;
      const int end = std::min(n, j + 1);
      mark(i, end, String);
      i = end;
      continue;
    }
    if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit())) {
      int j = i;
      if (c == '0' && j + 1 < n && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
        j += 2;
        while (j < n && (s[j].isDigit() || QString("abcdefABCDEF.pP").contains(s[j]))) ++j;
      } else {
        while (j < n && (s[j].isDigit() || s[j] == '.')) ++j;
        // In "3.5e-2" the exponent, its sign and its digits join the same number, six characters
        // in all.
        if (j < n && (s[j] == 'e' || s[j] == 'E')) {
          ++j;
          if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
          while (j < n && s[j].isDigit()) ++j;
        }
      }
      mark(i, j, Number);
      i = j;
      continue;
    }
    // Names are read whole: "ending" does not colour its "end", and the digit in "x1" is not a
    // number.
    if (ident_start(c)) {
      int j = i;
      while (j < n && ident_char(s[j])) ++j;
      if (lua_keywords().count(s.mid(i, j - i))) mark(i, j, Keyword);
      i = j;
      continue;
    }
    ++i;
  }
  return Normal;
}

// formats_ has no entry for Plain, the last kind, so highlightBlock must skip it before indexing.
LuaHighlighter::LuaHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {
  formats_[Keyword].setForeground(QColor(0x4F, 0xC3, 0xF7));
  formats_[Keyword].setFontWeight(QFont::Bold);
  formats_[String].setForeground(QColor(0xA5, 0xD6, 0xA7));
  formats_[Comment].setForeground(QColor(0x90, 0xA4, 0xAE));
  formats_[Comment].setFontItalic(true);
  formats_[Number].setForeground(QColor(0xFF, 0xB7, 0x4D));
}

void LuaHighlighter::set_document(QQuickTextDocument* document) {
  if (document == quick_document_) return;
  quick_document_ = document;
  setDocument(document ? document->textDocument() : nullptr);
  emit document_changed();
}

void LuaHighlighter::highlightBlock(const QString& text) {
  std::vector<Kind> kinds;
  // Qt reports -1, which is Normal, before the first line. When a line's state changes, Qt goes on
  // to the next line, so opening a long comment recolours what follows.
  setCurrentBlockState(classify(text, previousBlockState(), kinds));
  int i = 0;
  const int n = static_cast<int>(kinds.size());
  while (i < n) {
    int j = i;
    while (j < n && kinds[static_cast<std::size_t>(j)] == kinds[static_cast<std::size_t>(i)]) ++j;
    if (kinds[static_cast<std::size_t>(i)] != Plain) setFormat(i, j - i, formats_[kinds[static_cast<std::size_t>(i)]]);
    i = j;
  }
}

}  // namespace velquist
