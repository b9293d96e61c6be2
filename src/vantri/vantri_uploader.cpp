/*
 * Carries one upload through its stages across several threads. upload_logfile() requests a slot,
 * and the answer starts a detached worker that exports to a temporary file, sends it with
 * put_file() and asks for the registration. An UploadState shared by the worker, the device
 * feeding the PUT and cancel_vantri_upload() holds the cancel flag and the request in flight.
 * Inside the worker, errors and cancels travel as exceptions to the handlers at its end, which
 * report them. g_mutex guards the current state and the count of workers that wait_idle() watches.
 */
#include "vantri/vantri_uploader.h"

#include "util/log.h"
#include "util/sync.h"
#include "util/threadutil.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryFile>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

namespace velquist::vantri {

namespace {

// One upload's cancel token and its transfer in flight.
struct UploadState {
  // Atomic because the worker and the device read it without the mutex. It goes from true to false
  // and is not set back; a new upload gets a new state.
  std::atomic<bool> do_upload{true};
  std::mutex mutex;
  // Guarded by the mutex. Null except from the start of the PUT until its outcome is in.
  RequestHandle put;

  bool cancelled() const { return !do_upload; }
  void check() const {
    if (cancelled()) throw UploadCancelledException();
  }
};

std::mutex g_mutex;
std::condition_variable g_idle;
// Guarded by g_mutex. Counts worker threads, so an upload still waiting for its slot is not
// included.
int g_workers = 0;
// Guarded by g_mutex. Stays set after the upload ends; a cancel then only marks a finished state.
std::shared_ptr<UploadState> g_current;

UploaderOptions& mutable_options() {
  static UploaderOptions opts;
  return opts;
}

// Drops the callback's answer; only the export step in worker() heeds it. Exceptions stop here, so
// a failing receiver cannot break off a transfer or escape from a thread.
void report(const UploadProgressCallback& cb, std::optional<int> pct, const std::string& status,
            const std::string& message = {}) {
  if (!cb) return;
  try {
    cb(pct, status, message);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "VantriUploader: progress callback failed: ");
  }
}

// The body of the PUT: the file read in chunks as the transfer asks for data. Each chunk read is
// reported; a cancel ends the body with an error, which aborts the transfer.
class ChunkedFileDevice : public QIODevice {
 public:
  ChunkedFileDevice(const QString& path, std::int64_t size, std::size_t chunk_size, std::shared_ptr<UploadState> state,
                    UploadProgressCallback cb)
      : file_(path), size_(size), chunk_size_(chunk_size), state_(std::move(state)), cb_(std::move(cb)) {}

  bool open_file() {
    if (!file_.open(QIODevice::ReadOnly)) return false;
    return open(QIODevice::ReadOnly);
  }
  // The body is read once from front to back; its length is announced by the Content-Length header
  // set in put_file().
  bool isSequential() const override { return true; }
  // The rest of the chunk in memory, the part of the file not yet read, and what QIODevice buffers
  // itself. With a size of 2500 and chunks of 1000, after 400 bytes were handed over this is 600 +
  // 1500 = 2100 plus the base's share.
  qint64 bytesAvailable() const override {
    return static_cast<qint64>(buffer_.size() - pos_) + (size_ - read_) + QIODevice::bytesAvailable();
  }
  // Both tests are needed: once the last chunk is read, read_ equals size_ while the buffer still
  // holds unsent bytes.
  bool atEnd() const override { return pos_ >= buffer_.size() && read_ >= size_; }

