// The Bluetooth device scanner against the fake logger, and the Driver ID tab.
#include "views/configuration/lgx/driver_id_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/live_link.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace driver_id_tab_test {

// Checks the path from a raw device reply to a registered driver. Device records are labelled and
// sorted by signal, the scanner fetches them in a timed scan, and the tab stores the chosen device
// in the configuration. The scanner tests join two kinds of time: replies cross a live link in
// real time and are waited for, while the pause between the scan command and the list request
// passes only when the test advances the frame clock. The tab tests need no link and read results
// straight from the configuration they handed to the view.
TEST(DetectedDevice, SignalTextsAndOrder) {
  // Both sides of each boundary are listed: -50 is still "Excellent" and -51 is already "Good". An
  // rssi of 0 means no reading, not the strongest signal.
  struct Case {
    int rssi;
    const char* text;
  } cases[] = {{0, "Unknown"},   {-30, "Excellent"}, {-50, "Excellent"}, {-51, "Good"},      {-60, "Good"},
               {-61, "OK"},      {-70, "OK"},        {-71, "Weak"},      {-80, "Weak"},      {-81, "Very Weak"},
               {-90, "Very Weak"}, {-91, "Unusable"}};
  for (const auto& c : cases) {
    DetectedBluetoothDevice d;
    d.rssi = c.rssi;
    EXPECT_EQ(d.signal_strength(), c.text) << c.rssi;
  }
  std::vector<DetectedBluetoothDevice> devices;
  // Device b, with no reading, sorts first, c at -85 sorts last, and the tie at -45 keeps its
  // insertion order, a before d. That gives "badc".
  for (auto [id, rssi] : std::vector<std::pair<const char*, int>>{{"a", -45}, {"b", 0}, {"c", -85}, {"d", -45}}) {
    DetectedBluetoothDevice d;
    d.id = id;
    d.rssi = rssi;
    devices.push_back(d);
  }
  sort_by_signal(devices);
  std::string order;
  for (const auto& d : devices) order += d.id;
  EXPECT_EQ(order, "badc");
}

struct ScanFixture {
  // The device list must be scripted before the move, because the link answers from the object it
  // takes over. A null reply leaves the default script as it is.
  explicit ScanFixture(const char* devices_reply) {
    FakeLogger script = FakeLogger::with_default_script();
    if (devices_reply) script.reply("getBtDevices", Json::parse(devices_reply));
    link = std::make_unique<LiveLink>(std::move(script));
  }
  // Callers run link->sync() before they expect zero here, so that a request still on its way is
  // not mistaken for one never sent.
  int list_requests() { return link->fake.logger().count("getBtDevices"); }
  // Lets the scanner's frame-clock work run: the scan request, the 5 s wait, the list's showing.
  void advance(double seconds) {
    // The clock goes first, because the work it runs may post events, which the next line then
    // delivers.
    clock.advance(seconds);
    QCoreApplication::sendPostedEvents();
  }
  // A whole scan: the request acknowledged, the 5 s wait, the list's answer shown; false (a named test
  // failure) when a step never comes.
  bool scan(DriverBluetoothDeviceSelection& scanner) {
    advance(0);
    // The acknowledgement crosses the link in real time. Moving the clock 5 s before it has come
    // would spend the time before the wait has begun.
    if (!wait_until([&] { return scanner.loading(); }, 10s, "the scan's acknowledgement")) return false;
    advance(5);
    if (!wait_until([&] { return !scanner.loading(); }, 10s, "the device list")) return false;
    advance(0);
    return true;
  }
  // Declared first and so destroyed last: the link, and any scanner a test builds after the
  // fixture, are gone before the clock is.
  test::ScopedFrameClock clock;
  RecordingUi ui;
  std::unique_ptr<LiveLink> link;
};

