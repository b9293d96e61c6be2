#pragma once
// Choosing files to open or a place to save: the platform's own chooser where there is one (one at a time,
// on a worker thread on desktops other than macOS), else the program's own file browser. Every answer
// reaches the caller on the GUI thread.
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velquist {

// One item of a filter list: a plain pattern ("*.dbc") or a group of a description and its patterns
// (("log files", "*.log", "*.LOG")).
struct FileFilter {
  QString description;
  QStringList patterns;
  bool group = false;

  static FileFilter pattern(const QString& p) { return {{}, {p}, false}; }
  static FileFilter make_group(const QString& description, QStringList patterns) {
    return {description, std::move(patterns), true};
  }
};
using FileFilters = std::vector<FileFilter>;

enum class FileChooserMode { Open, Save };

// paths: the chosen paths, empty when the user cancelled. confirm_overwrite_displayed (save mode): whether
// the chooser already asked about overwriting an existing file; callers ask themselves when it is false.
using FileSelectionCallback = std::function<void(const QStringList& paths, bool confirm_overwrite_displayed)>;

// Whether the filters' text mentions jpg, jpeg or png.
bool filters_are_image_filters(const FileFilters& filters);
// The patterns the built-in browser shows: the first group's patterns when the list starts with a group,
// else every pattern of the list in order.
QStringList builtin_browser_filters(const FileFilters& filters);

// The platform's chooser. Each call shows it and calls answer once with the chosen paths (empty when
// cancelled), on any thread. Throws when the chooser cannot be shown.
class NativeFileChooser {
 public:
  // A save answer also says whether the chooser itself asked before choosing an existing file.
  using SaveAnswer = std::function<void(QStringList paths, bool confirm_overwrite_displayed)>;

  virtual ~NativeFileChooser() = default;
  virtual void open_files(const QString& title, bool multiple, const QString& path, const FileFilters& filters,
                          std::function<void(QStringList)> answer) = 0;
  virtual void save_file(const QString& title, const QString& path, const FileFilters& filters,
                         SaveAnswer answer) = 0;
};

// The program's own browser in a dialog; always called on the GUI thread. It answers with one path, and
// with confirm_overwrite_displayed false.
class BuiltinFileBrowser {
 public:
  virtual ~BuiltinFileBrowser() = default;
  virtual void open_builtin_file_browser(const QString& title, const QString& path, const QString& filename_hint,
                                         const QStringList& filters, FileSelectionCallback on_selection,
                                         FileChooserMode mode) = 0;
};

enum class ChooserPlatform { Desktop, MacOS, Android, IOS };
ChooserPlatform current_chooser_platform();

class FileChooserService {
 public:
  // native may be null (no platform chooser: the built-in browser serves every request).
  FileChooserService(NativeFileChooser* native, BuiltinFileBrowser* builtin,
                     ChooserPlatform platform = current_chooser_platform());
  // Joins the chooser threads.
  ~FileChooserService();
  FileChooserService(const FileChooserService&) = delete;
  FileChooserService& operator=(const FileChooserService&) = delete;

  // path: the starting folder or, when saving, a suggested path. multiple: open mode only.
  void open_file_browser(const QString& title, bool multiple, const QString& path, const FileFilters& filters,
                         FileSelectionCallback on_selection, FileChooserMode mode = FileChooserMode::Open);

  // True while a native chooser is being opened.
  bool file_thread_running() const { return file_thread_running_.load(); }
  // Worker threads that have not finished yet.
  std::size_t chooser_threads_running();

 private:
  struct Request {
    QString title;
    bool multiple;
    QString path;
    FileFilters filters;
    FileSelectionCallback on_selection;
    FileChooserMode mode;
  };
  void open_native(const Request& request);
  void post_builtin(const Request& request);
  void reap_threads();

  NativeFileChooser* native_;
  BuiltinFileBrowser* builtin_;
  ChooserPlatform platform_;
  std::atomic<bool> file_thread_running_{false};
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex threads_mutex_;
  std::vector<Worker> threads_;
};

// The application's service (not owned), set at start.
void set_file_chooser_service(FileChooserService* service);
FileChooserService* file_chooser_service();
// Through the application's service; logs an error when none is set.
void open_file_browser(const QString& title, bool multiple, const QString& path, const FileFilters& filters,
                       FileSelectionCallback on_selection, FileChooserMode mode = FileChooserMode::Open);

}  // namespace velquist
