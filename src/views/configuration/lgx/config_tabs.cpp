/*
 * Turns a logger's capabilities into the configuration screen's tabs by way of one table of
 * closures. ConfigViewModel::init_screen keeps the rows whose test passes and takes their titles
 * at once, but runs a row's builder only once its tab is first shown, so listing the tabs creates
 * no view. A builder reads the ConfigViewContext at that moment and passes its view a chosen part
 * of it, mostly as ConfigViewKeywords. The configuration's values come afterwards, when build_tab
 * calls on_config_updated on the new view.
 */
#include "views/configuration/lgx/config_tabs.h"

#include "settings/system_settings.h"
#include "views/configuration/channels/analog_channels_view.h"
#include "views/configuration/channels/can_channels_view.h"
#include "views/configuration/channels/can_config_view.h"
#include "views/configuration/channels/imu_channels_view.h"
#include "views/configuration/channels/io_channels_view.h"
#include "views/configuration/channels/obd2_channels_view.h"
#include "views/configuration/lgx/auto_control_config_view.h"
#include "views/configuration/lgx/driver_id_view.h"
#include "views/configuration/lgx/firmware_management_view.h"
#include "views/configuration/lgx/gps_channels_view.h"
#include "views/configuration/lgx/lua_scripting_view.h"
#include "views/configuration/lgx/telemetry/telemetry_config_view.h"
#include "views/configuration/lgx/tpms_view.h"
#include "views/configuration/lgx/track_config_view.h"
#include "views/configuration/lgx/wireless/wireless_config_view.h"

