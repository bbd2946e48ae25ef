// The Android USB decision on USB devices read back from sysfs fixtures and on recorded adb
// listings, the names devices go by, and the monitor's one request for the setup window.
#include <gtest/gtest.h>

#include "SysfsFixture.hpp"
#include "TempHome.hpp"
#include "android/AndroidUSBMonitor.hpp"
#include "android/AndroidUSBState.hpp"
#include "platform/linux/system/SysfsUsbDevices.hpp"

namespace qel::host::android {
namespace {

using testing::kADBInterface;
using testing::keyboard;
using testing::kMTPInterface;
using testing::SysfsFixture;
using testing::tablet;
using State = AndroidUSBState;

// Recorded outputs of "devices -l".
const std::string kReady =
    "List of devices attached\n"
    "R52W1                  device usb:1-2 product:gts8wifixx model:SM_X710 device:gts8wifi "
    "transport_id:1\n\n";
// The daemon start lines before the header must be skipped, and a device without a model: field
// gets no model.
const std::string kUnauthorized =
    "* daemon not running; starting now at tcp:15037\n* daemon started successfully\n"
    "List of devices attached\nR52W1                  unauthorized usb:1-2 transport_id:2\n\n";
// Windows line ends and a tab between serial and state are read like spaces and plain newlines.
const std::string kOffline =
    "List of devices attached\r\nR52W1\toffline usb:1-2 transport_id:3\r\n";
// The state here is two words, "no permissions"; the text after it is not part of the state.
const std::string kNoPermissions =
    "List of devices attached\nR52W1                  no permissions (missing udev rules? user "
    "is in the plugdev group); see [http://developer.android.com/tools/device.html] usb:1-2\n";
const std::string kNothing = "List of devices attached\n\n";

// Each expected device is serial, state and model; the model is missing unless a model: field
// appears.
TEST(ParseADBDevices, ReadsEachDeviceLineOfRecordedListings) {
  struct Case {
    std::string output;
    std::vector<ADBDevice> expected;
  };
  // The last case shows the edge rules: a line with only a serial is dropped, a blank line is
  // dropped, U+2028 and U+2029 end lines, an empty model: gives "", and the first of two model:
  // fields wins.
  for (const auto& [output, expected] : std::vector<Case>{
           {kReady, {{"R52W1", "device", "SM_X710"}}},
           {kUnauthorized, {{"R52W1", "unauthorized", std::nullopt}}},
           {kOffline, {{"R52W1", "offline", std::nullopt}}},
           {kNoPermissions, {{"R52W1", "no permissions", std::nullopt}}},
           {kNothing, {}},
           {"", {}},
           {"lonely\n  \t \nA device\u2028B authorizing model:\u2029C host model:x model:y",
            {{"A", "device", std::nullopt}, {"B", "authorizing", ""}, {"C", "host", "x"}}},
       }) {
    SCOPED_TRACE(output);
    EXPECT_EQ(parseADBDevices(output), expected);
  }
}

TEST(LooksAndroid, KnowsAndroidDevicesByTheirInterfacesAndMakers) {
  // Builds a device with only the IDs and interfaces set, so nothing but these fields can make it
  // look Android.
  const auto device = [](std::int64_t vendor, std::int64_t product,
                         std::vector<USBInterfaceInfo> interfaces) {
    return USBDeviceInfo{
        .vendorID = vendor, .productID = product, .interfaces = std::move(interfaces)};
  };
  struct Case {
    USBDeviceInfo device;
    bool android;
  };
  // An interface named "mtp device" or the adb interface makes any vendor count; for vendor 0x18D1
  // the product decides; for 0x2717 three interface kinds count and a fourth does not.
  for (const auto& [usb, android] : std::vector<Case>{
           {device(0x1234, 1, {{255, 255, 0, "mtp device"}}), true},
           {device(0x1234, 1, {kADBInterface}), true},
           {device(0x18D1, 0x2D01, {}), true},
           {device(0x18D1, 0x2D06, {}), false},
           {device(0x2717, 1, {{6, 1, 1, std::nullopt}}), true},
           {device(0x2717, 1, {{224, 1, 3, std::nullopt}}), true},
           {device(0x2717, 1, {{2, 13, 0, std::nullopt}}), true},
           {device(0x2717, 1, {{8, 6, 80, std::nullopt}}), false},
           // A phone from a maker outside the list, with neither MTP nor adb showing.
           {device(0x05AC, 0x12A8, {{6, 1, 1, std::nullopt}, {2, 13, 0, std::nullopt}}), false},
           {keyboard(), false},
       }) {
    // Several cases share vendor and product, so a failure among the 0x2717 cases is told apart by
    // its interfaces, not by this label.
    SCOPED_TRACE(::testing::PrintToString(usb.vendorID) + " " +
                 ::testing::PrintToString(usb.productID));
    EXPECT_EQ(looksAndroid(usb), android);
  }
}

TEST(DeviceNames, FallBackFromModelOrProductToSerialToIDs) {
  // Underscores in the model become spaces; an empty or missing model falls back to the serial.
  EXPECT_EQ(adbName({"R52W1", "device", "SM_X710"}), "SM X710");
  EXPECT_EQ(adbName({"R52W1", "device", ""}), "R52W1");
  EXPECT_EQ(adbName({"R52W1", "device", std::nullopt}), "R52W1");
  // With an empty product and no serial, the name is the vendor and product IDs as four uppercase
  // hex digits each.
  USBDeviceInfo usb{.vendorID = 0x18D1, .productID = 0x4EE7, .product = "", .serial = std::nullopt};
  EXPECT_EQ(usbName(usb), "18D1:4EE7");
  usb.serial = "XYZ";
  EXPECT_EQ(usbName(usb), "XYZ");
  // An empty serial number would leave the sentences without a name.
  usb.serial = "";
  // An empty serial gives a generic name, not the IDs; a nonempty product then beats the serial,
  // with underscores turned into spaces.
  EXPECT_EQ(usbName(usb), "Android device");
  usb.product = "Pixel_Tablet";
  EXPECT_EQ(usbName(usb), "Pixel Tablet");
}

class DecisionTest : public ::testing::Test {
 protected:
  // Parses the listing and enumerates the fixture afresh on each call, so a plug or unplug made
  // between cases is seen.
  State decide(bool adbFound, const std::string& listing, bool ownADB) {
    const auto listed = parseADBDevices(listing);
    const auto usb = linux_system::makeSysfsUsbDevices(sysfs.root())->enumerate();
    return decideAndroidUSBState(adbFound, listed, usb, ownADB);
  }
  ::qel::host::testing::TempHome home;
  SysfsFixture sysfs{home.root() / "sys/bus/usb/devices"};
};

// Devices come back in folder-name order ("1-1", "1-2", "usb1"), not plug order, and the root hub
// comes back with no interfaces.
TEST_F(DecisionTest, SysfsFixturesReadBackAsTheDevicesWritten) {
  sysfs.plug("usb1", {.vendorID = 0x1D6B, .productID = 2, .product = "xHCI Host Controller"});
  sysfs.plug("1-2", tablet(true));
  sysfs.plug("1-1", keyboard());
  const auto read = linux_system::makeSysfsUsbDevices(sysfs.root())->enumerate();
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], keyboard());
  EXPECT_EQ(read[1], tablet(true));
  EXPECT_EQ(read[2].interfaces.size(), 0u);
  // A missing sysfs folder reads as no devices rather than an error.
  EXPECT_TRUE(
      linux_system::makeSysfsUsbDevices(home.root() / "no-such-folder")->enumerate().empty());
}

