#pragma once
// The setup wizard's view of the logger link, scripted by the test: connected or not, the reported
// version, and each write held until the test answers it.
#include "config/lgxconfig.h"
#include "views/setup/info_view.h"

#include <functional>
#include <optional>
#include <vector>

namespace velquist::setup_test {

class ScriptedLink : public SetupLink {
 public:
  bool is_connected = true;
  bool wireless = false;
  std::optional<VersionConfig> version;
  std::vector<Json> written;  // the configuration documents handed to each write
  std::function<void()> win;
  std::function<void(const std::string&)> fail;

  bool connected() const override { return is_connected; }
  std::optional<VersionConfig> connected_version() const override { return version; }
  // The version given, on connection 1 (the one every configuration of these tests is read on).
  std::optional<LoggerIdentity> connected_logger() const override {
    if (!version) return std::nullopt;
    return LoggerIdentity{*version, 1};
  }
  bool is_wireless_connection() const override { return wireless; }
  void write_config(LgxConfig& config, std::function<void()> w,
                    std::function<void(const std::string&)> f) override {
    written.push_back(config.toJson());
    win = std::move(w);
    fail = std::move(f);
  }
};

}  // namespace velquist::setup_test
