// The Android transports as adapters of the support classes, proven against a fake of the support
// classes; with the protocol client on top where the client's reaction is the point.
#include "api/lgxapi.h"
#include "comms/android/android_comms.h"

#include "support/fake_android_bridge.h"
#include "support/fake_link_settings.h"
#include "support/link_timings.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <memory>

namespace velquist::test {
namespace {

using namespace std::chrono_literals;

// One row of the table the first test walks: how to build a transport over a given bridge factory,
// and what is expected of it. The tag is also the prefix of that transport's log lines, so the log
// checks build their text from it.
struct Kind {
  std::string tag;
  AndroidSupportClass cls;
  // Takes the optional device and the bridge factory, and returns the shared base class, so one
  // test body can drive all three transports.
  std::function<std::shared_ptr<AndroidBridgeComms>(std::optional<std::string>, const AndroidBridgeFactory&)> make;
  bool auto_streaming;
  CommsTimings timings;
  // Chooses the exception expected from a refused write: CommsErrorException when true,
  // AndroidCommsException when false.
  bool write_failure_is_comms_error;
};

// The expected timings are literals, not read from the classes, so a changed default in a
// transport fails the test. The Bluetooth LE row differs from the other two in its last three
// values.
std::vector<Kind> kinds() {
  return {
      {"AndroidComms", AndroidSupportClass::BluetoothConnection,
       [](auto d, const auto& f) { return std::make_shared<AndroidComms>(d, f); }, true, {10.0, 1.0, 0.0, 2.0}, false},
      {"AndroidBLEComms", AndroidSupportClass::BLEConnection,
       [](auto d, const auto& f) { return std::make_shared<AndroidBLEComms>(d, f); }, false, {10.0, 10.0, 1.5, 5.0}, false},
      {"USBOTGComms", AndroidSupportClass::USBCDCConnection,
       [](auto d, const auto& f) { return std::make_shared<USBOTGComms>(d, f); }, false, {10.0, 1.0, 0.0, 2.0}, true},
  };
}

// The test keeps a pointer to the state the fake works on, so it can change the fake's behaviour
// between steps and read back what reached it. The steps build on each other: the list of opens
// checked at the end includes the failed one.
TEST(AndroidComms, EachTransportAdaptsItsSupportClass) {
  for (const auto& k : kinds()) {
    SCOPED_TRACE(k.tag);
    // Made anew for each transport, so the count of close lines below covers this pass alone.
    LogCapture log{spdlog::level::debug};
    auto state = std::make_shared<FakeAndroidState>();
    state->devices = {"VQ-1 (00:11)", "VQ-2 (00:12)"};
    // VQ-2 alone can be opened, although both are listed; that makes the open of VQ-1 below throw.
    state->reachable = {"VQ-2 (00:12)"};
    auto comms = k.make(std::nullopt, fake_android_factory(state));

    // One support-class instance, made at construction, of the transport's own class.
    EXPECT_EQ(state->created, std::vector<AndroidSupportClass>{k.cls});
    EXPECT_EQ(comms->supports_auto_streaming(), k.auto_streaming);
    EXPECT_TRUE(comms->is_wireless());
    EXPECT_EQ(comms->timings().CONNECT_TIMEOUT, k.timings.CONNECT_TIMEOUT);
    EXPECT_EQ(comms->timings().DEFAULT_TIMEOUT, k.timings.DEFAULT_TIMEOUT);
    EXPECT_EQ(comms->timings().POST_OPEN_DELAY, k.timings.POST_OPEN_DELAY);
    EXPECT_EQ(comms->timings().INITIAL_CONNECTION_TIMEOUT, k.timings.INITIAL_CONNECTION_TIMEOUT);
    // Compares two booleans: the Init line must be there for USBOTGComms and must be absent for
    // the other two.
    EXPECT_EQ(log.contains("USBOTGComms: Init"), k.tag == "USBOTGComms");

    EXPECT_EQ(comms->get_available_devices(), state->devices);
    EXPECT_TRUE(log.contains(k.tag + ": detected ports: VQ-1 (00:11),VQ-2 (00:12)"));

    // A closed link yields no lines and never raises PortNotOpenException.
    EXPECT_FALSE(comms->isOpen());
    EXPECT_EQ(comms->read_message(), std::nullopt);

    // A failure of the support class reaches the caller.
    comms->set_device("VQ-1 (00:11)");
    EXPECT_THROW(comms->open(), std::runtime_error);
    EXPECT_TRUE(log.contains(k.tag + ": Opening connection VQ-1 (00:11)"));
    EXPECT_FALSE(comms->isOpen());

    comms->set_device("VQ-2 (00:12)");
    comms->open();
    EXPECT_TRUE(log.contains(k.tag + ": after open"));
    EXPECT_TRUE(comms->isOpen());
    state->answering = {"VQ-2 (00:12)"};
    comms->write_message("{\"getVer\":null}\r");
    comms->write_message(" ");  // the poke goes through unchanged too
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(state->written, (std::vector<std::string>{"{\"getVer\":null}\r", " "}));
    auto line = comms->read_message();
    ASSERT_TRUE(line);
    EXPECT_EQ(Json::parse(*line).begin().key(), "ver");
    // Two writes gave one line: the version request was answered, the poke was not.
    EXPECT_EQ(comms->read_message(), std::nullopt);

    // A refused write raises the transport's own error.
    state->write_result = false;
    if (k.write_failure_is_comms_error) {
      EXPECT_THROW(comms->write_message("x"), CommsErrorException);
    } else {
      EXPECT_THROW(comms->write_message("x"), AndroidCommsException);
    }
    state->write_result = true;

    comms->close();
    comms->close();  // harmless when closed
    // The second close is logged as well, although the link was already closed.
    EXPECT_EQ(log.count(k.tag + ": close"), 2);
    EXPECT_FALSE(comms->isOpen());
    comms->keep_alive();  // does nothing

    // Opening again reuses the same support-class instance.
    comms->open();
    EXPECT_TRUE(comms->isOpen());
    EXPECT_EQ(state->created.size(), 1u);
    // The failed open of VQ-1 is recorded too, so the three entries are the failure, the first
    // success and the reopening.
    EXPECT_EQ(state->opens, (std::vector<std::string>{"VQ-1 (00:11)", "VQ-2 (00:12)", "VQ-2 (00:12)"}));
  }
}

// No bridge factory is passed here, so the constructor itself must throw, not a later open. The
// class name lookup still works, as it needs no instance.
TEST(AndroidComms, WithoutTheSupportClassesConstructionFails) {
  EXPECT_THROW(AndroidComms{}, AndroidUnavailableError);
  EXPECT_THROW(AndroidBLEComms{}, AndroidUnavailableError);
  EXPECT_THROW(USBOTGComms{}, AndroidUnavailableError);
  EXPECT_STREQ(android_support_class_name(AndroidSupportClass::BLEConnection), "com.tavrin.velquist.BLEConnection");
}

// ---------------------------------------------------------------- under the protocol client

class AndroidLinkTest : public ::testing::Test {
 protected:
  // Each test calls this itself after filling in state and settings, so detection finds them
  // ready. The callbacks are set before init_api, and so before any detection can run.
  void start() {
    // The Bluetooth LE constants, scaled down: a settling pause after open and a longer first wait.
    comms = std::make_shared<AndroidBLEComms>(std::nullopt, fake_android_factory(state), CommsTimings{0.1, 0.1, 0.02, 0.3});
    LgxApiOptions options;
    options.timings = quick_link_timings();
    options.dispatcher = &dispatcher;
    options.clock = &replies;  // an answer is never late, however slow the machine
    api = std::make_unique<LgxApi>(&settings, [this] { ++disconnects; }, nullptr, options);
    // The list is written here and read in tried_devices(), both under the mutex, because the
    // callback may run on another thread than the test body.
    api->set_detect_activity_callback([this](const std::string& d) {
      std::lock_guard lock(mutex);
      tried.push_back(d);
    });
    api->set_detect_fail_callback([this] { ++fails; });
    api->init_api(comms);
  }
  // The client goes first so that it can post nothing more; then the events it already posted,
  // which may point into this fixture, run while the fixture still exists.
  void TearDown() override {
    api.reset();
    QCoreApplication::sendPostedEvents();
  }
  std::vector<std::string> tried_devices() {
    std::lock_guard lock(mutex);
    return tried;
  }