// An empty listing with a debugging tablet plugged in is held by another adb when the own copy
// runs, but only offline when another adb runs its own server.
TEST_F(DecisionTest, FollowsTheDecisionTable) {
  struct Case {
    std::string what;
    std::optional<USBDeviceInfo> plugged;
    bool adbFound;
    std::string listing;
    bool ownADB;
    State expected;
  };
  const auto cases = std::vector<Case>{
      {"ready", tablet(true), true, kReady, true, State::connected("SM X710")},
      {"unauthorized", tablet(true), true, kUnauthorized, false, State::unauthorized("R52W1")},
      {"offline", tablet(true), true, kOffline, true, State::offline("R52W1")},
      {"no permissions", tablet(true), true, kNoPermissions, false, State::noPermissions("R52W1")},
      {"held by another adb", tablet(true), true, kNothing, true, State::heldByOtherADB("SM X710")},
      {"not listed by another adb", tablet(true), true, kNothing, false, State::offline("SM X710")},
      {"debugging off", tablet(false), true, kNothing, true, State::debuggingOff("SM X710")},
      {"nothing plugged in", keyboard(), true, kNothing, true, State::none()},
      {"no adb, debugging on", tablet(true), false, "", false, State::needsADB("SM X710", true)},
      {"no adb, only MTP", tablet(false), false, "", false, State::needsADB("SM X710", false)},
      {"no adb, no tablet", keyboard(), false, "", false, State::noADB()},
      {"listed without USB", std::nullopt, true, kReady, true, State::connected("SM X710")},
  };
  for (const auto& [what, plugged, adbFound, listing, ownADB, expected] : cases) {
    SCOPED_TRACE(what);
    // Each case starts by unplugging the shared "1-2" slot, so no device is left over from the
    // case before.
    sysfs.unplug("1-2");
    if (plugged)
      sysfs.plug("1-2", *plugged);
    EXPECT_EQ(decide(adbFound, listing, ownADB), expected);
  }
}