TEST(BluetoothScanner, ScansWaitsFiveSecondsAndListsStrongestFirst) {
  ScanFixture f(R"({"btDevices": [{"id": "AA:01", "nm": "Helmet", "rssi": -45, "hrm": 1},
      {"id": "AA:02", "nm": "Band", "rssi": 0}, {"id": "AA:03", "nm": "Tag", "rssi": -85, "tpms": true}]})");
  DriverBluetoothDeviceSelection scanner(f.link->api.get(), &f.ui);
  EXPECT_TRUE(f.ui.helps.contains("scan_driver_device@bluetooth_scanner"));
  f.advance(0);
  ASSERT_TRUE(wait_until([&] { return scanner.loading(); }, 10s, "the scan's acknowledgement"));
  EXPECT_EQ(f.ui.toasts.value(0), "Starting scan of bluetooth devices");
  EXPECT_EQ(f.link->lines_of("scanBt").at(0), R"({"scanBt":{"timeout":5}})");
  // 4.9 s must bring no request, and the further 0.2 s makes 5.1 s, so the two steps enclose the 5
  // s wait.
  f.advance(4.9);
  ASSERT_TRUE(f.link->sync());
  EXPECT_EQ(f.list_requests(), 0);
  f.advance(0.2);
  ASSERT_TRUE(wait_until([&] { return !scanner.loading(); }, 10s, "the device list"));
  f.advance(0);
  ASSERT_TRUE(scanner.devices_found());
  QStringList shown;
  for (const QVariant& row : scanner.device_rows()) {
    const QVariantMap m = row.toMap();
    shown << m["name"].toString() + ":" + m["signal"].toString();
  }
  EXPECT_EQ(shown, QStringList({"Band:Unknown", "Helmet:Excellent", "Tag:Very Weak"}));
  // Row 1 is Helmet, since Band with rssi 0 moved ahead of it. Its "hrm" came as the number 1 and
  // must still read as true.
  EXPECT_TRUE(scanner.device_rows().at(1).toMap()["hrm"].toBool());
  EXPECT_EQ(scanner.empty_text(), "");
}

TEST(BluetoothScanner, AReplyWithoutDevicesShowsTheScannersToast) {
  // A null list counts as an empty one, not as a bad reply: the scan ends normally and the user
  // gets advice instead of an error.
  ScanFixture f(R"({"btDevices": null})");
  DriverBluetoothDeviceSelection scanner(f.link->api.get(), &f.ui);
  ASSERT_TRUE(f.scan(scanner));
  EXPECT_FALSE(scanner.devices_found());
  EXPECT_EQ(scanner.empty_text(), "No devices found");
  EXPECT_EQ(f.ui.toasts.last(), "Ensure your device is powered on and available for pairing/detection");
}