 protected:
  // Refills only when the buffer is used up, so one call returns at most the rest of a chunk and
  // the caller asks again for more.
  qint64 readData(char* data, qint64 maxlen) override {
    if (pos_ >= buffer_.size()) {
      if (read_ >= size_) return -1;
      buffer_ = file_.read(static_cast<qint64>(chunk_size_));
      pos_ = 0;
      if (buffer_.isEmpty()) return -1;
      read_ += buffer_.size();
      // Counts bytes read, not bytes sent, and rounds down: 3000000 bytes in chunks of 1048576
      // report 34, 69 and 100. A size of zero never gets here, as the end test above returns
      // first.
      report(cb_, static_cast<int>(read_ * 100 / size_), "upload");
      // Tested after the report, so a cancel made inside the callback already takes effect on this
      // read.
      if (state_->cancelled()) {
        setErrorString("upload cancelled");
        return -1;
      }
    }
    qint64 n = std::min<qint64>(maxlen, buffer_.size() - pos_);
    std::memcpy(data, buffer_.constData() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile file_;
  std::int64_t size_;
  std::size_t chunk_size_;
  std::int64_t read_ = 0;
  QByteArray buffer_;
  qint64 pos_ = 0;
  std::shared_ptr<UploadState> state_;
  UploadProgressCallback cb_;
};

// What the reply handlers leave for the waiting worker: either an error, or a status and body. The
// fields are filled before done is set, and shared ownership keeps them alive for whichever side
// finishes last.
struct PutOutcome {
  ThreadEvent done;
  std::mutex mutex;
  int status = 0;
  std::optional<TransportError> error;
  std::string body;
};

std::string body_text(const VantriResult& results) {
  if (const auto* raw = std::get_if<RawBytes>(&results)) return raw->bytes;
  // Compact JSON for the log; invalid UTF-8 is replaced, because dump() would otherwise throw.
  if (const auto* j = std::get_if<Json>(&results)) return j->dump(-1, ' ', false, Json::error_handler_t::replace);
  return {};
}

// Sends the file with one PUT and waits for the answer.
std::shared_ptr<PutOutcome> put_file(const std::string& url, const std::filesystem::path& path, std::int64_t size,
                                     const std::shared_ptr<UploadState>& state, const UploadProgressCallback& cb,
                                     const UploaderOptions& opts) {
  auto outcome = std::make_shared<PutOutcome>();
  // Serves all three endings, since the kind of result tells them apart: an answer such as 403 is
  // kept as a status for worker() to judge, and only a transport failure becomes an error.
  auto finish = [outcome](const RequestHandle& h, const VantriResult& results, RequestContext&) {
    std::lock_guard lock(outcome->mutex);
    if (const auto* err = std::get_if<TransportError>(&results)) {
      outcome->error = *err;
    } else {
      outcome->status = h->status;
      outcome->body = body_text(results);
    }
    outcome->done.set();
  };
  RequestHandlers handlers;
  handlers.on_success = finish;
  handlers.on_failure = finish;
  handlers.on_error = finish;
  // Not followed here: the status differs from 200, so worker() reports a failure. Without setting
  // done the wait below would not end.
  handlers.on_redirect = [outcome](const RequestHandle& h, const HttpHeaders&, RequestContext&) {
    std::lock_guard lock(outcome->mutex);
    outcome->status = h->status;
    outcome->done.set();
  };
  RequestOptions options;
  options.inactivity_timeout = opts.put_inactivity_timeout;
  // At the rate of 32 KiB per second, a 64 MiB file gets 300 + 2048 = 2348 seconds.
  options.deadline = UploaderOptions::PUT_DEADLINE_BASE + static_cast<double>(size) / UploaderOptions::PUT_MIN_RATE;
  const QString qpath = QString::fromStdString(path.string());
  // A factory, because a QObject belongs to the thread that creates it; a device built here would
  // be tied to the worker. A null result means the file could not be opened.
  options.body_device = [qpath, size, chunk = opts.chunk_size, state, cb]() -> std::unique_ptr<QIODevice> {
    auto device = std::make_unique<ChunkedFileDevice>(qpath, size, chunk, state, cb);
    if (!device->open_file()) return nullptr;
    return device;
  };
  // A pre-signed address: it carries its own authorisation, so no token is sent.
  HttpHeaders header{{"Content-Type", "application/octet-stream"}, {"Content-Length", std::to_string(size)}};
  RequestHandle handle =
      make_request(url, "PUT", std::move(handlers), std::nullopt, header, Json::object(), std::nullopt, std::move(options));
  {
    std::lock_guard lock(state->mutex);
    state->put = handle;
  }
  // A cancel that came before the handle was stored found nothing to abort, but it had set the
  // flag first, so it is noticed here.
  if (state->cancelled()) handle->abort();
  // The request ends by itself: its inactivity time-out bounds every wait.
  while (!outcome->done.wait(1.0)) {
  }
  return outcome;
}

// Takes everything by value, as upload_logfile() has returned by now. The thread only requests the
// registration; the result is reported later by the callbacks.
void worker(std::shared_ptr<VantriAPI> vantri, IdArg event_id, IdArg device_id, std::int64_t session_id,
            SessionExport export_session, UploadProgressCallback cb, VantriLogfile slot,
            std::shared_ptr<UploadState> state, UploaderOptions opts) {
  // Declared outside the try block so that the clean-up at the end sees it. It stays empty when no
  // file was created.
  std::filesystem::path temp_path;
  try {
    vlog::info("VantriUploader: uploading session {} for event {} device {}", session_id, event_id.dump(), device_id.dump());
    state->check();

    // Export into a temporary file in the platform's temporary folder.
    QString dir = opts.temp_dir.empty() ? QDir::tempPath() : QString::fromStdString(opts.temp_dir.string());
    {
      // Used only to create a file with a unique name. With auto-remove off the file outlives this
      // block, and the stream below reopens it by path.
      QTemporaryFile tmp(dir + "/velquist_upload_XXXXXX");
      tmp.setAutoRemove(false);
      if (!tmp.open()) throw std::runtime_error("Cannot create a temporary file in " + dir.toStdString());
      temp_path = tmp.fileName().toStdString();
    }
    {
      std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("Cannot write " + temp_path.string());
      // Answers true when either the callback or the cancel flag asks to stop; a callback that
      // throws counts as not asking.
      export_session(session_id, out, [&cb, &state](int pct) {
        bool stop = false;
        if (cb) {
          try {
            stop = cb(pct, "export", "");
          } catch (...) {
            vlog::log_exception(spdlog::level::err, "VantriUploader: progress callback failed: ");
          }
        }
        return stop || state->cancelled();
      });
      // Closing flushes the last bytes, so a full disk shows in fail(); the destructor would
      // swallow that error.
      out.close();
      if (out.fail()) throw std::runtime_error("Cannot write " + temp_path.string());
    }

    state->check();
    report(cb, std::nullopt, "upload");
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(temp_path));
    if (size == 0) throw std::runtime_error("Cannot export, file is empty");
    if (!slot.upload_url) throw std::runtime_error("The service gave no upload address");

    auto outcome = put_file(*slot.upload_url, temp_path, size, state, cb, opts);
    {
      std::lock_guard lock(state->mutex);
      state->put.reset();
    }
    // Comes before the error test, because an aborted PUT can also leave an error behind and
    // should be reported as "cancel", not "failure".
    state->check();
    std::lock_guard lock(outcome->mutex);
    if (outcome->error) {
      throw std::runtime_error("Upload failed: " + outcome->error->message);
    }
    // Other success codes, such as 201 or 204, count as failures too.
    if (outcome->status != 200) {
      vlog::error("VantriUploader: upload answered {}: {}", outcome->status, describe(RawBytes{outcome->body}));
      report(cb, std::nullopt, "failure");
    } else {
      vlog::info("VantriUploader: upload of session {} succeeded", session_id);
      // The last point where a cancel keeps the file from being registered; a request already made
      // below is not withdrawn.
      state->check();
      report(cb, std::nullopt, "register");
      vantri->logfiles.create(
          slot.file_key, slot.eventdevice_id, CreateCallback([cb](const VantriRedirect&) { report(cb, std::nullopt, "success"); }),
          RequestCallbacks{[cb](const std::string& type, const VantriResult& results, const RequestContext& data) {
                             vlog::error("VantriUploader: registration failed: {} {} {}", type, describe(results),
                                         vlog::mask_credentials(data.dump()));
                             report(cb, std::nullopt, "failure", type);
                           },
                           {},
                           {}});
    }
  } catch (const UploadCancelledException&) {
    vlog::info("VantriUploader: upload cancelled");
    report(cb, 100, "cancel");
  } catch (const std::exception& e) {
    vlog::error("VantriUploader: upload failed: {}", e.what());
    report(cb, std::nullopt, "failure", e.what());
  }
  // Reached after success, failure and cancel alike, without waiting for the registration, which
  // needs only the file key and device id. The error_code form is used because an exception here,
  // outside the try block, would end the program.
  if (!temp_path.empty()) {
    std::error_code ec;
    bool removed = std::filesystem::remove(temp_path, ec);
    vlog::debug("VantriUploader: temporary file {}", removed ? "removed" : "not found");
  }
}

}  // namespace

UploaderOptions& VantriUploader::options() { return mutable_options(); }

void VantriUploader::upload_logfile(std::shared_ptr<VantriAPI> vantri, const IdArg& event_id, const IdArg& device_id,
                                    std::int64_t session_id, SessionExport export_session,
                                    UploadProgressCallback export_progress_cb) {
  auto state = std::make_shared<UploadState>();
  {
    std::lock_guard lock(g_mutex);
    // From here a cancel reaches this upload even before its slot arrives: the worker's first
    // check sees the flag.
    g_current = state;
  }
  // A copy, so later changes to the options do not affect an upload under way.
  UploaderOptions opts = options();
  auto cb = std::move(export_progress_cb);
  auto on_slot = [vantri, event_id, device_id, session_id, export_session, cb, state, opts](const VantriLogfile& slot) {
    {
      std::lock_guard lock(g_mutex);
      // Counted before the thread starts, so wait_idle() cannot find zero while a worker is about
      // to run.
      ++g_workers;
    }
    std::thread([=] {
      worker(vantri, event_id, device_id, session_id, export_session, cb, slot, state, opts);
      std::lock_guard lock(g_mutex);
      --g_workers;
      g_idle.notify_all();
      safe_thread_exit();
    }).detach();
  };
  auto on_failure = [cb](const std::string& type, const VantriResult& results, const RequestContext& data) {
    vlog::error("VantriUploader: no upload slot: {} {} {}", type, describe(results), vlog::mask_credentials(data.dump()));
    report(cb, std::nullopt, "failure", type);
  };
  std::optional<IdArg> event;
  // A null id is passed on as no event at all, not as a JSON null.
  if (!event_id.is_null()) event = event_id;
  vantri->logfiles.new_(device_id, event, ItemCallback<VantriLogfile>(on_slot), RequestCallbacks{on_failure, {}, {}});
}

void VantriUploader::cancel_vantri_upload() {
  std::shared_ptr<UploadState> state;
  {
    std::lock_guard lock(g_mutex);
    state = g_current;
  }
  if (!state) return;
  // Set before the handle is fetched; put_file() stores the handle and then tests the flag, so one
  // side or the other aborts the transfer.
  state->do_upload = false;
  RequestHandle put;
  {
    std::lock_guard lock(state->mutex);
    put = state->put;
  }
  // Called on a copy, outside the mutex, so the worker is not held up when it clears its handle.
  if (put) put->abort();
}

// Answers false when the time runs out. True can also come before a worker has started, while the
// slot request is still out.
bool VantriUploader::wait_idle(double timeout_seconds) {
  std::unique_lock lock(g_mutex);
  return g_idle.wait_for(lock, to_duration(timeout_seconds), [] { return g_workers == 0; });
}

}  // namespace velquist::vantri
