// The transport factory: every connection type on every platform.
#include "comms/comms_factory.h"

#include "comms/android/android_comms.h"
#include "comms/serial/serial_comms.h"
#include "comms/socket/socket_comms.h"

#include "support/fake_android_bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

namespace velquist::test {
namespace {

// Unsupported is expected by no case, so a transport that kind_of does not know also fails the
// comparison.
enum class Made { Serial, Wifi, Bluetooth, BLE, USBOTG, Unsupported };

// A dynamic_cast also matches derived classes, so if one transport ever derives from another, the
// derived one must be tested first.
Made kind_of(const Comms& c) {
  if (dynamic_cast<const SerialComms*>(&c)) return Made::Serial;
  if (dynamic_cast<const SocketComm*>(&c)) return Made::Wifi;
  if (dynamic_cast<const AndroidComms*>(&c)) return Made::Bluetooth;
  if (dynamic_cast<const AndroidBLEComms*>(&c)) return Made::BLE;
  if (dynamic_cast<const USBOTGComms*>(&c)) return Made::USBOTG;
  // ADD_FAILURE records the failure and carries on, so a value must still be returned.
  ADD_FAILURE() << "unknown transport " << typeid(c).name();
  return Made::Unsupported;
}

// Thirteen spelled types plus the missing one, on three platforms, make 42 calls. A spelled type
// wins over the platform: "USB" gives the serial transport even on Android, where no type gives
// Bluetooth.
TEST(CommsFactory, EveryConnectionTypeOnEveryPlatformGivesItsTransport) {
  struct Case {
    std::optional<std::string> type;
    Made made;
  };
  // The stored preference values, the lower-case forms and the command line's short forms.
  const std::vector<Case> typed = {
      {"BTLE", Made::BLE},           {"btle", Made::BLE},       {"Bluetooth", Made::Bluetooth},
      {"bluetooth", Made::Bluetooth}, {"bt", Made::Bluetooth},    {"BT", Made::Bluetooth},
      {"WiFi", Made::Wifi},          {"wifi", Made::Wifi},      {"USB", Made::Serial},
      {"usb", Made::Serial},         {"serial", Made::Serial},  {"USB OTG", Made::USBOTG},
      {"usb otg", Made::USBOTG},
  };
  const std::vector<std::pair<Platform, Made>> untyped = {
      {Platform::Android, Made::Bluetooth}, {Platform::Ios, Made::Wifi}, {Platform::Desktop, Made::Serial}};

  for (auto [platform, default_made] : untyped) {
    // The fake bridge lets the Android transports be built on a desktop, where they would
    // otherwise throw.
    auto state = std::make_shared<FakeAndroidState>();
    CommsFactoryEnv env{platform, fake_android_factory(state)};
    // A fresh copy for each platform, so the default added for one is not carried over to the
    // next.
    std::vector<Case> cases = typed;
    cases.push_back({std::nullopt, default_made});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.type.value_or("<none>") + " on platform " + std::to_string(static_cast<int>(platform)));
      auto comms = comms_factory(std::string("dev0"), c.type, env);
      ASSERT_TRUE(comms);
      EXPECT_EQ(kind_of(*comms), c.made);
      EXPECT_FALSE(comms->isOpen());  // returned closed
      EXPECT_EQ(comms->device(), "dev0");
    }
  }
}

TEST(CommsFactory, AnUnknownTypeIsRejectedWithItsName) {
  for (const std::string type : {"", "usb-otg", "ble", "ethernet", "wi-fi"}) {
    // Caught by hand because the message is checked as well as the type. The names include near
    // misses: "ble" is refused though "btle" is accepted.
    try {
      comms_factory(std::nullopt, type);
      ADD_FAILURE() << "accepted '" << type << "'";
    } catch (const UnsupportedConnectionTypeError& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported connection type " + type);
    }
  }
}

TEST(CommsFactory, OnThisDesktopTheDefaultIsUsbSerialAndAndroidTypesFailAtConstruction) {
  auto comms = comms_factory(std::nullopt, std::nullopt);
  EXPECT_EQ(kind_of(*comms), Made::Serial);
  EXPECT_EQ(comms->device(), std::nullopt);
  EXPECT_FALSE(comms->is_wireless());
  for (const std::string type : {"BTLE", "Bluetooth", "bt", "USB OTG"}) {
    // AndroidUnavailableError, not UnsupportedConnectionTypeError, shows that the name was
    // recognised and that building the transport is what failed.
    EXPECT_THROW(comms_factory(std::string("dev0"), type), AndroidUnavailableError) << type;
  }
}

}  // namespace
}  // namespace velquist::test
