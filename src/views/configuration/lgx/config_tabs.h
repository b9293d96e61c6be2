#pragma once
// The capability-dependent tabs of the configuration screen, in the order they are shown: one row per
// tab with its title, the capability test that makes it present, and the builder that makes its model
// with the keywords the tab needs. This list is the one place a new tab is plugged in.
#include "config/capabilities.h"
#include "settings/platform_folders.h"
#include "views/configuration/base_config_view.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquist {

class ConfigViewUi;
class DataBus;
class FirmwareManagementController;
class StatusPump;

// What the screen holds and hands to the tab builders (and to the fixed tabs).
struct ConfigViewContext {
  LgxConfig* vq_config = nullptr;
  LgxApi* vq_api = nullptr;
  DataBus* databus = nullptr;
  StatusPump* status_pump = nullptr;
  SystemSettings* settings = nullptr;
  std::string base_dir;
  TrackManager* track_manager = nullptr;
  PresetManager* preset_manager = nullptr;
  std::shared_ptr<vantri::VantriAPI> vantri;
  HostPlatform platform = current_platform();
  // The application's firmware update logic (the Firmware tab shows a placeholder without it).
  FirmwareManagementController* firmware = nullptr;
  // The screen's popups and choosers (set by the screen when it is initialised).
  ConfigViewUi* ui = nullptr;

  // settings->runtimeChannels(), or null without settings.
  RuntimeChannels* runtime_channels() const;
};

struct ConfigTabSpec {
  // The tab's title for the logger's capabilities (one title for most tabs).
  std::function<QString(const Capabilities&)> title;
  // Whether the logger's capabilities call for the tab.
  std::function<bool(const Capabilities&)> present;
  // Builds the tab's model; the screen binds it and fills it.
  std::function<std::unique_ptr<BaseConfigView>(const ConfigViewContext&)> build;
};

// Every capability-dependent tab, in tab order.
const std::vector<ConfigTabSpec>& config_tab_specs();
// The titles of the tabs present for these capabilities, in tab order.
std::vector<QString> config_tab_titles(const Capabilities& capabilities);

// A tab whose editor is built by later work: it shows its title and edits nothing. QML knows it as
// PlaceholderConfigModel (PlaceholderConfigView.qml draws it).
class PlaceholderConfigView : public BaseConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(PlaceholderConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString title READ title CONSTANT)

 public:
  explicit PlaceholderConfigView(QString title, ConfigViewKeywords keywords = {}, QObject* parent = nullptr)
      : BaseConfigView(std::move(keywords), parent), title_(std::move(title)) {}

  QString title() const { return title_; }
  void on_config_updated(LgxConfig& /*config*/) override {}
  QString view_qml() const override { return QStringLiteral("views/configuration/PlaceholderConfigView.qml"); }

 private:
  QString title_;
};

}  // namespace velquist