  LogCapture log{spdlog::level::debug};
  std::shared_ptr<FakeAndroidState> state = std::make_shared<FakeAndroidState>();
  std::shared_ptr<AndroidBLEComms> comms;
  FakeLinkSettings settings;
  ApiDispatcher dispatcher;
  ManualFrameClock replies;  // outlives the client
  // The members below are used by the client's callbacks but are destroyed before it, since
  // destruction runs in reverse order of declaration. The reset in TearDown is what ends the
  // client while they still exist.
  std::unique_ptr<LgxApi> api;
  std::mutex mutex;
  std::vector<std::string> tried;
  std::atomic<int> fails{0};
  std::atomic<int> disconnects{0};
};

// The device list stays empty, so the stored device is the one candidate left to try.
TEST_F(AndroidLinkTest, ASupportClassThatListsNothingLeavesOnlyTheLastKnownDevice) {
  state->reachable = {"VQ-7"};
  state->answering = {"VQ-7"};
  settings.set_last_known_device("VQ-7");
  start();
  api->run_auto_detect();
  ASSERT_TRUE(wait_until([&] { return api->connected(); }, 10s, "found over Bluetooth LE"));
  EXPECT_EQ(tried_devices(), std::vector<std::string>{"VQ-7"});
  EXPECT_TRUE(log.contains("AndroidBLEComms: detected ports: "));

  // Lines arrive only when the logger answers; in between readLine gives nothing and the receive
  // thread simply reads again.
  Json result;
  std::atomic<bool> done{false};
  // The result is stored before the flag is set, so whoever sees the flag sees the result. A
  // failed job sets the flag too and leaves the result null, so the comparison below fails at once
  // instead of the wait running out.
  api->get_capabilities([&](const Json& r) { result = r, done = true; }, [&](const std::string&) { done = true; });
  ASSERT_TRUE(wait_until([&] { return done.load(); }, 10s, "capabilities job"));
  EXPECT_EQ(result["capabilities"], FakeLogger::default_capabilities());
}

TEST_F(AndroidLinkTest, AnUnreachableDeviceIsLoggedAndTheNextOneTried) {
  state->devices = {"VQ-1", "VQ-2"};
  state->reachable = {"VQ-2"};
  state->answering = {"VQ-2"};
  start();
  api->run_auto_detect();
  // Nothing in this test stores a device, so VQ-2 appearing in the settings means the client put
  // it there after finding it.
  ASSERT_TRUE(wait_until([&] { return settings.last_known_device() == "VQ-2"; }, 10s, "found on the second device"));
  EXPECT_EQ(tried_devices(), (std::vector<std::string>{"VQ-1", "VQ-2"}));
  EXPECT_TRUE(log.contains("LGXAPI: Not found on VQ-1 could not connect to VQ-1 "));
  EXPECT_EQ(settings.last_known_device(), "VQ-2");
}

TEST_F(AndroidLinkTest, ARefusedWriteStartsLinkRecovery) {
  state->devices = {"VQ-1"};
  state->reachable = {"VQ-1"};
  state->answering = {"VQ-1"};
  start();
  api->run_auto_detect();
  ASSERT_TRUE(wait_until([&] { return api->connected(); }, 10s, "found"));
  // VQ-1 stays reachable, so with recovery on the client could connect again before the checks
  // below.
  api->disable_autorecover();
  {
    // The client is running on this state by now, so the change is made under its mutex.
    std::lock_guard lock(state->mutex);
    state->write_result = false;
  }
  api->sendGetVersion();
  // There is no wait before these checks: the failed write must have been handled by the time
  // sendGetVersion returns.
  EXPECT_FALSE(api->connected());
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(log.contains("LGXAPI: sendCommand exception AndroidBLEComms: write failed"));
}

}  // namespace
}  // namespace velquist::test
