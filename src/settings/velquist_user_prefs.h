#pragma once
// The application's preferences store: every default general preference, the repair of folder
// preferences that point nowhere, and the small accessors other parts of the program use (alert rules,
// the dashboard's track choice and camera addresses, the session store's location).
#include "settings/camera_urls.h"
#include "settings/platform_folders.h"
#include "settings/user_prefs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquist {

// The platform's default connection type: "BTLE" on Android, "WiFi" on iOS, "USB" elsewhere.
std::string default_connection_type(HostPlatform platform);

class VelquistUserPrefs : public UserPrefs {
 public:
  // The analysis screen's channels until the user picks some; also its fallback list.
  static inline const std::vector<std::string> DEFAULT_ANALYSIS_CHANNELS{"Speed"};

  // Section names of the general preferences, in the order the defaults create them.
  static constexpr const char* kHelp = "help";
  static constexpr const char* kPreferences = "preferences";
  static constexpr const char* kDashboardPreferences = "dashboard_preferences";
  static constexpr const char* kTrackDetection = "track_detection";
  static constexpr const char* kAnalysisPreferences = "analysis_preferences";
  static constexpr const char* kSetup = "setup";

  static constexpr const char* kDefaultCameraPreferences = "{'0': '', '1': ''}";
  static constexpr const char* kDatastoreFileName = "datastore.sq3";

  // The folder options put right at every validation, in this order; the other folder options
  // (preset_file_dir, dbc_file_dir, import_image_dir) are left as the user set them.
  static inline const std::vector<std::string> REPAIRED_DIR_OPTIONS{"config_file_dir", "export_file_dir", "firmware_dir",
                                                                    "import_datalog_dir", "import_video_dir"};

  VelquistUserPrefs(Key key, std::string data_dir, std::string user_files_dir);

  // Constructs the store and starts loading prefs.json from data_dir.
  static std::shared_ptr<VelquistUserPrefs> create_instance(const std::string& data_dir,
                                                            const std::string& user_files_dir);

  // "BTLE" on Android, "WiFi" on iOS, "USB" on every other platform.
  static std::string get_default_connection_type();

  // Keeps a folder option pointing at a folder: a missing option gets default_dir as its default (no
  // save, no event); one that names no existing folder is set to default_dir (saved, announced). The
  // folder it is set to must exist and be writable: a missing default_dir is created, and when that
  // fails the data folder serves instead; when neither can be used the option is left as it is.
  void check_set_default_dir(const std::string& section, const std::string& option, const std::string& default_dir);

  // data_dir joined with "datastore.sq3": the session store.
  std::string datastore_location() const;

  // ---- alert rules ("alerts" section) ----
  std::vector<std::string> get_all_alertrules_channels() const;
  // The channel's live collection; a new empty one (not stored) when the channel has none.
  AlertCollectionPtr get_alertrules(const std::string& channel) const;
  // Stores the collection under the channel (replacing any earlier one), then saves.
  void set_alertrules(const std::string& channel, AlertCollectionPtr collection);
  // Removes the channel's entry when present, then saves.
  void delete_alertrules(const std::string& channel);
  // Handlers of (channel, collection no longer stored), called on the storing thread after a
  // set_alertrules that replaced another collection or a delete_alertrules that removed one; the alert
  // engine withdraws what the old collection applied.
  ListenerHandle bind_on_alertrules_replaced(std::function<void(const std::string&, const AlertCollectionPtr&)> fn) {
    return alertrules_replaced_.add(std::move(fn));
  }
  bool unbind_on_alertrules_replaced(ListenerHandle handle) { return alertrules_replaced_.remove(handle); }

  // ---- the dashboard's track auto-setup ----
  std::string get_last_selected_track_id() const;
  // Unix seconds; 0 when the stored text is no whole number.
  long long get_last_selected_track_timestamp() const;
  // "latitude,longitude" of the place where the user last declined a track choice.
  std::string get_user_cancelled_location() const;
  void set_last_selected_track(const std::string& track_id, long long timestamp,
                               const std::string& user_cancelled_location = "0,0");

  // ---- the dashboard's camera addresses: camera id -> address ----
  // The stored text; parse it with parse_camera_urls().
  std::string get_dashboard_camera_urls() const;
  void set_dashboard_camera_urls(const CameraUrls& camera_urls);

 protected:
  void set_config_defaults() override;
  // The folder repair; runs on the GUI thread after the first load and after every import.
  void validate_prefs() override;

 private:
  ListenerList<const std::string&, const AlertCollectionPtr&> alertrules_replaced_{"VelquistUserPrefs"};
};

}  // namespace velquist