// An rssi no int holds (converting it would be undefined) makes the reply a bad one: the scanner says so
// and lists nothing; a real in range is cut toward zero.
TEST(BluetoothScanner, AnRssiOutOfRangeIsABadReply) {
  // 2147483648 is one more than a 32-bit int holds and 9223372036854775808 one more than a 64-bit
  // one, so a check against the wider type alone would let the former through. NaN compares false
  // with every bound, so a test that only looks for "too small" or "too large" would miss it.
  for (const double bad : {1e300, -1e300, 9223372036854775808.0, 2147483648.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(DetectedBluetoothDevice::from_reply(Json{{"id", "AA:01"}, {"rssi", bad}}), std::invalid_argument) << bad;
  }
  EXPECT_EQ(DetectedBluetoothDevice::from_reply(Json{{"id", "AA:01"}, {"rssi", -61.7}}).rssi, -61);

  // One bad row spoils the whole reply: Helmet is valid, yet it is not listed either.
  ScanFixture f(R"({"btDevices": [{"id": "AA:01", "nm": "Helmet", "rssi": -45}, {"id": "AA:02", "nm": "Band", "rssi": 1e300}]})");
  DriverBluetoothDeviceSelection scanner(f.link->api.get(), &f.ui);
  ASSERT_TRUE(f.scan(scanner));
  EXPECT_FALSE(scanner.devices_found());
  EXPECT_TRUE(f.ui.toasts.contains("Error fetching list of Bluetooth devices"));
}

TEST(BluetoothScanner, ClosedDuringTheWaitNeverAsksForTheList) {
  ScanFixture f(nullptr);
  DriverBluetoothDeviceSelection scanner(f.link->api.get(), &f.ui);
  f.advance(0);
  ASSERT_TRUE(wait_until([&] { return scanner.loading(); }, 10s, "the scan's acknowledgement"));
  // The toast announcing the scan is already there, so the test compares counts instead of
  // expecting none.
  const int toasts = f.ui.toasts.size();
  // The dismissal falls inside the 5 s wait. When the clock then passes its end, the scanner must
  // drop out of loading without sending the list request or telling the user anything.
  scanner.set_dismissed();
  f.advance(5);
  EXPECT_FALSE(scanner.loading());
  ASSERT_TRUE(f.link->sync());
  EXPECT_EQ(f.list_requests(), 0);
  EXPECT_EQ(f.ui.toasts.size(), toasts);
}

// Starts with both switches off and three known devices. The view writes its edits into this very
// config, so config is declared before the view and outlives it.
struct DriverTab {
  DriverTab() {
    config.driver_id_config.driverid_enabled = false;
    config.driver_id_config.heartrate_enabled = false;
    config.driver_id_config.driver_devices.clear();
    for (const char* id : {"D1", "D2", "D3"}) {
      BluetoothDevice d;
      d.id = id;
      d.name = std::string("Driver ") + id;
      config.driver_id_config.driver_devices.push_back(d);
    }
    // Cleared after the setup edits, so that a stale flag seen later comes from the view.
    config.set_stale(false);
    view.on_config_updated(config);
  }
  test::ScopedFrameClock clock;
  RecordingUi ui;
  LgxConfig config = rich_config();
  DriverIdView view{{}, &ui};
  // Connected before the constructor body fills the view, so a fill that wrongly reported a change
  // would be counted.
  Spy modified{&view, &BaseConfigView::on_config_modified};
};

TEST(DriverIdTab, HeartRateAndDriverIdSwitchTogether) {
  DriverTab t;
  EXPECT_TRUE(t.ui.helps.contains("driverid_intro@driverid_tab"));
  EXPECT_EQ(t.modified.count(), 0);
  // Heart rate needs the driver ID, so switching it on brings the driver ID along. Switching the
  // driver ID off takes heart rate away again.
  t.view.set_heartrate_enabled(true);
  EXPECT_TRUE(t.view.driverid_enabled());
  EXPECT_TRUE(t.config.driver_id_config.driverid_enabled);
  EXPECT_TRUE(t.config.driver_id_config.heartrate_enabled);
  t.view.set_driverid_enabled(false);
  EXPECT_FALSE(t.view.heartrate_enabled());
  EXPECT_FALSE(t.config.driver_id_config.driverid_enabled);
  EXPECT_FALSE(t.config.driver_id_config.heartrate_enabled);
  EXPECT_TRUE(t.config.driver_id_config.stale());
  // One signal per user action, although each action changed two settings.
  EXPECT_EQ(t.modified.count(), 2);
}

TEST(DriverIdTab, RegisteringRefusesDuplicatesAndDeletingKeepsTheOrder) {
  DriverTab t;
  t.view.register_device();
  ASSERT_NE(t.view.scanner(), nullptr);
  t.view.scanner()->select_device("D2", "Again");
  EXPECT_EQ(t.ui.toasts.last(), "Whoops, you already registered this device!");
  EXPECT_NE(t.view.scanner(), nullptr) << "the dialog stays open";
  // A QPointer does not own its object. The view forgets its scanner as soon as a device is
  // accepted, but dismissed() is still read through this pointer, so the object must survive the
  // select_device call.
  QPointer<BluetoothDeviceSelection> scanner = t.view.scanner();
  scanner->select_device("D4", "Newcomer");
  EXPECT_EQ(t.view.scanner(), nullptr);
  EXPECT_TRUE(scanner->dismissed());
  ASSERT_EQ(t.config.driver_id_config.driver_devices.size(), 4u);
  EXPECT_EQ(t.config.driver_id_config.driver_devices.back().name, "Newcomer");
  EXPECT_EQ(t.modified.count(), 1);

  // The argument is a zero-based position, so 1 means D2. Nothing is removed until the question is
  // answered with yes.
  t.view.delete_driver_device(1);
  ASSERT_EQ(t.ui.confirms.size(), 1u);
  EXPECT_EQ(t.ui.confirms[0].message, "Delete driver device?");
  t.ui.confirm_answers[0](true);
  QStringList rows;
  for (const QVariant& r : t.view.devices()) rows << r.toMap()["index"].toString() + r.toMap()["bt_id"].toString();
  // Removing D2 from D1, D2, D3, D4 leaves the others in order, and the shown index counts from
  // one without a gap: "1D1", "2D3", "3D4".
  EXPECT_EQ(rows, QStringList({"1D1", "2D3", "3D4"}));
  EXPECT_EQ(t.modified.count(), 2);
}

}  // namespace driver_id_tab_test
