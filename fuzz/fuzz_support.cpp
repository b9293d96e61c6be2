#include "fuzz_support.h"

#include "channel/system_channels.h"
#include "config/capabilities.h"
#include "config/lgxconfig.h"
#include "config/version_config.h"
#include "databus/channel_values.h"
#include "databus/databus.h"
#include "databus/databus_factory.h"
#include "databus/databus_feeder.h"
#include "status/status_message.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace velquist::fuzz {

namespace fs = std::filesystem;

namespace {

std::string& fuzz_source_dir() {
  static std::string dir;
  return dir;
}

// The registry the data bus's derived channels read; loaded once, as the program does.
const SystemChannels& fuzz_system_channels() {
  static const SystemChannels* registry = new SystemChannels(source_dir());
  return *registry;
}

// The configuration section replies the configuration read gathers (every section key of a document).
const std::vector<std::string>& fuzz_section_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    const Json doc = LgxConfig().toJson();
    for (auto it = doc.at(LgxConfig::ROOT_KEY).begin(); it != doc.at(LgxConfig::ROOT_KEY).end(); ++it) {
      if (it.key() != "ver" && it.key() != "capabilities") out.push_back(it.key());
    }
    return out;
  }();
  return keys;
}

}  // namespace

void set_source_dir(std::string dir) { fuzz_source_dir() = std::move(dir); }

std::string source_dir() { return fuzz_source_dir(); }

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void invariant_broken(std::string_view what) {
  std::fprintf(stderr, "fuzz: invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "velquist-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) invariant_broken("cannot make a scratch folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path ScratchDir::write(const std::string& name, std::string_view bytes) const {
  const fs::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) invariant_broken("cannot write a scratch file");
  return file;
}

// ------------------------------------------------------------------------------- message listeners

struct MessageListeners::State {
  std::unique_ptr<DataBus> bus = DataBusFactory().create_standard_databus(fuzz_system_channels());
  DataBusFeeder feeder{*bus, [] {}};
  std::optional<VersionConfig> version;
  LgxConfig config;
};

MessageListeners::MessageListeners(ApiDispatcher& dispatcher)
    : dispatcher_(dispatcher), state_(std::make_unique<State>()) {
  State& s = *state_;
  // What the derived channels and a screen's channel listener would read.
  s.bus->addChannelListener("Speed", [](double) {});
  s.bus->add_sample_listener([](const ChannelValueMap&) {});
  auto add = [this](const std::string& name, MessageListener fn) {
    registered_.emplace_back(name, dispatcher_.add_listener(name, std::move(fn)));
  };
  // The data bus pump's two listeners.
  add("s", [&s](const Json& m, MessageSource*) { s.feeder.on_sample(m); });
  add("meta", [&s](const Json& m, MessageSource*) { s.feeder.on_meta(m); });
  // The status pump hands the message to the recorder and the screens, which read it section by section.
  add("status", [](const Json& m, MessageSource*) {
    auto status = StatusMessage::from_json(m);
    if (!status) return;
    status->section_names();
    status->system();
    if (auto sys = status->system()) sys->version_text();
    status->gps();
    status->cell();
    status->bt();
    status->wifi();
    status->imu();
    status->logging();
    status->telemetry();
    status->track();
    status->code("logging", "status");
  });
  // The search's version reply, then the configuration read: capabilities judged by that version, and
  // each section reply read into the configuration as the whole read does.
  add("ver", [&s](const Json& m, MessageSource*) {
    VersionConfig version;
    version.fromJson(m.at("ver"));
    version.to_string();
    version.is_compatible_version();
    if (version.is_valid()) s.version = version;
  });
  add("capabilities", [&s](const Json& m, MessageSource*) {
    Capabilities caps;
    caps.from_json_dict(m.at("capabilities"), s.version ? &*s.version : nullptr);
    caps.to_json_dict();
  });
  for (const std::string& key : fuzz_section_keys()) {
    add(key, [&s, key](const Json& m, MessageSource*) {
      Json doc = Json::object();
      doc[LgxConfig::ROOT_KEY][key] = m.at(key);
      s.config.fromJson(doc);
      s.config.toJson();
      s.config.get_channel_metas();
    });
  }
}

MessageListeners::~MessageListeners() {
  for (const auto& [name, id] : registered_) dispatcher_.remove_listener(name, id);
}

}  // namespace velquist::fuzz
