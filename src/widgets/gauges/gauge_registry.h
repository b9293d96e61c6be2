#pragma once
// The gauge type registry: the sixteen gauge types by the name configurations store, with what the host
// and the gauge editor need of each (how to build the gauge, the editor tabs after "Gauge Type", the
// channels the host always requests and the tabs whose channels the user picked). A type whose gauge is
// not built yet has a stand-in: an empty gauge naming its type.
#include "widgets/gauges/base_gauge.h"

#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QQmlEngine;

namespace velquist {

// An editor tab of a gauge type: its title, the view class it shows and the properties set on that view
// (a picker without colour override, one that may be emptied).
struct CustomizationBuilder {
  std::string title;
  std::string view;
  QVariantMap properties;
  // Builds a new tab view. Without an engine there is nothing to build: null.
  std::function<std::unique_ptr<QQuickItem>(QQmlEngine* engine)> build;
};

struct GaugeTypeRow {
  std::string display_name;
  // Builds a gauge of the type, with the given initial properties. With an engine the gauge is built
  // from its QML look; without one it is the bare gauge (logic only, nothing drawn).
  std::function<std::unique_ptr<BaseGauge>(QQmlEngine* engine, const QVariantMap& properties)> factory;
  std::vector<CustomizationBuilder> customization_builders;
  // Channels the host requests for the type whatever the user picked; "*" is every channel of the lap.
  std::optional<std::vector<std::string>> preset_channels;
  // Those of them the gauge does without (a logger that has no such channel is nothing to warn of).
  std::vector<std::string> optional_channels;
  // Tabs whose "channel" entry holds channels the user picked.
  std::optional<std::vector<std::string>> user_channel_keys;
};

// An unregistered type name.
struct GaugeTypeError : std::out_of_range {
  using std::out_of_range::out_of_range;
};

// The registry in its order, built afresh on every call (it reads the current GaugeConfig names).
std::vector<std::pair<std::string, GaugeTypeRow>> get_gauge_map();
// Type name -> display name.
std::map<std::string, std::string> get_gauges_info_from_factory();
// The type name shown as display_name, or no value.
std::optional<std::string> get_gauge_factory_name(const std::string& display_name);
// The successor of an obsolete type name ("Tiny Digital" -> "Digital"), else the name unchanged.
std::string migrate_gauge_type(const std::string& gauge_type);
// A gauge of the type. Throws GaugeTypeError for an unregistered name, std::runtime_error when its look
// cannot be built.
std::unique_ptr<BaseGauge> gauge_factory_create(const std::string& gauge_type, QQmlEngine* engine = nullptr,
                                                const QVariantMap& properties = {});
std::vector<CustomizationBuilder> gauge_factory_get_config_screen_builders(const std::string& gauge_type);
// Empty lists when the row has none.
std::vector<std::string> gauge_factory_get_preset_channels(const std::string& gauge_type);
std::vector<std::string> gauge_factory_get_optional_channels(const std::string& gauge_type);
std::vector<std::string> gauge_factory_get_user_channel_keys(const std::string& gauge_type);
// The user channel keys the gauge cannot do without: those whose tab lets the user choose no channel
// (a heat channel) are left out.
std::vector<std::string> gauge_factory_get_required_channel_keys(const std::string& gauge_type);

// The gauge_config type entry: config["Gauge Type"]["gauge"], run through migrate_gauge_type and
// written back when it changed. Returns the (new) type, or no value when the entry is missing.
std::optional<std::string> migrate_gauge_config(Json& gauge_config);

}  // namespace velquist
