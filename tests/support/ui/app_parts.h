#pragma once
// The objects the application's controllers work with, built as the application builds them but
// without a window: settings over a temporary user folder (preferences as a previous run left them),
// the logger link with its waits shortened, the data bus, both pumps, the configuration and a recorder
// of what would be shown. The link controller is made by make_link().
#include "api/lgxapi.h"
#include "databus/databus.h"
#include "databus/databus_factory.h"
#include "databus/databus_pump.h"
#include "settings/system_settings.h"
#include "status/status_pump.h"
#include "support/fake_app_notices.h"
#include "support/test_paths.h"
#include "util/json.h"
#include "views/app/link_controller.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace velquist::test {

inline LgxApiTimings quick_link_timings() {
  LgxApiTimings t;
  t.DEFAULT_MSG_RX_TIMEOUT = 0.05;
  t.AUTODETECT_COOLOFF_TIME = 0.01;
  t.COMMS_KEEP_ALIVE_TIMEOUT = 0.05;
  t.NO_DATA_AVAILABLE_DELAY = 0.005;
  t.COMMAND_SEQUENCE_TIMEOUT = 0.02;
  t.PORT_NOT_OPEN_DELAY = 0.01;
  t.RX_ERROR_DELAY = 0.005;
  t.RX_RECOVERY_DELAY = 0.01;
  return t;
}

class AppParts {
 public:
  ~AppParts() {
    if (api) api->shutdown_api();
    link.reset();
    api.reset();
  }

  std::string user_dir() const { return dir.path().toStdString(); }

  // Stores "preferences" options as a previous run would have left them; call before build().
  void store_prefs(const Json& preferences) const {
    Json doc{{"general_prefs", {{"preferences", preferences}}}};
    json::write_file_atomic(std::filesystem::path(user_dir()) / "prefs.json", json::to_file(doc));
  }

  // Settings (waiting until the stored preferences are in memory), link and data bus.
  bool build() {
    settings = std::make_unique<SystemSettings>(user_dir(), VELQUIST_SOURCE_DIR);
    if (!settings->userPrefs().wait_until_loaded(5.0)) return false;
    LgxApiOptions options;
    options.timings = quick_link_timings();
    api = std::make_unique<LgxApi>(settings.get(), nullptr, nullptr, options);
    databus = DataBusFactory().create_standard_databus(settings->systemChannels());
    return true;
  }

  // The link controller over these parts; the preferences' change events reach it.
  LinkController& make_link(LinkOptions options = {}) {
    link = std::make_unique<LinkController>(
        LinkParts{*settings, *api, *databus, data_bus_pump, status_pump, config, notices}, std::move(options));
    settings->userPrefs().bind_on_pref_change(
        [this](const std::string& s, const std::string& k, const std::string& v) { link->_on_preference_change(s, k, v); });
    return *link;
  }

  QTemporaryDir dir;
  FakeAppNotices notices;
  std::unique_ptr<SystemSettings> settings;
  std::unique_ptr<LgxApi> api;
  std::unique_ptr<DataBus> databus;
  DataBusPump data_bus_pump;
  StatusPump status_pump;
  LgxConfig config;
  std::unique_ptr<LinkController> link;
};

}  // namespace velquist::test
