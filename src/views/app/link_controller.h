#pragma once
// The logger-link wiring: makes the transport for the preferred or command-line connection type, starts
// and restarts the link's device search, answers a logger found or not found (status texts, pumps, the
// first configuration read), reads and writes the whole configuration for the configuration screen and
// tells every configuration listener on the next frame.
//
// Threads: the GUI thread, except the device-search callbacks (vq_detect_win, vq_detect_fail,
// vq_detect_activity), which run on the link's search thread, and _on_lgx_disconnect, which runs on
// whichever link thread noticed the loss; both post what touches GUI-thread objects. The GUI thread never
// waits on the link: stopping the pumps and the link (which joins their threads and closes the transport,
// seconds during a Wi-Fi beacon scan) and starting the link run in order on the link's own worker.
#include "api/lgxapi.h"
#include "comms/commscommon.h"
#include "config/lgxconfig.h"
#include "databus/recording_state.h"
#include "util/gui_thread.h"
#include "util/ordered_worker.h"
#include "views/app/unsaved_writes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class AppNotices;
class DataBus;
class DataBusPump;
class StatusPump;
class SystemSettings;

// Told on the next frame after a configuration read or write completed.
struct ConfigListener {
  std::function<void(const LgxConfig&)> on_config_updated;
  std::function<void(const LgxConfig&)> on_config_written;
  // A read asked for did not complete (the configuration is as it was); with the reason.
  std::function<void(const std::string&)> on_config_read_failed = {};
};

// A new, closed transport for the port and connection type; throws when the type is unusable here.
using TransportFactory =
    std::function<std::shared_ptr<Comms>(std::optional<std::string> port, std::optional<std::string> conn_type)>;

// The objects the wiring works with; all outlive the controller.
struct LinkParts {
  SystemSettings& settings;
  LgxApi& api;
  DataBus& databus;
  DataBusPump& data_bus_pump;
  StatusPump& status_pump;
  LgxConfig& config;
  AppNotices& notices;
  RecordingStateSource* recorder = nullptr;  // the data bus pump follows its recording state when given
};

struct LinkOptions {
  std::optional<std::string> port;       // --port: every search tries this device and no other
  std::optional<std::string> conn_type;  // --conn_type: over the preference, for this run only
  TransportFactory transport_factory;    // empty: comms_factory
};

class LinkController : public QObject {
  Q_OBJECT

 public:
  static constexpr double DETECT_RETRY_DELAY = 1.0;  // s before a failed device search is repeated
  // The key of the toast that says why the logger cannot be reached: withdrawn once it is.
  static constexpr const char* LINK_NOTICE = "link";
  // The question put before a write that leaves out inputs and outputs the logger does not have (and tells
  // the channels of one name, when there are such too).
  static constexpr const char* WRITE_CUT_TITLE = "Write What The Logger Holds?";
  // The question put before a write of channels of one name, when nothing is left out.
  static constexpr const char* WRITE_TWINS_TITLE = "Write Channels Of One Name?";
  // Asked when the application is to quit while a configuration write runs (LgxApi::config_write_running).
  static constexpr const char* QUIT_WRITE_TITLE = "Configuration write in progress";
  static constexpr const char* QUIT_WRITE_TEXT =
      "Quitting now stops writing the configuration: the logger runs with the settings it has taken so far "
      "without having saved them, and loses them when it restarts. Quit anyway?";
  // What a read that ended after the configuration was opened or changed tells: that one stays.
  static constexpr const char* READ_KEPT_TITLE = "Configuration Kept";
  static constexpr const char* READ_KEPT_TEXT =
      "The configuration was opened or changed while the logger's was being read: it stays as it is, and the "
      "logger's was not taken. Press Read to read the logger's again.";
  // What a logger found tells when it is not the one the configuration is of (LgxConfig::source: another model
  // or serial number, or no serial number to tell it by; a port keeps its name while the device behind it
  // changes) and the configuration holds changes not yet written; one such notice shows at a time, the newest,
  // and goes once the configuration is the connected logger's. And the question put before a write to it.
  static constexpr const char* ANOTHER_LOGGER_TITLE = "Another Logger Connected";
  static constexpr const char* WRITE_OTHER_TITLE = "Write To Another Logger?";

