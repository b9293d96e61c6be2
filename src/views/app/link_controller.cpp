#include "views/app/link_controller.h"

#include "comms/comms_factory.h"
#include "databus/databus.h"
#include "databus/databus_pump.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "util/shown_text.h"
#include "views/app/app_notices.h"

#include "config/config_source.h"

#include <algorithm>
#include <cctype>

namespace velquist {

namespace {

constexpr const char* kLinkPrefs = "preferences";
// The toolbar's activity texts of the configuration's read and write, ended when the work ends.
constexpr const char* READING_CONFIG_ACTIVITY = "Reading configuration";
constexpr const char* WRITING_CONFIG_ACTIVITY = "Writing configuration";

std::string link_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The notice of another logger than the configuration's: one at a time, withdrawn once it is no longer true.
constexpr const char* LINK_ANOTHER_LOGGER_NOTICE = "another logger";
// The notice of a write a logger may not have saved: one at a time, the newest (a logger connected again and
// again is told once), withdrawn once that logger's note is forgotten.
constexpr const char* LINK_UNSAVED_WRITE_NOTICE = "unsaved write";

// "X is connected in place of Y": as such when the two are named apart; two whose names read alike are said to be
// two, and one that cannot be told apart from the configuration's (no serial number) is said to be so, not named
// in place of itself.
std::string link_another_logger_text(const VersionConfig& found, const VersionConfig& was) {
  const LoggersNamed named = loggers_named(found, was);
  const std::string kept =
      " Your changes not yet written are kept: WRITE asks before it writes them to this logger, and READ shows its "
      "own settings instead.";
  switch (named.likeness) {
    case LoggersNamed::Likeness::named_apart:
      break;
    case LoggersNamed::Likeness::read_alike:
      return "Two loggers whose names read alike: " + named.now + " is connected in place of the " + named.was +
             " whose configuration you changed" + (named.apart.empty() ? "" : "; " + named.apart) + "." + kept;
    case LoggersNamed::Likeness::unknown:
      return named.now + " is connected. It cannot be told apart from the " + named.was +
             " whose configuration you changed (neither gives a serial number), so it is taken as another logger." +
             kept;
  }
  return named.now + " is connected in place of " + named.was + "." + kept;
}

// The question before a write to another logger: what of it the configuration replaces, section by section.
std::string link_write_other_text(const VersionConfig& to, const VersionConfig& of, const std::vector<std::string>& held) {
  const LoggersNamed named = loggers_named(to, of);
  const std::string what = "its settings of " + LgxConfig::contents_text(held);
  const std::string rest = ", in place of its own? Its other settings stay as they are.";
  switch (named.likeness) {
    case LoggersNamed::Likeness::named_apart:
      break;
    case LoggersNamed::Likeness::read_alike:
      return "Two loggers whose names read alike: " + named.now + " is connected, not the " + named.was +
             " whose configuration this is" + (named.apart.empty() ? "" : "; " + named.apart) + ". Write " + what +
             " to it" + rest;
    case LoggersNamed::Likeness::unknown:
      return "This " + named.now + " cannot be told apart from the " + named.was + " whose configuration this is. Write " +
             what + " to it" + rest;
  }
  return named.now + " is connected, not " + named.was + ", whose configuration this is. Write " + what + " to " +
         named.now + rest;
}

// The question before a write of an opened file's sections to a logger of another model than the file's: what
// of it the file replaces, section by section.
std::string link_write_file_text(const VersionConfig& to, const VersionConfig& file, const std::vector<std::string>& keys) {
  const std::string now = logger_display_name(to);
  std::string saved_from = "The file opened does not say which logger it was saved from";
  if (!file.name.empty()) {
    std::string name = logger_display_name(file);
    // Two models of one friendly name are told apart by their model.
    VersionConfig connected_model = to;
    connected_model.serial.clear();
    if (name == logger_display_name(connected_model)) {
      name += " (" + shown_outside_text(file.name, LOGGER_NAME_CHARACTERS) + ")";
    }
    saved_from = "The file opened was saved from a " + name;
  }
  return saved_from + ", and " + now + " is connected. Write the file's settings of " + LgxConfig::contents_text(keys) +
         " to " + now + ", in place of its own? Its other settings stay as they are.";
}

}  // namespace

LinkController::LinkController(LinkParts parts, LinkOptions options, QObject* parent)
    : QObject(parent), parts_(parts), options_(std::move(options)), unsaved_writes_(parts_.settings.data_dir()) {
  if (!options_.transport_factory) {
    options_.transport_factory = [](std::optional<std::string> port, std::optional<std::string> type) {
      return comms_factory(std::move(port), std::move(type));
    };
  }
  // Every write, the setup wizard's too: noted before it sends, forgotten once the logger saved it.
  parts_.api.set_config_write_observer(
      {[note = life_.guard([this](const VersionConfig& logger, const std::vector<std::string>& sections,
                                  std::shared_future<void>& noted) {
         noted = unsaved_writes_.remember(logger, sections);
         if (!sections.empty()) written_this_run_.push_back(logger);
       })](const VersionConfig& logger, const std::vector<std::string>& sections) {
         // Kept on the note's own worker; the write's first command waits for it.
         std::shared_future<void> noted;
         note(logger, sections, noted);
         return noted;
       },
       life_.guard([this](const VersionConfig& logger) { forget_unsaved_write(logger); })});
}

LinkController::~LinkController() {
  life_.cut();
  parts_.api.set_config_write_observer({});
  parts_.api.set_detect_win_callback({});
  parts_.api.set_detect_fail_callback({});
  parts_.api.set_detect_activity_callback({});
}

void LinkController::after_next_frame(std::function<void(LinkController&)> fn) {
  frame_clock().next_frame(life_.guard([this, fn = std::move(fn)](double) { fn(*this); }));
}

// ------------------------------------------------------------------------------------------ start and restart

std::shared_ptr<Comms> LinkController::make_transport(const std::optional<std::string>& type) {
  return options_.transport_factory(options_.port, type);
}

void LinkController::init_vq_comms() {
  if (stopping_) return;
  std::optional<std::string> type = parts_.settings.conn_type();
  const bool from_command_line = options_.conn_type.has_value();
  if (from_command_line) type = options_.conn_type;
  vlog::info("VelquistApp: initializing vq comms with, conn type: {}", type.value_or("None"));

  std::shared_ptr<Comms> transport;
  try {
    transport = make_transport(type);
  } catch (const std::exception& e) {
    const std::string fallback = VelquistUserPrefs::get_default_connection_type();
    vlog::warning("Could not create connection type {}: {}", type.value_or("None"), e.what());
    parts_.notices.toast("Unsupported connection type " + type.value_or("None") + "; switching to default connection " +
                         fallback);
    type = fallback;
    transport = make_transport(type);
    link_conn_type_ = type;
    link_started_ = true;
    // A type asked for on the command line holds for this run only; the stored choice stays.
    if (!from_command_line) parts_.settings.set_conn_type(fallback);
  }
  link_conn_type_ = type;
  link_started_ = true;

  worker_.post("logger link start", life_.guard([this, transport] {
    LgxApi& api = parts_.api;
    api.shutdown_api();
    if (stopping_) return;
    api.set_detect_win_callback(life_.guard([this](const VersionConfig& v) { vq_detect_win(v); }));
    api.set_detect_fail_callback(life_.guard([this] { vq_detect_fail(); }));
    api.set_detect_activity_callback(life_.guard([this](const std::string& device) { vq_detect_activity(device); }));
    api.init_api(transport);
    api.run_auto_detect();
  }));
}

void LinkController::_restart_comms() {
  if (stopping_) return;
  worker_.post("pumps", life_.guard([this] {
    parts_.data_bus_pump.stop();
    parts_.status_pump.stop();
  }));
  init_vq_comms();
}

// ------------------------------------------------------------------------------------------ link callbacks

void LinkController::vq_detect_win(const VersionConfig& version) {
  {
    std::lock_guard lock(failure_mutex_);
    failure_shown_.clear();
  }
  // The logger answers: why it could not be reached is no longer true.
  parts_.notices.withdraw_toast(LINK_NOTICE);
  // A search that ends while the application stops starts no pump behind the stop round's steps.
  if (stopping_) return;
  if (!version.is_compatible_version()) {
    parts_.notices.ok_popup("Incompatible Firmware", incompatible_firmware_message(version));
    return;
  }
  const std::string version_text = version.git_info.empty() ? "v" + version.version_string() : version.git_info;
  parts_.notices.showStatus(shown_outside_text(version.friendlyName, LOGGER_NAME_CHARACTERS) + " " +
                                shown_outside_text(version_text, LOGGER_NAME_CHARACTERS),
                            false);
  auto comms = parts_.api.comms();
  parts_.data_bus_pump.start(parts_.databus, parts_.api, parts_.recorder, comms && comms->supports_auto_streaming());
  parts_.status_pump.start(parts_.api);
  run_on_gui(life_.guard([this, version] {
    emit data_connected(true);
    // Decided when the read would start: a file opened since the logger was found is not read over.
    after_next_frame([version](LinkController& link) { link.on_logger_found(version); });
  }));
}

void LinkController::on_logger_found(const VersionConfig& found) {
  tell_unsaved_write(found);
  if (!parts_.config.loaded) {
    on_read_config();
    return;
  }
  // The one connected now (found on the search thread, connected since); none when it is gone again.
  const std::optional<LoggerIdentity> connected = parts_.api.connected_logger();
  const ConfigSource& source = parts_.config.source;
  if (!source.of_another_logger(connected)) {
    // The configuration's own logger is back: what the notice said is no longer so.
    if (source.logger) parts_.notices.withdraw_popup(LINK_ANOTHER_LOGGER_NOTICE);
    parts_.notices.showActivity("Connected");
    return;
  }
  // Another logger behind the same port, or one that cannot be told apart: nothing of the configuration shown
  // is known to be its own.
  const std::string was = vlog::outside_text(source.logger->version.to_string());
  if (!parts_.config.stale()) {
    vlog::info("VelquistApp: another logger found ({} in place of {}): reading its configuration",
               vlog::outside_text(found.to_string()), was);
    on_read_config();
    return;
  }
  vlog::info("VelquistApp: another logger found ({} in place of {}): the changes not yet written are kept",
             vlog::outside_text(found.to_string()), was);
  parts_.notices.showActivity("Connected");
  parts_.notices.state_popup(LINK_ANOTHER_LOGGER_NOTICE, ANOTHER_LOGGER_TITLE,
                             link_another_logger_text(found, source.logger->version));
}

void LinkController::vq_detect_fail() {
  // A reason the user can act on (a port another program holds, a permission refused) stays in the
  // toolbar in place of "Connecting..."; it is told once more as a toast whenever it changes.
  // The toast says the newest reason only while it holds: a port that comes back takes it away.
  const std::string reason = parts_.api.last_search_failure();
  bool changed = false;
  {
    std::lock_guard lock(failure_mutex_);
    changed = reason != failure_shown_;
    failure_shown_ = reason;
  }
  if (reason.empty()) {
    parts_.notices.showStatus("Connecting...", true);
    if (changed) parts_.notices.withdraw_toast(LINK_NOTICE);
  } else {
    parts_.notices.showStatus(reason, true);
    if (changed) parts_.notices.state_toast(LINK_NOTICE, reason);
  }
  frame_clock().schedule_once(life_.guard([this](double) {
                                if (stopping_) return;
                                auto comms = parts_.api.comms();
                                if (!comms || !comms->isOpen()) parts_.api.run_auto_detect();
                              }),
                              DETECT_RETRY_DELAY);
}

void LinkController::vq_detect_activity(const std::string& device) {
  {
    // The search goes on, but the reason it failed stays readable until it changes.
    std::lock_guard lock(failure_mutex_);
    if (!failure_shown_.empty()) return;
  }
  parts_.notices.showActivity("Searching " + device);
}

void LinkController::_on_lgx_disconnect() {
  run_on_gui(life_.guard([this] { emit data_connected(false); }));
}

// ------------------------------------------------------------------------------------------ configuration

void LinkController::on_read_config(bool asked) {
  // Shown before the read starts, so an answer that comes at once finds it there to end.
  parts_.notices.showActivity(READING_CONFIG_ACTIVITY);
  const int read = ++reads_;
  try {
    parts_.api.getLgxCfg(
        parts_.config,
        life_.guard([this, asked](LgxConfig& read) {
          vlog::info("VelquistApp: configuration read");
          // The configuration is the connected logger's now (LgxConfig::source).
          parts_.notices.withdraw_popup(LINK_ANOTHER_LOGGER_NOTICE);
          unsaved_write_read(read.versionConfig, asked);
          parts_.notices.endActivity(READING_CONFIG_ACTIVITY, "");
          for (const auto& listener : config_listeners_) {
            if (!listener.on_config_updated) continue;
            after_next_frame([fn = listener.on_config_updated](LinkController& link) { fn(link.parts_.config); });
          }
        }),
        life_.guard([this](const std::string& error) {
          parts_.notices.endActivity(READING_CONFIG_ACTIVITY, "Error reading configuration");
          parts_.notices.toast("Error reading configuration. Check your connection");
          vlog::error("VelquistApp:Error reading configuration: {}", error);
          read_failed(error);
        }),
        life_.guard([this, read] {
          vlog::info("VelquistApp: configuration read, not taken: the one shown changed meanwhile");
          parts_.notices.endActivity(READING_CONFIG_ACTIVITY, "");
          // A newer read is under way: its outcome is the one to tell.
          if (read == reads_) parts_.notices.ok_popup(READ_KEPT_TITLE, READ_KEPT_TEXT);
          read_failed("kept");
        }));
  } catch (const std::exception& e) {
    vlog::error("VelquistApp: could not start reading the configuration: {}", e.what());
    parts_.notices.endActivity(READING_CONFIG_ACTIVITY, "");
    parts_.notices.ok_popup("Warning", "Command failed. Ensure you have selected a correct serial port");
    read_failed(e.what());
  }
}

void LinkController::read_failed(const std::string& error) {
  for (const auto& listener : config_listeners_) {
    if (listener.on_config_read_failed) listener.on_config_read_failed(error);
  }
}

void LinkController::on_write_config() {
  const std::optional<LoggerIdentity> connected = parts_.api.connected_logger();
  const ConfigSource& source = parts_.config.source;
  if (!source.of_another_logger(connected)) {
    if (!connected || !ask_before_file_write(*connected)) write_config();
    return;
  }
  const LoggerIdentity to = *connected;
  const std::vector<std::string> held = parts_.config.held_sections();
  const std::string question = link_write_other_text(to.version, source.logger->version, held);
  parts_.notices.confirm_popup(WRITE_OTHER_TITLE, question, "WRITE", life_.guard([this, to, held](bool write) {
    if (!write) {
      parts_.notices.showActivity("Nothing was written");
      return;
    }
    const std::optional<LoggerIdentity> now = parts_.api.connected_logger();
    if (!now || now->link != to.link) {
      parts_.notices.ok_popup("Error Writing",
                              "The logger changed while you were asked.\nNothing was written: write again.");
      return;
    }
    // What changed alone would leave that logger's own settings under those shown here; what the configuration
    // holds nothing of (never read, opened or edited) is not the user's to write, and stays as it is there.
    for (const std::string& key : held) parts_.config.set_section_stale(key, true);
    write_config();
  }));
}

bool LinkController::ask_before_file_write(const LoggerIdentity& to) {
  const std::optional<VersionConfig>& file = parts_.config.source.file_logger;
  std::vector<std::string> replaced = parts_.config.opened_file_sections();
  // A file of the connected logger's model is its own; one that does not say whose it is may be any logger's.
  if (!file || replaced.empty() || (!file->name.empty() && file->name == to.version.name)) return false;
  // The sections the logger holds, where the link knows what it holds; the others stay out of the write anyway.
  if (const std::optional<Capabilities> holds = parts_.api.logger_capabilities()) {
    std::erase_if(replaced, [&](const std::string& key) { return !LgxConfig::logger_holds(*holds, key); });
    if (replaced.empty()) return false;
  }
  vlog::info("VelquistApp: a file of {} is to be written to {}: asking first", vlog::outside_text(file->to_string()),
             vlog::outside_text(to.version.to_string()));
  const std::string question = link_write_file_text(to.version, *file, replaced);
  parts_.notices.confirm_popup(WRITE_OTHER_TITLE, question, "WRITE", life_.guard([this, to](bool write) {
    if (!write) {
      parts_.notices.showActivity("Nothing was written");
      return;
    }
    const std::optional<LoggerIdentity> now = parts_.api.connected_logger();
    if (!now || now->link != to.link) {
      parts_.notices.ok_popup("Error Writing",
                              "The logger changed while you were asked.\nNothing was written: write again.");
      return;
    }
    write_config();
  }));
  return true;
}

void LinkController::write_config() {
  try {
    const bool sending = parts_.api.writeLgxCfg(
        parts_.config,
        life_.guard([this](const Json&) {
          // The client has taken what was written into the configuration, which is that logger's now: the
          // listeners hear it as it is.
          vlog::info("VelquistApp: Config written");
          parts_.notices.withdraw_popup(LINK_ANOTHER_LOGGER_NOTICE);
          parts_.notices.endActivity(WRITING_CONFIG_ACTIVITY, "Writing completed");
          parts_.data_bus_pump.meta_is_stale();
          for (const auto& listener : config_listeners_) {
            if (!listener.on_config_written) continue;
            after_next_frame([fn = listener.on_config_written](LinkController& link) { fn(link.parts_.config); });
          }
          // Written to a logger that holds more than the configuration knows of (a smaller logger's, a file's):
          // the rest of its settings are read, so what is shown, saved and written next is that logger's.
          const std::optional<Capabilities> holds = parts_.api.logger_capabilities();
          if (holds && !parts_.config.stale() && !parts_.config.holds_all_of(*holds)) {
            vlog::info("VelquistApp: the logger written to holds more than the configuration: reading it");
            after_next_frame([](LinkController& link) { link.on_read_config(); });
          }
        }),
        life_.guard([this](const std::string& error) {
          parts_.notices.endActivity(WRITING_CONFIG_ACTIVITY, "");
          parts_.notices.ok_popup("Error Writing", "Could not write configuration:\n\n" + error);
        }),
        life_.guard([this](const WriteCutOffer& offer, const std::function<void(bool)>& answer) {
          parts_.notices.confirm_popup(offer.cuts() ? WRITE_CUT_TITLE : WRITE_TWINS_TITLE, offer.text, "WRITE",
                                       life_.guard([this, answer](bool write) {
                                         parts_.notices.showActivity(write ? WRITING_CONFIG_ACTIVITY : "Nothing was written");
                                         answer(write);
                                       }));
        }));
    // A configuration the logger cannot hold is refused at once (the popup says why), and one that waits
    // for the user's answer sends nothing yet.
    if (sending) parts_.notices.showActivity(WRITING_CONFIG_ACTIVITY);
  } catch (const std::exception& e) {
    vlog::error("VelquistApp: could not start writing the configuration: {}", e.what());
    parts_.notices.ok_popup("Warning", "Command failed. Ensure you have selected a correct serial port");
  }
}

void LinkController::tell_unsaved_write(const VersionConfig& found) {
  const std::optional<std::string> notice = unsaved_writes_.notice(found);
  if (!notice) return;
  // A write of this run that stopped said so as it failed, and what it was to write is still to write here.
  const bool this_run = std::any_of(written_this_run_.begin(), written_this_run_.end(),
                                    [&](const VersionConfig& v) { return UnsavedWrites::stands_for(v, found); });
  if (this_run) return;
  vlog::info("VelquistApp: a configuration write to {} stopped before it was saved", vlog::outside_text(found.to_string()));
  unsaved_told_ = found;
  parts_.notices.state_popup(LINK_UNSAVED_WRITE_NOTICE, UnsavedWrites::NOTICE_TITLE, *notice);
}

void LinkController::unsaved_write_read(const VersionConfig& logger, bool asked) {
  // The read took the logger's configuration whole: nothing of an earlier note is marked in it.
  parts_.config.source.unsaved_marked_at.reset();
  if (asked) {
    // The user has seen what the logger holds.
    forget_unsaved_write(logger);
    return;
  }
  const std::optional<UnsavedWrites::Entry> entry = unsaved_writes_.find(logger);
  if (!entry) return;
  // What the logger runs with was read as if it were saved: WRITE saves those sections, as the notice says.
  // They are no change of the user's, so READ shows the logger's without asking about them.
  for (const std::string& key : entry->sections) parts_.config.set_section_stale(key, true);
  parts_.config.source.unsaved_marked_at = parts_.config.revision();
}

void LinkController::forget_unsaved_write(const VersionConfig& logger) {
  unsaved_writes_.forget(logger);
  if (!unsaved_told_ || !UnsavedWrites::stands_for(*unsaved_told_, logger)) return;
  unsaved_told_.reset();
  parts_.notices.withdraw_popup(LINK_UNSAVED_WRITE_NOTICE);
}

void LinkController::_on_load_config(const LgxConfig& config) {
  // Without a logger the dashboard shows the channels of the opened file, once the dashboard exists.
  (void)config;
}

// ------------------------------------------------------------------------------------------ preferences

void LinkController::_on_preference_change(const std::string& section, const std::string& key,
                                           const std::string& value) {
  if (section != kLinkPrefs || key != "conn_type") return;
  if (!on_gui_thread()) {
    post_to_gui(life_.guard([this, section, key, value] { _on_preference_change(section, key, value); }));
    return;
  }
  if (!parts_.settings.userPrefs().first_load_finished()) {
    // The stored choice arriving with the first load: restart only when the link runs on another type,
    // and keep the last known device so that the search still tries it first.
    // A value replaced since the load has its own event.
    if (parts_.settings.conn_type() != std::optional(value)) return;
    const std::optional<std::string> wanted = options_.conn_type ? options_.conn_type : std::optional(value);
    if (!link_started_ || (link_conn_type_ && wanted && link_lower(*link_conn_type_) == link_lower(*wanted))) return;
  } else {
    parts_.settings.set_last_known_device("");
  }
  vlog::info("VelquistApp: VQ connection type changed to {}, restarting comms", value);
  after_next_frame([](LinkController& link) { link._restart_comms(); });
}

}  // namespace velquist
