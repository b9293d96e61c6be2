#pragma once
// What the configuration screen shows besides its tabs: popups, confirmations, toasts, the file-name
// dialog, the file chooser and help bubbles. The screen's logic talks to this interface, so it runs in
// tests without a window; QmlConfigViewUi shows them over the screen's item.
#include "help/help_info.h"
#include "util/file_chooser.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QQuickItem;

namespace velquist {

// A progress dialog without buttons, shown until its handle goes (also when the work failed).
class UiProgress {
 public:
  virtual ~UiProgress() = default;
  // 0 to 100.
  virtual void set_progress(double percent) = 0;
};

class ConfigViewUi {
 public:
  virtual ~ConfigViewUi() = default;
  virtual void ok_popup(const QString& title, const QString& message) = 0;
  // CANCEL answers false, OK true; the dialog is closed after either answer.
  virtual void confirm_popup(const QString& title, const QString& message, std::function<void(bool)> answer) = 0;
  // The same with other button texts: `confirm_text` answers true, `cancel_text` false.
  virtual void confirm_popup(const QString& title, const QString& message, const QString& /*cancel_text*/,
                             const QString& /*confirm_text*/, std::function<void(bool)> answer) {
    confirm_popup(title, message, std::move(answer));
  }
  virtual void toast(const QString& text) = 0;
  // Long work off the GUI thread (reading a large file) shows this meanwhile; by default nothing is shown.
  virtual std::unique_ptr<UiProgress> progress_popup(const QString& title, const QString& message);
  // CANCEL or SAVE with the typed name; typing admits only letters, digits, "_", "." and "-".
  virtual void file_name_popup(const QString& title, const QString& text,
                               std::function<void(bool saved, const QString& text)> answer) = 0;
  virtual void open_file_browser(const QString& title, const QString& path, const FileFilters& filters,
                                 FileChooserMode mode, FileSelectionCallback on_selection) = 0;
  // A once-only help bubble on the item named `target` ("screen", a tab's or a button's name), looked up
  // when the bubble is due; Pointing places it beside the item with its arrow on it.
  virtual void help_popup(const QString& key, const QString& target, const QString& arrow_pos, double delay,
                          HelpInfo::Placement placement = HelpInfo::Placement::Centred) = 0;
  // What the help of `key` asks for is done: its bubble, shown or still to come, goes (HelpInfo::withdraw).
  virtual void withdraw_help(const QString& key) { (void)key; }
};

// Shows everything over the screen's item (its engine's dialogs, the toast overlay, the help bubbles);
// logs every popup as "ConfigView: popup <title>: <message>".
class QmlConfigViewUi : public ConfigViewUi {
 public:
  explicit QmlConfigViewUi(QQuickItem* screen);
  void ok_popup(const QString& title, const QString& message) override;
  void confirm_popup(const QString& title, const QString& message, std::function<void(bool)> answer) override;
  void confirm_popup(const QString& title, const QString& message, const QString& cancel_text,
                     const QString& confirm_text, std::function<void(bool)> answer) override;
  void toast(const QString& text) override;
  std::unique_ptr<UiProgress> progress_popup(const QString& title, const QString& message) override;
  void file_name_popup(const QString& title, const QString& text,
                       std::function<void(bool saved, const QString& text)> answer) override;
  void open_file_browser(const QString& title, const QString& path, const FileFilters& filters, FileChooserMode mode,
                         FileSelectionCallback on_selection) override;
  void help_popup(const QString& key, const QString& target, const QString& arrow_pos, double delay,
                  HelpInfo::Placement placement = HelpInfo::Placement::Centred) override;
  void withdraw_help(const QString& key) override { help_.withdraw(key); }

 private:
  QPointer<QQuickItem> screen_;
  HelpInfo help_;  // schedules the bubbles; lives as long as the screen's logic
};

}  // namespace velquist