  LinkController(LinkParts parts, LinkOptions options, QObject* parent = nullptr);
  ~LinkController() override;
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  // Starts the link on the preferred or command-line type (first frame, every restart): the transport is
  // made at once, the old link stopped and the new one started on the worker. Nothing after set_stopping.
  void init_vq_comms();
  // A connection-type change: both pumps stop, then the link starts again.
  void _restart_comms();
  // Link callbacks.
  void vq_detect_win(const VersionConfig& version);
  void vq_detect_fail();
  void vq_detect_activity(const std::string& device);
  void _on_lgx_disconnect();
  // The configuration screen's requests (`asked`: the user's READ). A read that ends after the configuration
  // was opened or edited leaves it as it is and says so (READ_KEPT_TITLE). The logger read is then the
  // configuration's. A write to it that stopped before it was saved (UnsavedWrites) is forgotten once the user
  // has read it; a read of it at its connection marks the sections of that write stale, for WRITE to save them.
  void on_read_config(bool asked = false);
  // Tells the configuration listeners that a read asked for did not complete.
  void read_failed(const std::string& error);
  // Writes the stale sections the logger holds; a configuration with inputs, outputs or sections the logger
  // lacks (a file from a bigger logger), or with channels of one name, asks first whether to
  // write, in the client's words (WriteCutOffer::text), and sends nothing unless told to. The client leaves
  // the configuration as written; the listeners hear on_config_written. To a logger other than the one the
  // configuration is of (LgxConfig::source), it asks first (WRITE_OTHER_TITLE), naming the sections the
  // configuration holds (read, opened or edited), and writes those: the others stay as they are on that logger.
  // Sections of a file saved from a logger of another model are written only when the user agrees too, the
  // question naming them (ask_before_file_write).
  // A logger written to is the configuration's; one that holds more than the configuration knows of is then
  // read.
  void on_write_config();
  void _on_load_config(const LgxConfig& config);
  // Reacts to "preferences"/"conn_type"; any thread (the work happens on the GUI thread).
  void _on_preference_change(const std::string& section, const std::string& key, const std::string& value);

  void add_config_listener(ConfigListener listener) { config_listeners_.push_back(std::move(listener)); }
  // The connection type the link runs on now, as handed to the transport factory.
  std::optional<std::string> link_conn_type() const { return link_conn_type_; }
  // From the application's shutdown on: the link is not started again, a failed search not repeated and
  // a logger found starts no pump.
  void set_stopping() { stopping_ = true; }
  // Where the link's blocking steps run; the application's shutdown queues its steps here too.
  OrderedWorker& worker() { return worker_; }

  LgxApi& api() { return parts_.api; }
  LgxConfig& config() { return parts_.config; }
  // Configuration writes that stopped before the logger saved them, as the user data folder remembers them.
  const UnsavedWrites& unsaved_writes() const { return unsaved_writes_; }

 signals:
  // GUI thread: a compatible logger was found (true), or the link was lost (false).
  void data_connected(bool connected);

 private:
  std::shared_ptr<Comms> make_transport(const std::optional<std::string>& type);
  void after_next_frame(std::function<void(LinkController&)> fn);
  // A compatible logger found: its configuration is read when none is loaded, or when it is not the logger
  // the configuration is of and nothing is to be written; changes not yet written are kept and it is said.
  void on_logger_found(const VersionConfig& found);
  // The write of the stale sections; the logger connected is the configuration's once it is done.
  void write_config();
  // An opened file's sections to write, the file saved from a logger of another model than `to` (or not saying
  // whose it is): asks first (WRITE_OTHER_TITLE), naming what the file replaces, and writes on WRITE. False, and
  // nothing asked, when there is no such file.
  bool ask_before_file_write(const LoggerIdentity& to);
  // A logger found that a write of an earlier run stopped on before it was saved: it is said, with what to do.
  void tell_unsaved_write(const VersionConfig& found);
  // A read of `logger` has completed (`asked`: the user's READ).
  void unsaved_write_read(const VersionConfig& logger, bool asked);
  // The logger saved what it runs with, or the user read it: its note goes, and the notice of it.
  void forget_unsaved_write(const VersionConfig& logger);

  LinkParts parts_;
  LinkOptions options_;
  std::vector<ConfigListener> config_listeners_;
  std::optional<std::string> link_conn_type_;  // GUI thread
  bool link_started_ = false;
  int reads_ = 0;  // reads started, the newest last; GUI thread
  std::mutex failure_mutex_;
  std::string failure_shown_;  // why the last search failed, while the toolbar shows it; search thread
  std::atomic<bool> stopping_{false};
  UnsavedWrites unsaved_writes_;  // GUI thread
  std::vector<VersionConfig> written_this_run_;  // the loggers this run began to write to; GUI thread
  std::optional<VersionConfig> unsaved_told_;     // the logger the notice of a stopped write shown is of; GUI thread
  Lifeline life_;
  OrderedWorker worker_{"LinkController"};  // last: joined first, before anything its tasks use
};

}  // namespace velquist
