/*
 * Takes a request for a path from open_file_browser to an answer posted to the GUI thread. iOS
 * requests without image filters go straight to the built-in browser; the other non-desktop
 * requests call the native chooser on the caller's thread, and desktop ones call it on a new
 * worker thread. open_native falls back to post_builtin when there is no native chooser or it
 * throws. Workers use the service through its pointer, so the destructor waits for them, and their
 * list is touched only under threads_mutex_.
 */
#include "util/file_chooser.h"

#include "util/gui_thread.h"
#include "util/log.h"

#include <QFileInfo>

namespace velquist {

namespace {
std::atomic<FileChooserService*> g_service{nullptr};
}

bool filters_are_image_filters(const FileFilters& filters) {
  // The match is case-sensitive and looks anywhere in descriptions and patterns, so "*.PNG" alone
  // does not count while "png images" does. The added spaces keep neighbouring texts from joining
  // into a match.
  QString text;
  for (const auto& f : filters) text += f.description + " " + f.patterns.join(' ') + " ";
  return text.contains("jpg") || text.contains("jpeg") || text.contains("png");
}

QStringList builtin_browser_filters(const FileFilters& filters) {
  if (filters.empty()) return {};
  if (filters.front().group) return filters.front().patterns;
  QStringList out;
  for (const auto& f : filters) out += f.patterns;
  return out;
}

ChooserPlatform current_chooser_platform() {
#if defined(Q_OS_ANDROID)
  return ChooserPlatform::Android;
#elif defined(Q_OS_IOS)
  return ChooserPlatform::IOS;
#elif defined(Q_OS_MACOS)
  return ChooserPlatform::MacOS;
#else
  return ChooserPlatform::Desktop;
#endif
}

FileChooserService::FileChooserService(NativeFileChooser* native, BuiltinFileBrowser* builtin, ChooserPlatform platform)
    : native_(native), builtin_(builtin), platform_(platform) {}

// Blocks until every worker has returned from open_native, since a worker still reads the members.
FileChooserService::~FileChooserService() {
  std::lock_guard lock(threads_mutex_);
  for (auto& w : threads_) {
    if (w.thread.joinable()) w.thread.join();
  }
}

// Joins only workers whose done flag is set, which have nothing left to run, so a chooser still
// open does not hold up the caller.
void FileChooserService::reap_threads() {
  std::lock_guard lock(threads_mutex_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t FileChooserService::chooser_threads_running() {
  std::lock_guard lock(threads_mutex_);
  std::size_t n = 0;
  // Finished workers stay in the list until the next desktop request reaps them, so the flags are
  // counted and not the list's size.
  for (const auto& w : threads_) n += w.done->load() ? 0 : 1;
  return n;
}

void FileChooserService::open_file_browser(const QString& title, bool multiple, const QString& path,
                                           const FileFilters& filters, FileSelectionCallback on_selection,
                                           FileChooserMode mode) {
  Request request{title, multiple && mode == FileChooserMode::Open, path, filters, std::move(on_selection), mode};
  const bool images = filters_are_image_filters(filters);
  if (platform_ == ChooserPlatform::IOS && !images) {
    post_builtin(request);
    return;
  }
  if (platform_ != ChooserPlatform::Desktop) {
    open_native(request);
    return;
  }
  reap_threads();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Locked only after reap_threads has returned, because that takes the same non-recursive mutex.
  // The worker gets its own copy of the request, as the caller's references may be gone when it
  // runs.
  std::lock_guard lock(threads_mutex_);
  threads_.push_back({std::thread([this, request, done] {
                        open_native(request);
                        done->store(true);
                      }),
                      done});
}

void FileChooserService::open_native(const Request& request) {
  // Test and set are one step, so of two workers arriving together only one goes on.
  if (file_thread_running_.exchange(true)) return;  // a chooser is already being opened
  try {
    // Thrown so that a null chooser takes the same fallback below as one that fails.
    if (!native_) throw std::runtime_error("no platform file chooser");
    auto cb = request.on_selection;
    if (request.mode == FileChooserMode::Save) {
      native_->save_file(request.title, request.path, request.filters, [cb](QStringList paths, bool asked) {
        post_to_gui([cb, paths, asked] { cb(paths, asked); });
      });
    } else {
      native_->open_files(request.title, request.multiple, request.path, request.filters,
                          [cb](QStringList paths) { post_to_gui([cb, paths] { cb(paths, false); }); });
    }
  } catch (const std::exception& e) {
    vlog::info("FileChooser: using the built-in file browser: {}", e.what());
    post_builtin(request);
  }
  file_thread_running_.store(false);
}

void FileChooserService::post_builtin(const Request& request) {
  // A suggested save path that is not a folder gives the folder and the file-name hint.
  QString folder = request.path;
  QString hint;
  // Saving to "/logs/run.csv" starts in "/logs" with the hint "run.csv"; an existing folder is
  // passed on unchanged with no hint.
  const QFileInfo info(request.path);
  if (request.mode == FileChooserMode::Save && !request.path.isEmpty() && !info.isDir()) {
    folder = info.absolutePath();
    hint = info.fileName();
  }
  const QStringList patterns = builtin_browser_filters(request.filters);
  // Copied to a local so the posted call does not capture the service, which may be gone by then.
  BuiltinFileBrowser* builtin = builtin_;
  auto cb = request.on_selection;
  post_to_gui([builtin, title = request.title, folder, hint, patterns, cb, mode = request.mode] {
    if (!builtin) {
      vlog::error("FileChooser: no file browser available");
      cb({}, false);
      return;
    }
    builtin->open_builtin_file_browser(title, folder, hint, patterns,
                                       [cb](const QStringList& paths, bool) { cb(paths, false); }, mode);
  });
}

void set_file_chooser_service(FileChooserService* service) { g_service.store(service); }
FileChooserService* file_chooser_service() { return g_service.load(); }

void open_file_browser(const QString& title, bool multiple, const QString& path, const FileFilters& filters,
                       FileSelectionCallback on_selection, FileChooserMode mode) {
  if (auto* s = file_chooser_service()) {
    s->open_file_browser(title, multiple, path, filters, std::move(on_selection), mode);
  } else {
    vlog::error("FileChooser: no file chooser service set");
  }
}

}  // namespace velquist
