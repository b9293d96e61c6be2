#pragma once
// First-use help bubbles: a view asks for the help of a key every time it opens; a bubble with the
// key's title and text is shown centred on the view until the user presses "GOT IT" once. One bubble is
// shown at a time: a request that falls due while another is shown waits its turn (a key already shown
// or waiting is not asked twice), and is judged again when it comes (acknowledged, its view gone).
// QML: HelpInfo.help_popup("lap_setup", dashboard, "right_mid", 2.0).
#include "help_seen_store.h"
#include "util/json.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velquist {

class HelpInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static constexpr double HELP_POPUP_TIMEOUT = 30.01;
  static constexpr double HELP_POPUP_WIDTH_DP = 500;
  static constexpr double HELP_POPUP_HEIGHT_DP = 200;

  explicit HelpInfo(QObject* parent = nullptr) : QObject(parent) {}

  // The help text file (help/help_text.json in the application's resource folder unless set). Setting
  // it forgets texts read before.
  static void set_help_file(const std::string& path);
  static std::string help_file();
  // Where acknowledgements live; the in-memory store until the application sets the preferences one.
  static void set_seen_store(std::shared_ptr<HelpSeenStore> store);
  static HelpSeenStore& seen_store();

  // {"title", "text"} of a key, or none (logged). Reads the file at the first call of the process;
  // a file that cannot be read throws and is tried again at the next call.
  static std::optional<Json> get_helptext(const std::string& key);

  // How a bubble is placed: centred on its widget, beside it with the arrow pointing at it, or filling it
  // (the widget is a place kept free for the bubble, which then covers and moves nothing on screen).
  enum class Placement { Centred, Pointing, Filling };
  // The widget a bubble is for, looked up when the bubble is due (a view may ask before it is drawn).
  using Target = std::function<QQuickItem*()>;

  // After `delay` seconds (frame clock), shows the help of `key` centred on `widget` unless the user
  // acknowledged it already or the widget is hidden by then; a widget in a dialog gets it inside that
  // dialog. The bubble goes when the widget is hidden (its tab or screen left). Returns at once; failures
  // are logged and never reach the caller.
  Q_INVOKABLE void help_popup(const QString& key, QQuickItem* widget, const QString& arrow_pos = QStringLiteral("bottom_mid"),
                              double delay = 0);
  // The same for a widget found when the bubble is due: none found then, or not shown, shows nothing
  // and the help stays due.
  void help_popup(const QString& key, Target target, const QString& arrow_pos, double delay,
                  Placement placement = Placement::Centred);
  // What the help of `key` is about has passed (the changes it asks to write are written): its bubble,
  // shown or waiting, goes, and a request not yet due shows nothing. The help stays due for the next time.
  Q_INVOKABLE void withdraw(const QString& key);
  // The "GOT IT" action of a bubble: never show this key again.
  Q_INVOKABLE void acknowledge(const QString& key);
  Q_INVOKABLE bool seen(const QString& key) const;

 private:
  void show(const QString& key, QPointer<QQuickItem> widget, const QString& arrow_pos, Placement placement);
  // Shows the requests that waited while a bubble was shown, until one of them shows its bubble.
  static void show_next();
};

}  // namespace velquist
