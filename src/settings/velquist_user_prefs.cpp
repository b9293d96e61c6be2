/*
 * Layers an application's own defaults, folder repair and typed accessors over the general
 * preference store. Values start as default texts in the config, the base class loads the user's
 * file over them, and validation then replaces folder preferences that no longer point to a
 * folder. Accessors for the selected track and the cameras go through the text getters and
 * setters, which raise preference events. Alert rules take a separate path: live collections are
 * swapped in memory, a save is requested, and listeners receive the collection that was displaced.
 */
#include "settings/velquist_user_prefs.h"

#include "util/log.h"

#include <QFileInfo>
#include <QString>

#include <filesystem>
#include <optional>
#include <system_error>

namespace velquist {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a path that cannot be examined, for instance for lack of
// permission, count as no folder instead of throwing.
bool is_folder(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

bool is_writable_folder(const std::string& path) {
  if (!is_folder(path)) return false;
  QFileInfo info(QString::fromStdString(path));
  return info.isWritable();
}

}  // namespace

// Platforms other than the two named fall through to "USB", so a new enum value gets that without
// a change here.
std::string default_connection_type(HostPlatform platform) {
  switch (platform) {
    case HostPlatform::Android:
      return "BTLE";
    case HostPlatform::IOS:
      return "WiFi";
    default:
      return "USB";
  }
}

VelquistUserPrefs::VelquistUserPrefs(Key key, std::string data_dir, std::string user_files_dir)
    : UserPrefs(key, std::move(data_dir), std::move(user_files_dir)) {}

std::shared_ptr<VelquistUserPrefs> VelquistUserPrefs::create_instance(const std::string& data_dir,
                                                                      const std::string& user_files_dir) {
  // make() starts the load only once the object is fully constructed, so virtual calls reach the
  // overrides in this class. Its deleter joins the worker threads before destruction, so none can
  // call into a half-destroyed object.
  return make<VelquistUserPrefs>(data_dir, user_files_dir);
}

std::string VelquistUserPrefs::get_default_connection_type() { return default_connection_type(current_platform()); }

// Values are stored as texts even where they are numbers or JSON, because the getters parse on
// reading. A section has to be added before its options: the getters and setters throw for a
// missing section, which is why even the option-less help section is created.
void VelquistUserPrefs::set_config_defaults() {
  auto& c = config();
  const std::string& files = user_files_dir();

  c.adddefaultsection(kHelp);

  c.adddefaultsection(kPreferences);
  c.setdefault(kPreferences, "distance_units", "miles");
  c.setdefault(kPreferences, "temperature_units", "Fahrenheit");
  c.setdefault(kPreferences, "show_laptimes", "1");
  c.setdefault(kPreferences, "startup_screen", "Home Page");
  c.setdefault(kPreferences, "full_screen_mode", "0");
  c.setdefault(kPreferences, "preset_file_dir", files);
  c.setdefault(kPreferences, "config_file_dir", files);
  c.setdefault(kPreferences, "dbc_file_dir", files);
  c.setdefault(kPreferences, "export_file_dir", files);
  c.setdefault(kPreferences, "firmware_dir", files);
  c.setdefault(kPreferences, "import_datalog_dir", files);
  c.setdefault(kPreferences, "import_video_dir", files);
  c.setdefault(kPreferences, "import_image_dir", files);
  c.setdefault(kPreferences, "send_telemetry", "0");
  c.setdefault(kPreferences, "record_session", "1");
  c.setdefault(kPreferences, "global_help", "True");
  c.setdefault(kPreferences, "conn_type", get_default_connection_type());
  c.setdefault(kPreferences, "display_orientation", "Any");

  c.adddefaultsection(kDashboardPreferences);
  c.setdefault(kDashboardPreferences, "last_dash_screen", "5x_gauge_view");
  c.setdefault(kDashboardPreferences, "pitstoptimer_enabled", "1");
  c.setdefault(kDashboardPreferences, "pitstoptimer_trigger_speed", "5");
  c.setdefault(kDashboardPreferences, "pitstoptimer_alert_speed", "25");
  c.setdefault(kDashboardPreferences, "pitstoptimer_exit_speed", "55");
  c.setdefault(kDashboardPreferences, "pittocaralerts_enabled", "1");
  c.setdefault(kDashboardPreferences, "pittocaralerts_timeout", "60");
  c.setdefault(kDashboardPreferences, "alerts_dwell_time", "2");
  c.setdefault(kDashboardPreferences, "alerts_minimize_time", "5");
  c.setdefault(kDashboardPreferences, "remote_dash_nav_enabled", "1");
  c.setdefault(kDashboardPreferences, "last_channel_meta", "{}");
  c.setdefault(kDashboardPreferences, "bottom_gauge_bar_enabled", "1");
  c.setdefault(kDashboardPreferences, "camera_preferences", kDefaultCameraPreferences);

  c.adddefaultsection(kTrackDetection);
  c.setdefault(kTrackDetection, "last_selected_track_id", "0");
  c.setdefault(kTrackDetection, "last_selected_track_timestamp", "0");
  c.setdefault(kTrackDetection, "user_cancelled_location", "0,0");

  c.adddefaultsection(kAnalysisPreferences);
  c.setdefault(kAnalysisPreferences, "selected_sessions_laps", json::to_wire(Json{{"sessions", Json::object()}}));
  // Joined in the form get_pref_list splits again: names "A" and "B" give "A,B", with no comma
  // before the first. A name holding a comma would come back as two channels.
  std::string channels;
  for (const auto& name : DEFAULT_ANALYSIS_CHANNELS) channels += (channels.empty() ? "" : ",") + name;
  c.setdefault(kAnalysisPreferences, "selected_analysis_channels", channels);

  c.adddefaultsection(kSetup);
  c.setdefault(kSetup, "setup_enabled", "1");
}

void VelquistUserPrefs::validate_prefs() {
  vlog::info("VelquistUserPrefs: Validating preferences");
  for (const auto& option : REPAIRED_DIR_OPTIONS) check_set_default_dir(kPreferences, option, user_files_dir());
}

// Leaves a preference alone while it names an existing folder, even one that is not writable;
// writability is demanded only of a replacement. The section must exist, since get_pref throws
// otherwise.
void VelquistUserPrefs::check_set_default_dir(const std::string& section, const std::string& option,
                                              const std::string& default_dir) {
  const std::optional<std::string> current = get_pref(section, option);
  if (current && is_folder(*current)) return;

  // The folder a preference is put to must be one the user can work in: the given default, created
  // when only its last step is missing, else the data folder.
  std::optional<std::string> target;
  if (is_writable_folder(default_dir)) {
    target = default_dir;
  } else if (!default_dir.empty()) {
    std::error_code ec;
    const fs::path wanted(default_dir);
    // create_directory makes one level only, so the parent must already be there: for "/a/b/c",
    // "c" is created when "/a/b" exists, and nothing is created when "/a/b" is missing. A default
    // that exists but is a file or not writable fails the first test and leaves the data folder as
    // the next choice.
    if (!fs::exists(wanted, ec) && wanted.has_parent_path() && fs::is_directory(wanted.parent_path(), ec) &&
        fs::create_directory(wanted, ec) && is_writable_folder(default_dir)) {
      vlog::info("VelquistUserPrefs: created default dir {}", default_dir);
      target = default_dir;
    }
  }
  if (!target && is_writable_folder(data_dir())) {
    vlog::warning("VelquistUserPrefs: default dir {} for {}:{} cannot be used; using the data dir {}", default_dir,
                  section, option, data_dir());
    target = data_dir();
  }
  // With no usable folder the stored text stays as it was, so a folder that is only temporarily
  // absent is found again later.
  if (!target) {
    vlog::warning("VelquistUserPrefs: no usable folder for {}:{}; neither {} nor {} can be used", section, option,
                  default_dir, data_dir());
    return;
  }

  // A missing option is filled directly in the config, which raises no change event and requests
  // no save here. Replacing a stale path below goes through set_pref, which does both.
  if (!current) {
    config().setdefault(section, option, *target);
    vlog::info("VelquistUserPrefs: setting default dir for {}:{} to {}", section, option, *target);
    return;
  }
  if (*current == *target) return;  // the default folder itself, which now exists
  vlog::info("VelquistUserPrefs: Current dir ({}) for {}:{} does not exist; setting default path {}", *current, section,
             option, *target);
  set_pref(section, option, *target);
}

std::string VelquistUserPrefs::datastore_location() const {
  return (fs::path(data_dir()) / kDatastoreFileName).string();
}

std::vector<std::string> VelquistUserPrefs::get_all_alertrules_channels() const { return alert_channels(); }

// For a channel without rules the caller gets a new collection that is not in the store. Rules
// added to it are kept only if it is then passed to set_alertrules.
UserPrefs::AlertCollectionPtr VelquistUserPrefs::get_alertrules(const std::string& channel) const {
  if (auto found = find_alert_collection(channel)) return found;
  return std::make_shared<AlertRuleCollection>(channel);
}

void VelquistUserPrefs::set_alertrules(const std::string& channel, AlertCollectionPtr collection) {
  // Fetched before the swap, since afterwards the store no longer holds it; this pointer keeps the
  // old collection alive while listeners run.
  AlertCollectionPtr old = find_alert_collection(channel);
  put_alert_collection(channel, collection);
  save();
  // Compares identity, not content: handing back the same object after editing it in place saves
  // but notifies nobody, and neither does a channel's first collection.
  if (old && old != collection) alertrules_replaced_.notify(channel, old);
}

// Deleting a channel that has no collection still requests a save, but sends no notice.
void VelquistUserPrefs::delete_alertrules(const std::string& channel) {
  AlertCollectionPtr old = find_alert_collection(channel);
  erase_alert_collection(channel);
  save();
  if (old) alertrules_replaced_.notify(channel, old);
}

std::string VelquistUserPrefs::get_last_selected_track_id() const {
  return get_pref(kTrackDetection, "last_selected_track_id", "0");
}

// Gives 0 both when the option is missing and when its text is not a whole number.
long long VelquistUserPrefs::get_last_selected_track_timestamp() const {
  return get_pref_int(kTrackDetection, "last_selected_track_timestamp", 0);
}

std::string VelquistUserPrefs::get_user_cancelled_location() const {
  return get_pref(kTrackDetection, "user_cancelled_location", "0,0");
}

// The values change one at a time, and set_pref dispatches before the next is stored. A handler
// reacting to a new track id therefore still reads the previous timestamp and location.
void VelquistUserPrefs::set_last_selected_track(const std::string& track_id, long long timestamp,
                                                const std::string& user_cancelled_location) {
  set_pref(kTrackDetection, "last_selected_track_id", track_id);
  set_pref(kTrackDetection, "last_selected_track_timestamp", timestamp);
  set_pref(kTrackDetection, "user_cancelled_location", user_cancelled_location);
  // Requests a write even when none of the three values changed, a case in which set_pref does not
  // save.
  save();
}

// Returns the stored text unparsed, in the form format_camera_urls produced when it was last set
// through the setter below.
std::string VelquistUserPrefs::get_dashboard_camera_urls() const {
  return get_pref(kDashboardPreferences, "camera_preferences", kDefaultCameraPreferences);
}

void VelquistUserPrefs::set_dashboard_camera_urls(const CameraUrls& camera_urls) {
  set_pref(kDashboardPreferences, "camera_preferences", format_camera_urls(camera_urls));
  save();
}

}  // namespace velquist