// A "device" line beats an earlier "unauthorized" one, "authorizing" counts as asking, and among
// offline devices the first wins even when a later one has a model.
TEST(Decision, TheFirstReadyDeviceWinsThenTheFirstAskingThenTheFirstListed) {
  const auto decide = [](const std::vector<ADBDevice>& listed) {
    return decideAndroidUSBState(true, listed, {}, true);
  };
  EXPECT_EQ(
      decide({{"A", "unauthorized", "Ask"}, {"B", "device", "Ready"}, {"C", "device", "Two"}}),
      State::connected("Ready"));
  EXPECT_EQ(decide({{"A", "offline", "Off"}, {"B", "authorizing", std::nullopt}}),
            State::unauthorized("B"));
  EXPECT_EQ(decide({{"A", "offline", std::nullopt}, {"B", "offline", "Known"}}),
            State::offline("A"));
  // The first Android device on USB decides, with an adb interface or not.
  const std::vector<USBDeviceInfo> usb{keyboard(), tablet(false, "First"), tablet(true, "Second")};
  // With adb found, the first Android device decides even though debugging is off on it.
  EXPECT_EQ(decideAndroidUSBState(true, {}, usb, true), State::debuggingOff("First"));
  // Without adb, the tablet with debugging on is named ahead of the earlier one without it.
  EXPECT_EQ(decideAndroidUSBState(false, {}, usb, false), State::needsADB("Second", true));
}

// Equality compares the case and its payload; a default state equals none.
TEST(AndroidUSBStates, CompareByCaseAndPayload) {
  EXPECT_NE(State::noADB(), State::none());
  EXPECT_EQ(State(), State::none());
  EXPECT_NE(State::needsADB("A", true), State::needsADB("A", false));
  EXPECT_NE(State::offline("A"), State::offline("B"));
  EXPECT_NE(State::offline("A"), State::heldByOtherADB("A"));
}

// The device name is wrapped in U+2068 and U+2069 so its direction does not spill into the
// sentence; the none text names no device.
TEST(StateText, NamesTheDeviceIsolatedAtTheStart) {
  EXPECT_EQ(stateText(State::connected("SM X710")),
            "\u2068SM X710\u2069 is connected with USB debugging on.");
  EXPECT_EQ(stateText(State::offline("R52W1")),
            "\u2068R52W1\u2069 isn't answering over USB. Unplug it and plug it in again.");
  EXPECT_EQ(stateText(State::none()),
            "Optional. For the cable, an Android tablet needs USB debugging on. Wi-Fi works "
            "without it.");
  EXPECT_TRUE(
      stateText(State::needsADB("T", false)).starts_with("\u2068T\u2069 is plugged in, but"));
}

// The callback fires only for needsADB with debugging on, and once per monitor even after the
// state leaves and returns.
TEST(AndroidUSBMonitor, AsksForTheSetupWindowOnceWhenADebuggingTabletNeedsAdb) {
  AndroidUSBMonitor monitor;
  int asked = 0;
  std::vector<runtime::ModelField> heard;
  const auto subscription =
      monitor.published().subscribe([&](runtime::ModelField field) { heard.push_back(field); });
  // Set before the callback exists and with debugging off, so nothing is asked.
  monitor.setState(State::needsADB("T", false));
  EXPECT_EQ(asked, 0);
  monitor.onNeedsADB = [&] { ++asked; };
  monitor.setState(State::needsADB("T", true));
  EXPECT_EQ(asked, 1);
  monitor.setState(State::none());
  monitor.setState(State::needsADB("T", true));
  EXPECT_EQ(asked, 1) << "once per run";
  EXPECT_EQ(monitor.state(), State::needsADB("T", true));
  // Each of the four calls changes the state, so each is published once.
  EXPECT_EQ(heard.size(), 4u);
}

}  // namespace
}  // namespace qel::host::android
