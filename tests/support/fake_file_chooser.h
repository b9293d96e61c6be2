#pragma once
// The program's own file browser as tests play it: it records every call and the user picks at once,
// either the paths a test set in `answer` or, without them, the suggested name (or "picked.log") in the
// starting folder. Hand it to a FileChooserService.
#include "util/file_chooser.h"
#include "util/gui_thread.h"

#include <QDir>
#include <optional>
#include <QString>
#include <QStringList>

#include <vector>

namespace velquist::test {

class FakeBuiltinFileBrowser : public BuiltinFileBrowser {
 public:
  struct Call {
    QString title, path, hint;
    QStringList filters;
    FileChooserMode mode;
    bool on_gui_thread;
  };

  void open_builtin_file_browser(const QString& title, const QString& path, const QString& filename_hint,
                                 const QStringList& filters, FileSelectionCallback on_selection,
                                 FileChooserMode mode) override {
    calls.push_back({title, path, filename_hint, filters, mode, on_gui_thread()});
    if (answer) {
      on_selection(*answer, true);
      return;
    }
    on_selection({QDir(path).filePath(filename_hint.isEmpty() ? "picked.log" : filename_hint)}, true);
  }

  std::vector<Call> calls;
  // What the user picks; unset: the suggested name in the starting folder. An empty list cancels.
  std::optional<QStringList> answer;
};

// The application's files chosen in `browser`, the program's own browser, while this lives; the chooser
// that was in use again after, also where a failed assertion ends the test early.
class BrowserInUse {
 public:
  explicit BrowserInUse(BuiltinFileBrowser& browser, ChooserPlatform platform = ChooserPlatform::Desktop)
      : service_(nullptr, &browser, platform), before_(file_chooser_service()) {
    set_file_chooser_service(&service_);
  }
  ~BrowserInUse() { set_file_chooser_service(before_); }
  BrowserInUse(const BrowserInUse&) = delete;
  BrowserInUse& operator=(const BrowserInUse&) = delete;

 private:
  FileChooserService service_;
  FileChooserService* before_;
};

}  // namespace velquist::test