namespace velquist {

RuntimeChannels* ConfigViewContext::runtime_channels() const {
  // The pointer is borrowed from the settings object, so it must not be used after the settings
  // are gone.
  return settings ? &settings->runtimeChannels() : nullptr;
}

namespace {

// Takes the capabilities only to fit ConfigTabSpec::present; its tabs are listed for any logger,
// and also before there is a configuration.
bool always(const Capabilities&) { return true; }

// The closure holds its own QString, so the table does not depend on the pointer passed in.
std::function<QString(const Capabilities&)> titled(const char* title) {
  return [t = QString(title)](const Capabilities&) { return t; };
}

// Keywords of a tab: runtime channels, preset manager, settings, link, resource folder, cloud facade;
// each builder below passes only those its tab is built with.
ConfigViewKeywords keywords(const ConfigViewContext& c, bool channels, bool presets, bool settings, bool api,
                            bool base_dir, bool vantri) {
  // A field whose flag is false stays as ConfigViewKeywords initialises it. The flags are six
  // plain bools, so two swapped ones still compile: check a row against the column heads in the
  // table. CAN Mapping, for example, passes true, true, true, false, true, true and so gets
  // everything but the link.
  ConfigViewKeywords k;
  if (channels) k.channels = c.runtime_channels();
  if (presets) k.preset_manager = c.preset_manager;
  if (settings) k.settings = c.settings;
  if (api) k.vq_api = c.vq_api;
  if (base_dir) k.base_dir = c.base_dir;
  // May still be empty here; ConfigViewModel::set_vantri hands a later facade to the views already
  // built, on the next frame.
  if (vantri) k.vantri = c.vantri;
  // Has no flag: every tab built through here gets the screen's popups, which the screen owns.
  k.ui = c.ui;
  return k;
}

// A tab built with the keywords its editor takes.
template <typename View>
std::function<std::unique_ptr<BaseConfigView>(const ConfigViewContext&)> built(bool channels, bool presets,
                                                                               bool settings, bool api,
                                                                               bool base_dir, bool vantri) {
  // The flags are captured by value because the closure lives on in the static table after this
  // call returns. The context is a parameter instead, so each build sees its current contents.
  return [=](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
    return std::make_unique<View>(keywords(c, channels, presets, settings, api, base_dir, vantri));
  };
}

}  // namespace

// The table is made on the first call and never changed. It must stay that way, as init_screen's
// builders hold references to its rows. Row order is tab order, and titles must differ, since
// ConfigViewModel finds tabs and records held-back fields by title.
const std::vector<ConfigTabSpec>& config_tab_specs() {
  //                 channels presets settings api   base_dir vantri
  static const std::vector<ConfigTabSpec> specs{
      {titled("Race Tracks"), always,
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         return std::make_unique<TrackConfigView>(keywords(c, false, false, true, true, false, false), c.status_pump,
                                                  c.databus, c.track_manager);
       }},
      {titled("GPS"), [](const Capabilities& c) { return c.has_gps(); },
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         return std::make_unique<GPSChannelsView>(c.ui);
       }},
      {titled("Race Timing"), always,
       [](const ConfigViewContext&) -> std::unique_ptr<BaseConfigView> { return std::make_unique<LapStatsView>(); }},
      {titled("Analog Sensors"), [](const Capabilities& c) { return c.has_analog(); },
       built<AnalogChannelsView>(true, true, false, false, false, true)},
      {titled("Pulse/RPM Sensors"), [](const Capabilities& c) { return c.has_timer(); },
       built<PulseChannelsView>(true, false, false, false, false, false)},
      {titled("Digital In/Out"), [](const Capabilities& c) { return c.has_gpio(); },
       built<GPIOChannelsView>(true, false, false, false, false, false)},
      {titled("Accel/Gyro"), [](const Capabilities& c) { return c.has_imu(); },
       built<ImuChannelsView>(false, false, false, true, false, false)},
      {titled("Pulse/Analog Out"), [](const Capabilities& c) { return c.has_pwm(); },
       built<AnalogPulseOutputChannelsView>(true, false, false, false, false, false)},
      {titled("CAN Bus"), always, built<CANConfigView>(false, false, false, false, false, false)},
      {titled("CAN Mapping"), [](const Capabilities& c) { return c.has_can_channel(); },
       built<CANChannelsView>(true, true, true, false, true, true)},
      {titled("OBDII"), always, built<OBD2ChannelsView>(true, true, false, false, true, true)},
      {titled("Automatic Control"), always,
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         return std::make_unique<AutoControlConfigView>(keywords(c, true, false, false, false, false, false));
       }},
      {titled("Driver ID"), [](const Capabilities& c) { return c.has_driverid(); },
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         // The popups go in twice, inside the keywords and as an argument of their own; the TPMS
         // and scripting rows do the same.
         return std::make_unique<DriverIdView>(keywords(c, false, false, false, true, true, false), c.ui);
       }},
      {titled("TPMS"), [](const Capabilities& c) { return c.has_tpms(); },
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         return std::make_unique<TpmsView>(keywords(c, false, false, false, true, true, false), c.ui);
       }},
      {titled("Wireless"), always,
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         // Points into the live configuration, so a change made to the capabilities in place shows
         // through it; null without a configuration.
         return std::make_unique<WirelessConfigView>(c.base_dir, c.vq_config,
                                                     c.vq_config ? &c.vq_config->capabilities : nullptr, c.ui,
                                                     c.platform);
       }},
      {titled("Telemetry"), always,
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         // The conditional yields a copy, unlike the pointer of the Wireless tab. A later change
         // of capabilities reaches this tab because the screen then builds its tabs again.
         return std::make_unique<TelemetryConfigView>(c.vq_config ? c.vq_config->capabilities : Capabilities{});
       }},
      {[](const Capabilities& c) { return QString(c.has_script() ? "Scripting" : "Logs"); }, always,
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         return std::make_unique<LuaScriptingView>(c.vq_config ? c.vq_config->capabilities : Capabilities{},
                                                   keywords(c, false, true, false, true, false, true), c.ui,
                                                   c.platform);
       }},
      // FirmwareManagementView of the firmware tab (link, settings).
      {titled("Firmware"), always,
       [](const ConfigViewContext& c) -> std::unique_ptr<BaseConfigView> {
         auto k = keywords(c, false, false, true, true, false, false);
         // Must come before the dereference below, as the controller is optional in the context.
         if (!c.firmware) return std::make_unique<PlaceholderConfigView>("Firmware", k);
         return std::make_unique<FirmwareManagementView>(k, *c.firmware, c.ui);
       }},
  };
  return specs;
}

std::vector<QString> config_tab_titles(const Capabilities& capabilities) {
  std::vector<QString> out;
  for (const auto& spec : config_tab_specs()) {
    // The same test and order as init_screen, without making any tab. With every has_ test false,
    // nine of the eighteen rows remain, and the scripting row is titled "Logs".
    if (spec.present(capabilities)) out.push_back(spec.title(capabilities));
  }
  return out;
}

}  // namespace velquist
