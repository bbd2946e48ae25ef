// The virtual display controller over the simulated facility and its scripted desktop.
#include "video/VirtualDisplayController.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/DesktopVirtualDisplays.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::video {
namespace {

using platform::VirtualDisplayMode;

// The controller is declared after the desktop, facility and log sink, so it is destroyed before
// them. Its end can still remove its display from a living facility and desktop.
class VirtualDisplayControllerTest : public ::testing::Test {
 protected:
  doubles::SimDesktop desktop;
  standin::RecordedVirtualDisplays facility;
  doubles::RecordingLogSink logs;
  VirtualDisplayController controller{facility,
                                      runtime::Logger(logs, "com.vosk.qelhost", "session")};

  // Links the facility to the simulated desktop, so each display the facility makes or drops shows
  // in desktop.displays().
  VirtualDisplayControllerTest() { doubles::showOnDesktop(facility, desktop); }

  // Returns the modes of the last display the facility records, or an empty list when it holds
  // none.
  std::vector<VirtualDisplayMode> heldModes() {
    auto made = facility.displays();
    return made.empty() ? std::vector<VirtualDisplayMode>{} : made.back().settings.modes;
  }
};

// The 19 keys are the four classes in order, each followed directly by its own selectors.
TEST_F(VirtualDisplayControllerTest, AvailabilityListsEveryClassAndSelectorInOrder) {
  const std::vector<std::string> keys = {
      "virtualDisplay.class.CGVirtualDisplay",
      "virtualDisplay.selector.CGVirtualDisplay.initWithDescriptor:",
      "virtualDisplay.selector.CGVirtualDisplay.applySettings:",
      "virtualDisplay.selector.CGVirtualDisplay.displayID",
      "virtualDisplay.class.CGVirtualDisplayDescriptor",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setName:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setMaxPixelsWide:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setMaxPixelsHigh:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setSizeInMillimeters:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setSerialNum:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setProductID:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setVendorID:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setQueue:",
      "virtualDisplay.selector.CGVirtualDisplayDescriptor.setTerminationHandler:",
      "virtualDisplay.class.CGVirtualDisplayMode",
      "virtualDisplay.selector.CGVirtualDisplayMode.initWithWidth:height:refreshRate:",
      "virtualDisplay.class.CGVirtualDisplaySettings",
      "virtualDisplay.selector.CGVirtualDisplaySettings.setModes:",
      "virtualDisplay.selector.CGVirtualDisplaySettings.setHiDPI:",
  };
  auto entries = controller.availability();
  ASSERT_EQ(entries.size(), 19u);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(entries[i].key, keys[i]) << i;
    EXPECT_TRUE(entries[i].available) << keys[i];
  }
  EXPECT_TRUE(virtualDisplayAvailable(entries));
}

// Dropping one class marks that class and its single selector unavailable. Every other class and
// selector stays available.
TEST_F(VirtualDisplayControllerTest, AMissingClassTakesItsSelectorsWithIt) {
  facility.removeClass("CGVirtualDisplayMode");
  auto entries = controller.availability();
  std::vector<std::string> missing;
  for (const auto& e : entries)
    if (!e.available)
      missing.push_back(e.key);
  EXPECT_EQ(missing, (std::vector<std::string>{
                         "virtualDisplay.class.CGVirtualDisplayMode",
                         "virtualDisplay.selector.CGVirtualDisplayMode.initWithWidth:height:"
                         "refreshRate:"}));
  EXPECT_FALSE(virtualDisplayAvailable(entries));
  EXPECT_TRUE(virtualDisplayAvailable({})) << "an empty list counts as available";
}

// hiDPI adds a second mode at half of each side, rounded down: 2560x1707 gives 1280x853, since
// 1707 / 2 is 853.5. Without hiDPI only the full-size mode is held. Every mode is at 60 Hz.
TEST_F(VirtualDisplayControllerTest, ModesFollowTheSizeAndHiDPI) {
  struct Case {
    std::uint32_t width, height;
    bool hiDPI;
    std::vector<VirtualDisplayMode> modes;
  };
  const Case cases[] = {
      {2560, 1920, true, {{2560, 1920, 60.0}, {1280, 960, 60.0}}},
      {2560, 1707, true, {{2560, 1707, 60.0}, {1280, 853, 60.0}}},
      {1920, 2560, true, {{1920, 2560, 60.0}, {960, 1280, 60.0}}},
      {2732, 2048, false, {{2732, 2048, 60.0}}},
  };
  for (const auto& c : cases) {
    auto id = controller.create(c.width, c.height, c.hiDPI);
    ASSERT_TRUE(id) << c.width << "x" << c.height;
    // Each create replaces the display made in the earlier case, so displayID follows the newest
    // one.
    EXPECT_EQ(controller.displayID(), id);
    EXPECT_EQ(heldModes(), c.modes) << c.width << "x" << c.height;
    EXPECT_EQ(facility.displays().back().settings.hiDPI, c.hiDPI);
  }
}

// The descriptor carries the name, the maximum pixel sides, the physical size in millimetres, the
// serial, product and vendor numbers, and the queue name, all compared as one value.
TEST_F(VirtualDisplayControllerTest, TheDescriptorNamesTheTabletsMonitor) {
  ASSERT_TRUE(controller.create(2560, 1920, true));
  const auto d = facility.displays().front().descriptor;
  EXPECT_EQ(
      d, (platform::VirtualDisplayDescriptor{
             "Qel Display", 2560, 1920, {286, 214}, 1, 0x5154, 0x2955, "qelhost.virtualdisplay"}));
}

