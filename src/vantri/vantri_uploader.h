#pragma once
// Uploads one stored session to the cloud service as a log file of an event device: asks the service for
// an upload slot, exports the session into a temporary file in the log-file format, streams the file to
// the pre-signed address the service handed out (one PUT, read in 1 MiB chunks, no token), and registers
// the uploaded file with the service. Every step is reported through one progress callback:
//
//   (pct, "export", "")        export progress in whole percent; answering true cancels the export
//   (none, "upload", "")       the transfer begins
//   (pct, "upload", "")        one more chunk was read for sending
//   (none, "register", "")     the transfer succeeded; the file is being registered
//   (none, "success", "")      the service confirmed the registration
//   (none, "failure", "")      the upload address answered other than 200
//   (none, "failure", type)    a request to the service failed ("failure" or "error")
//   (none, "failure", text)    any other error, such as "Cannot export, file is empty"
//   (100, "cancel", "")        the upload was abandoned after a cancel
//
// Worker statuses come from the upload's worker thread (chunk progress from the GUI thread, which feeds
// the transfer), service results from the GUI thread: the receiver moves its work to the GUI thread.
#include "vantri_api/vantri_api.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velquist::vantri {

// Signals that a step of the worker abandons the upload after a cancel.
class UploadCancelledException : public std::runtime_error {
 public:
  UploadCancelledException() : std::runtime_error("upload cancelled") {}
};

using UploadProgressCallback =
    std::function<bool(std::optional<int> pct, const std::string& upload_status, const std::string& exception_msg)>;

// What the uploader needs of the session store: the export of one session as a log file. `progress`
// receives whole percentages and answers true to stop the export (which then reports -1 once).
using SessionExport =
    std::function<void(std::int64_t session_id, std::ostream& out, const std::function<bool(int)>& progress)>;

struct UploaderOptions {
  static constexpr std::size_t CHUNK_SIZE = 1048576;
  // No traffic on the PUT for this long fails the upload.
  static constexpr double PUT_INACTIVITY_TIMEOUT = 60.0;
  // The whole PUT may take this long plus one second for every PUT_MIN_RATE bytes of the file.
  static constexpr double PUT_DEADLINE_BASE = 300.0;
  static constexpr double PUT_MIN_RATE = 32.0 * 1024;

  std::size_t chunk_size = CHUNK_SIZE;
  double put_inactivity_timeout = PUT_INACTIVITY_TIMEOUT;
  std::filesystem::path temp_dir;  // empty: the platform's temporary folder
};

class VantriUploader {
 public:
  // Starts an upload of the session for the user's registered device in the event. Returns at once;
  // one upload runs at a time (a new one takes over the cancel of the previous one).
  static void upload_logfile(std::shared_ptr<VantriAPI> vantri, const IdArg& event_id, const IdArg& device_id,
                             std::int64_t session_id, SessionExport export_session,
                             UploadProgressCallback export_progress_cb);

  // The same for a stored session of a session store that offers
  // export_session(session_id, std::ostream&, progress).
  template <typename SessionT, typename Store>
  static void upload_logfile(std::shared_ptr<VantriAPI> vantri, const IdArg& event_id, const IdArg& device_id,
                             const SessionT& session, Store& datastore, UploadProgressCallback export_progress_cb) {
    upload_logfile(
        std::move(vantri), event_id, device_id, session.session_id,
        [&datastore](std::int64_t id, std::ostream& out, const std::function<bool(int)>& progress) {
          datastore.export_session(id, out, progress);
        },
        std::move(export_progress_cb));
  }

  // Cancels the running upload at its next check; a transfer in flight is aborted. Any thread.
  static void cancel_vantri_upload();

  // Tests: chunk size, PUT time-out, temporary folder; and a wait until no worker runs.
  static UploaderOptions& options();
  static bool wait_idle(double timeout_seconds);
};

}  // namespace velquist::vantri
