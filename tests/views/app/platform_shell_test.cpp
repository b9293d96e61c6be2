// What the application asks of the Android platform layer, against its fake: the display orientation
// from the preference (at construction and on change) and the start-up permission requests.
#include "support/fake_android_platform.h"
#include "support/fake_key_store.h"
#include "support/frame_clock.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "views/app/platform_shell.h"
#include "views/app/velquist_app.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace platform_shell_test {

// The lookup is an exact, case-sensitive match on the stored text: "Fixed Landscape" gives
// Landscape, while "fixed landscape" and the empty string give no orientation at all. "Any" is a
// real choice that maps to FullSensor, not the absence of one.
TEST(DisplayOrientation, PreferenceValuesAndTheirOrientations) {
  const std::pair<const char*, std::optional<ScreenOrientation>> cases[] = {
      {"Fixed Landscape", ScreenOrientation::Landscape},
      {"Fixed Landscape (Reversed)", ScreenOrientation::ReverseLandscape},
      {"Fixed Portrait", ScreenOrientation::Portrait},
      {"Fixed Portrait (Reversed)", ScreenOrientation::ReversePortrait},
      {"Sensor Landscape", ScreenOrientation::SensorLandscape},
      {"Sensor Portrait", ScreenOrientation::SensorPortrait},
      {"Any", ScreenOrientation::FullSensor},
      {"", std::nullopt},
      {"fixed landscape", std::nullopt},
  };
  for (const auto& [value, orientation] : cases) EXPECT_EQ(orientation_for_preference(value), orientation) << value;
  // Without the platform layer nothing is asked (and nothing fails).
  apply_display_orientation("Fixed Portrait");
}

// Follows the preference through a whole application: the orientation asked for once preferences
// are loaded, then one further request for each valid change, read from the list the fake records.
TEST(DisplayOrientation, AppliedAtStartAndOnChange) {
  FakeAndroidPlatform android;
  // Declared after the fake and before the block holding the application, so the application is
  // destroyed first, then the guard, and the fake outlives both.
  AndroidPlatformGuard guard(&android);
  test::ScopedFrameClock clock;
  {
    // A new, empty directory holds no stored preferences, so the first orientation comes from the
    // default. It is declared before the application so that it is removed only after the
    // application is gone.
    QTemporaryDir dir;
    VelquistAppOptions options;
    options.user_data_dir = dir.path().toStdString();
    options.base_dir = VELQUIST_SOURCE_DIR;
    options.key_store = std::make_shared<FakeKeyStore>();
    options.quit = [] {};
    VelquistApp app(ConnectionParams{}, QStringList{"velquist", "--port", "/nonexistent/tty"}, options);
    ASSERT_TRUE(app.settings().userPrefs().wait_until_loaded(5.0));
    ASSERT_FALSE(android.orientations.empty());
    EXPECT_EQ(android.orientations.back(), ScreenOrientation::FullSensor);  // the default, "Any"
    // Later checks count from here, so they hold however many requests the start-up made.
    const auto asked = android.orientations.size();
    app.settings().userPrefs().set_pref("preferences", "display_orientation", "Fixed Portrait (Reversed)");
    EXPECT_TRUE(wait_until([&] { return android.orientations.size() == asked + 1; }, 5s, "orientation asked"));
    EXPECT_EQ(android.orientations.back(), ScreenOrientation::ReversePortrait);
    // A value outside the list changes nothing; a later valid one is still applied.
    app.settings().userPrefs().set_pref("preferences", "display_orientation", "Upside Down");
    app.settings().userPrefs().set_pref("preferences", "display_orientation", "Sensor Landscape");
    // Only two requests may follow the baseline: ReversePortrait and SensorLandscape. Had "Upside
    // Down" asked for one, either the count or the last entry would be wrong.
    EXPECT_TRUE(wait_until([&] { return android.orientations.size() == asked + 2; }, 5s, "orientation asked"));
    EXPECT_EQ(android.orientations.back(), ScreenOrientation::SensorLandscape);
  }
}

// The levels sit on both sides of each change: writing is asked for at 28 but not at 29, and the
// two Bluetooth permissions at 31 but not at 30.
TEST(AppPermissions, AskedPerApiLevel) {
  using namespace android_permission;
  struct Case {
    int level;
    QStringList asked;
  } cases[] = {
      {28, {READ_EXTERNAL_STORAGE, WRITE_EXTERNAL_STORAGE}},
      {29, {READ_EXTERNAL_STORAGE}},
      {30, {READ_EXTERNAL_STORAGE}},
      {31, {READ_EXTERNAL_STORAGE, BLUETOOTH_CONNECT, BLUETOOTH_SCAN}},
  };
  for (const auto& c : cases) {
    FakeAndroidPlatform android;
    android.level = c.level;
    AndroidPlatformGuard guard(&android);
    AppPermissions permissions([] { return true; });
    permissions.request_permissions();
    // Everything is asked for in a single request, and the list comparison below also fixes its
    // order. Stopping here on a wrong count keeps the index below in range.
    ASSERT_EQ(android.requested.size(), 1u) << c.level;
    EXPECT_EQ(android.requested[0], c.asked) << c.level;
    EXPECT_FALSE(permissions.permissions_calledback());
    // Refusals change nothing but the log: the answer is taken once.
    android.answer_permissions({});
    EXPECT_TRUE(permissions.permissions_calledback()) << c.level;
  }
}

// With storage already granted, check_permissions alone sets the answered flag, with no request
// made.
TEST(AppPermissions, StorageAlreadyGrantedAnswersAtOnceAndOnlyAfterStart) {
  using namespace android_permission;
  struct Case {
    int level;
    std::set<QString> granted;
    bool answered;
  } cases[] = {
      {33, {READ_EXTERNAL_STORAGE}, true},
      {28, {READ_EXTERNAL_STORAGE}, false},  // writing is needed too below 29
      {28, {READ_EXTERNAL_STORAGE, WRITE_EXTERNAL_STORAGE}, true},
      {33, {}, false},
  };
  for (const auto& c : cases) {
    FakeAndroidPlatform android;
    android.level = c.level;
    android.granted = c.granted;
    AndroidPlatformGuard guard(&android);
    AppPermissions permissions([] { return true; });
    permissions.check_permissions();
    EXPECT_EQ(permissions.permissions_calledback(), c.answered) << c.level;
    // Bluetooth is looked up from 31 on even when storage is missing, yet it does not decide the
    // answer: the first case is answered with only reading granted.
    EXPECT_EQ(android.checked.contains(BLUETOOTH_CONNECT), c.level > 30);
  }
  // Before start the answer is not taken.
  FakeAndroidPlatform android;
  android.granted = {READ_EXTERNAL_STORAGE};
  AndroidPlatformGuard guard(&android);
  // Captured by reference, so setting it later changes what the same permissions object sees at
  // its next call.
  bool started = false;
  AppPermissions permissions([&] { return started; });
  permissions.check_permissions();
  EXPECT_FALSE(permissions.permissions_calledback());
  started = true;
  permissions.request_permissions();
  android.answer_permissions({READ_EXTERNAL_STORAGE});
  EXPECT_TRUE(permissions.permissions_calledback());
}

// No guard is installed here, so both calls must return quietly and leave the flag unset.
TEST(AppPermissions, NothingWithoutThePlatformLayer) {
  AppPermissions permissions([] { return true; });
  permissions.check_permissions();
  permissions.request_permissions();
  EXPECT_FALSE(permissions.permissions_calledback());
}

}  // namespace platform_shell_test