// The new display is placed to the right of the existing 1440-wide one, at x = 1440. With hiDPI
// its bounds in points are half its pixels: 2560x1920 becomes 1280x960.
TEST_F(VirtualDisplayControllerTest, TheDisplayJoinsTheDesktopAsAVirtualMonitorUntilReleased) {
  desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 1440, 900}));
  auto id = controller.create(2560, 1920, true);
  ASSERT_TRUE(id);
  auto shown = desktop.displays();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].id, *id);
  EXPECT_EQ(shown[1].bounds, (base::RectD{1440, 0, 1280, 960})) << "to the right, in points";
  EXPECT_EQ(shown[1].vendor, 0x756E6B6Eu);
  EXPECT_EQ(shown[1].model, 0x76697274u);
  EXPECT_EQ(shown[1].mode->pixelWidth, 2560);

  // Release drops the display from the desktop and clears displayID.
  controller.release();
  EXPECT_EQ(controller.displayID(), std::nullopt);
  EXPECT_EQ(desktop.displays().size(), 1u);
  controller.release();  // nothing held: nothing happens
  EXPECT_EQ(desktop.displays().size(), 1u);
}

// Creating again releases the first display before making the second. The facility and the desktop
// therefore each end with one display, and the ids differ.
TEST_F(VirtualDisplayControllerTest, ASecondDisplayReplacesTheFirst) {
  auto first = controller.create(2560, 1920, true);
  auto second = controller.create(1920, 2560, true);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  ASSERT_EQ(facility.displays().size(), 1u);
  EXPECT_EQ(facility.displays()[0].id, *second);
  EXPECT_EQ(desktop.displays().size(), 1u);
}

// With a selector missing, create gives up before releasing anything. The held display stays in
// both the controller and the facility.
TEST_F(VirtualDisplayControllerTest, AnIncompleteFacilityMakesNothingAndKeepsTheHeldDisplay) {
  auto held = controller.create(2560, 1920, true);
  ASSERT_TRUE(held);
  facility.removeSelector("CGVirtualDisplayDescriptor", "setVendorID:");
  EXPECT_EQ(controller.create(1920, 2560, true), std::nullopt);
  EXPECT_EQ(controller.displayID(), held);
  ASSERT_EQ(facility.displays().size(), 1u);
  EXPECT_EQ(facility.displays()[0].id, *held);
}

// In contrast to a missing selector, a failure in creation or in applying settings happens after
// the old display was released, so nothing is left held. Both failure flags are cleared first in
// each round, so the first create succeeds.
TEST_F(VirtualDisplayControllerTest, AFailureAfterTheReleaseLeavesNoDisplay) {
  for (bool settingsFail : {false, true}) {
    facility.failCreation(false);
    facility.failApplySettings(false);
    ASSERT_TRUE(controller.create(2560, 1920, true));
    if (settingsFail)
      facility.failApplySettings(true);
    else
      facility.failCreation(true);
    EXPECT_EQ(controller.create(2560, 1920, true), std::nullopt);
    EXPECT_EQ(controller.displayID(), std::nullopt);
    EXPECT_TRUE(facility.displays().empty()) << "the old display went before the new one failed";
  }
}

// createRequested takes 64-bit sides and checks each against 1 to 16384 before touching the held
// display. Zero, -1, 16385 and 1 << 32 are all refused this way.
TEST_F(VirtualDisplayControllerTest, RequestedSidesOutsideTheRangeAreRefusedAndLogged) {
  auto held = controller.create(2560, 1920, true);
  const std::pair<std::int64_t, std::int64_t> refused[] = {
      {0, 2048}, {2732, 0}, {-1, 2048}, {16385, 2048}, {2732, 16385}, {std::int64_t{1} << 32, 2}};
  for (const auto& [w, h] : refused) {
    // Cleared for each request, so exactly one error record per refusal can be checked.
    logs.clear();
    EXPECT_EQ(controller.createRequested(w, h, true), std::nullopt) << w << "x" << h;
    EXPECT_EQ(controller.displayID(), held) << "a refused request releases nothing";
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, runtime::LogLevel::Error);
    EXPECT_EQ(logs.records()[0].message, "virtual display: refused a " + std::to_string(w) + "x" +
                                             std::to_string(h) +
                                             " display: each side must be 1 to 16384 pixels");
  }
  // The bounds themselves are accepted: 16384x1 without hiDPI yields its single full-size mode.
  auto made = controller.createRequested(16384, 1, false);
  ASSERT_TRUE(made);
  EXPECT_EQ(heldModes(), (std::vector<VirtualDisplayMode>{{16384, 1, 60.0}}));
}

// Destroying a controller removes its display from the facility and from the desktop without an
// explicit release.
TEST_F(VirtualDisplayControllerTest, TheControllersEndRemovesItsDisplay) {
  {
    VirtualDisplayController other(facility, runtime::Logger(logs, "s", "c"));
    ASSERT_TRUE(other.create(2560, 1920, true));
    EXPECT_EQ(desktop.displays().size(), 1u);
  }
  EXPECT_TRUE(desktop.displays().empty());
  EXPECT_TRUE(facility.displays().empty());
}

}  // namespace
}  // namespace qel::host::video
