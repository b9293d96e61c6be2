#include "telemetry/telemetry_manager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velquist;

TEST(StandInTelemetryManager, KeepsFlagsAndConfigurationButNeverSends) {
  StandInTelemetryManager manager;
  int enabled_changes = 0, connected_changes = 0;
  QObject::connect(&manager, &TelemetryManager::telemetry_enabled_changed, [&](bool) { ++enabled_changes; });
  QObject::connect(&manager, &TelemetryManager::data_connected_changed, [&](bool) { ++connected_changes; });

  manager.set_telemetry_enabled(true);
  manager.set_telemetry_enabled(true);
  manager.set_data_connected(true);
  manager.set_data_connected(false);
  EXPECT_TRUE(manager.telemetry_enabled());
  EXPECT_FALSE(manager.data_connected());
  EXPECT_EQ(enabled_changes, 1) << "only a change is announced";
  EXPECT_EQ(connected_changes, 2);

  EXPECT_FALSE(manager.send_api_msg(Json{{"alertAck", {{"id", 3}}}}));

  manager.on_config_updated(Json{{"lgxCfg", {{"connCfg", {{"cellCfg", {{"cellEn", 1}}}, {"telCfg", {{"deviceId", "KEY9"}}}}}}}});
  EXPECT_TRUE(manager.cell_enabled());
  EXPECT_EQ(manager.device_id(), "KEY9");
  manager.on_config_written(Json{{"lgxCfg", {{"connCfg", {{"cellCfg", {{"cellEn", 0}}}}}}}});
  EXPECT_FALSE(manager.cell_enabled());
  EXPECT_EQ(manager.device_id(), "KEY9") << "a section that is absent leaves the value";
}

TEST(StandInTelemetryManager, ApiMessagesCrossThreadsAsJson) {
  StandInTelemetryManager manager;
  QObject receiver;
  Json received;
  QObject::connect(&manager, &TelemetryManager::on_api_msg, &receiver, [&](const Json& msg) { received = msg; },
                   Qt::QueuedConnection);
  emit manager.on_api_msg(Json{{"alertmessage", {{"id", 1}, {"message", "Box"}}}});
  QCoreApplication::processEvents();
  EXPECT_EQ(received["alertmessage"]["message"], "Box");
}
