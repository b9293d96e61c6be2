// The Telemetry tab: cleaning and checking the streaming key, and background streaming.
#include "views/configuration/lgx/telemetry/telemetry_config_view.h"

#include "views/configuration/config_test_support.h"
#include "support/log_capture.h"
#include "util/log.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;

namespace telemetry_tab_test {

// Checks how a typed streaming key is cleaned, validated and stored, and when the background
// streaming row exists and what it stores. The view is built from the logger's capabilities and
// then given a configuration, which it edits in place. Spies on its signals tell a real edit from
// an echo of the stored value, and a log capture shows whether the current key is masked.
TEST(StreamingKey, CleaningAndTheLettersAndDigitsRule) {
  // Cleaning strips white space from the two ends only, so a space inside stays and makes the key
  // invalid. Letters and digits of other scripts count, which lets the Cyrillic and the Arabic
  // digit pass while the euro sign fails. An empty key is valid, which is how a key is removed.
  struct Case {
    QString typed;
    QString cleaned;
    bool valid;
  } cases[] = {
      {"abc123\n", "abc123", true},
      {"  abc123  ", "abc123", true},
      {"\r\nabc\r\n", "abc", true},
      {"ab c", "ab c", false},
      {"ab-c", "ab-c", false},
      {"ab_c", "ab_c", false},
      {"", "", true},
      {QString::fromUtf8("Schlüssel٣Ключ"), QString::fromUtf8("Schlüssel٣Ключ"), true},
      {QString::fromUtf8("key€"), QString::fromUtf8("key€"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(clean_streaming_key(c.typed), c.cleaned);
    EXPECT_EQ(is_valid_streaming_key(clean_streaming_key(c.typed)), c.valid);
  }
}

TEST(TelemetryTab, RefusesABadKeyAndStoresItOnceMended) {
  LgxConfig config = rich_config();
  config.connectivityConfig.telemetryConfig.deviceId = "OLDKEY";
  TelemetryConfigView view(config.capabilities);
  Spy modified(&view, &BaseConfigView::on_config_modified);
  Spy errors(&view, &TelemetryConfigView::key_error);
  Spy cleared(&view, &TelemetryConfigView::key_error_cleared);
  view.on_config_updated(config);
  view.on_device_id("OLDKEY");  // the field echoing the filled key
  EXPECT_EQ(modified.count(), 0);
  EXPECT_FALSE(config.connectivityConfig.stale);

  // The space inside survives cleaning, so the key is refused: one error is signalled and the
  // stored key and the modified count stay as they were.
  view.on_device_id("NEW KEY");
  EXPECT_EQ(errors.count(), 1);
  EXPECT_EQ(errors.last().at(0).toString(), TelemetryConfigView::KEY_ERROR);
  EXPECT_EQ(config.connectivityConfig.telemetryConfig.deviceId, "OLDKEY");
  EXPECT_EQ(modified.count(), 0);

  test::LogCapture log(spdlog::level::warn);
  // The line break is cleaned off before the key is checked and stored.
  view.on_device_id("NEWKEY\n");
  EXPECT_EQ(config.connectivityConfig.telemetryConfig.deviceId, "NEWKEY");
  EXPECT_TRUE(config.connectivityConfig.stale);
  EXPECT_EQ(modified.count(), 1);
  // The key typed is held while it is the key: a line that holds it anywhere shows it masked.
  vlog::warning("TelemetryTabTest: echoed {}", "NEWKEY, not OLDKEY");
  EXPECT_TRUE(log.contains("TelemetryTabTest: echoed ****, not OLDKEY"));
  // Kept as a baseline, since the steps so far may have signalled cleared more than once.
  const int cleared_before = cleared.count();
  EXPECT_GE(cleared_before, 1);

  // A bad character typed and deleted again: the text is the stored key, the bubble goes.
  view.on_device_id("NEWKEY-");
  EXPECT_EQ(errors.count(), 2);
  // Equal to the stored key, so this clears the error without counting as another edit.
  view.on_device_id("NEWKEY");
  EXPECT_EQ(cleared.count(), cleared_before + 1);
  EXPECT_EQ(modified.count(), 1);

  // An empty text is a valid key and differs from the stored one, so it is stored as an edit, the
  // second in this test.
  view.on_device_id("");
  EXPECT_EQ(config.connectivityConfig.telemetryConfig.deviceId, "");
  EXPECT_EQ(modified.count(), 2);
  vlog::warning("TelemetryTabTest: echoed NEWKEY again");
  EXPECT_TRUE(log.contains("TelemetryTabTest: echoed NEWKEY again")) << "a key gone is no secret of the program";
}

TEST(TelemetryTab, BackgroundStreamingOnlyWithCellularOrWifiTelemetry) {
  LgxConfig config = rich_config();
  struct Case {
    bool cellular, wifi_telemetry, row;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const auto& c : cases) {
    config.capabilities.links.cellular = c.cellular;
    config.capabilities.links.wifi_telemetry = c.wifi_telemetry;
    // Built anew in each round because the capabilities are handed over at construction and decide
    // there whether background() exists.
    TelemetryConfigView view(config.capabilities);
    EXPECT_EQ(view.background() != nullptr, c.row);
  }
  config.capabilities.links.cellular = true;
  config.connectivityConfig.telemetryConfig.backgroundStreaming = false;
  // Starts from an unedited configuration, so the stale flag checked at the end can come only from
  // the switch.
  config.set_stale(false);
  TelemetryConfigView view(config.capabilities);
  Spy modified(&view, &BaseConfigView::on_config_modified);
  view.on_config_updated(config);
  EXPECT_EQ(modified.count(), 0);
  view.background()->set_background_streaming(true);
  EXPECT_TRUE(config.connectivityConfig.telemetryConfig.backgroundStreaming);
  EXPECT_TRUE(config.connectivityConfig.stale);
  EXPECT_EQ(modified.count(), 1);
}

}  // namespace telemetry_tab_test
