// The real program's platform on an X server of the test's own: the capture facilities reach it
// through $DISPLAY and the start-up report says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TempHome.hpp"
#include "XServer.hpp"
#include "XorgDummyServer.hpp"
#include "app/LinuxPlatform.hpp"
#include "context/HostContext.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "ports/PenTabletSetup.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::app {
namespace {

class LinuxPlatformOnX : public qel::host::testing::XServerTest {
 protected:
  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
};

TEST_F(LinuxPlatformOnX, TheCaptureFacilitiesUseTheDisplayOfTheEnvironment) {
  // The third argument 1 replaces any DISPLAY already in the environment, and the platform reads
  // it when the context below is built, so this must come first.
  ASSERT_EQ(setenv("DISPLAY", display().c_str(), 1), 0);  // this case runs in a process of its own
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& choices = context.platform().choices;
  // The start-up report is a list of lines, one per facility; each expected line must appear word
  // for word, in any order.
  for (const char* line : {"displays: X server (RandR)", "window list: X server (EWMH, XRes)",
                           "screen capture: X server (MIT-SHM, Composite, Damage, XFixes)",
                           "virtual displays: none (every output of the X server has a monitor "
                           "or is in use)"})
    EXPECT_NE(std::find(choices.begin(), choices.end(), line), choices.end()) << line;

  // The test's X server is expected to offer exactly one display, 1920 by 1080 at the origin.
  auto displays = context.platform().displayCatalog->activeDisplays(4);
  ASSERT_TRUE(displays) << displays.error().description;
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ(displays->front().bounds, (base::RectD{0, 0, 1920, 1080}));
  EXPECT_TRUE(
      context.platform().windowCatalog->list(platform::WindowListScope::AllExcludingDesktop));
  // The capture facility's first display must carry the catalog's id, so both facilities name the
  // same display.
  auto content = context.platform().screenCapture->shareableContent(false);
  ASSERT_TRUE(content) << content.error().description;
  ASSERT_EQ(content->displays.size(), 1u);
  EXPECT_EQ(content->displays[0].first, displays->front().id);
}

// This machine has no uinput; the variable makes any machine look the same.
TEST_F(LinuxPlatformOnX, WithoutUinputThePenStaysOnXTestAndTheChecklistSaysHowToLoadIt) {
  // Set before the context is built, this path makes the platform find no uinput device whatever
  // the machine has.
  ASSERT_EQ(setenv("DISPLAY", display().c_str(), 1), 0);
  ASSERT_EQ(setenv("QELHOST_UINPUT", "/nonexistent/uinput", 1), 0);
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& platform = context.platform();
  // The state carries the reason, and the report line below quotes the path back to the user.
  EXPECT_EQ(platform.penTablet.state, platform::PenTabletState::moduleMissing);
  const char* line =
      "event posting: X server (XTest); pen pressure, tilt and proximity do not reach "
      "applications: /nonexistent/uinput is missing: the uinput module is not loaded (sudo "
      "modprobe uinput)";
  EXPECT_NE(std::find(platform.choices.begin(), platform.choices.end(), line),
            platform.choices.end());
  // XTest serves: the pen still moves the pointer.
  platform.eventSink->warpCursor({100, 200});
  EXPECT_EQ(platform.eventSink->cursorLocation(), (base::PointD{100, 200}));

  // penTabletSetupItem turns the platform's pen state into the checklist entry: shown, not done,
  // with an explanation and the command to run.
  const auto item = ports::penTabletSetupItem(platform.penTablet);
  EXPECT_TRUE(item.shown);
  EXPECT_FALSE(item.done);
  EXPECT_EQ(item.title, "Pen Tablet");
  EXPECT_NE(item.detail.find("The uinput module is not loaded"), std::string::npos) << item.detail;
  EXPECT_NE(item.commands.find("sudo modprobe uinput"), std::string::npos) << item.commands;
}

TEST_F(LinuxPlatformOnX, TheSettingTurnsTheDeviceOff) {
  ASSERT_EQ(setenv("DISPLAY", display().c_str(), 1), 0);
  // The setting is written into the ini under the temporary home before the platform is built, so
  // the platform reads the device as off at start.
  linux_system::makeQSettingsDefaults(home.config() / "Qelhost" / "Qelhost.ini")
      ->set(settings::kPenTabletDevice.key, false);
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& platform = context.platform();
  EXPECT_EQ(platform.penTablet.state, platform::PenTabletState::turnedOff);
  const char* line =
      "event posting: X server (XTest); pen pressure, tilt and proximity do not reach "
      "applications: the pen tablet device is turned off in the settings";
  EXPECT_NE(std::find(platform.choices.begin(), platform.choices.end(), line),
            platform.choices.end());
  const auto item = ports::penTabletSetupItem(platform.penTablet);
  // A device turned off on purpose counts as done and asks for nothing.
  EXPECT_TRUE(item.shown && item.done);
  EXPECT_EQ(item.instruction, "");
}

// Same members as LinuxPlatformOnX, but on the dummy Xorg server, whose output without a monitor
// the report names DUMMY1.
class LinuxPlatformOnXorgDummy : public qel::host::testing::XorgDummyTest {
 protected:
  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
};

// The program's virtual displays are the server's own, listed and released as any display.
TEST_F(LinuxPlatformOnXorgDummy, VirtualDisplaysAreMadeOnAnOutputWithoutAMonitor) {
  ASSERT_EQ(setenv("DISPLAY", display().c_str(), 1), 0);  // this case runs in a process of its own
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& choices = context.platform().choices;
  const char* line = "virtual displays: X server (RandR, on an output without a monitor: DUMMY1)";
  EXPECT_NE(std::find(choices.begin(), choices.end(), line), choices.end());
  auto& virtualDisplays = *context.platform().virtualDisplays;
  EXPECT_TRUE(virtualDisplays.hasClass("CGVirtualDisplay"));
  platform::VirtualDisplayDescriptor descriptor;
  descriptor.name = "Qel Display";
  // A 1280 by 800 mode at 60 Hz; the new display is expected at x = 1920, just right of the
  // 1920-wide display already there.
  const auto id = virtualDisplays.create(descriptor, {{{1280, 800, 60.0}}, false});
  ASSERT_TRUE(id);
  auto displays = context.platform().displayCatalog->activeDisplays(4);
  ASSERT_TRUE(displays && displays->size() == 2u);
  EXPECT_EQ(displays->back().id, *id);
  EXPECT_EQ(displays->back().bounds, (base::RectD{1920, 0, 1280, 800}));
  // Released, the display leaves the catalog and the count falls back to one.
  virtualDisplays.release(*id);
  displays = context.platform().displayCatalog->activeDisplays(4);
  ASSERT_TRUE(displays);
  EXPECT_EQ(displays->size(), 1u);
}

// No X server here: DISPLAY names one that no server answers, and every facility must report and
// fail rather than stop start-up.
TEST(LinuxPlatformWithoutX, TheReportSaysNoDisplayAnswers) {
  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  ASSERT_EQ(setenv("DISPLAY", ":the-test-has-none", 1), 0);
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& choices = context.platform().choices;
  EXPECT_NE(std::find(choices.begin(), choices.end(),
                      "displays: X server (RandR); no X display at start-up"),
            choices.end());
  EXPECT_NE(
      std::find(choices.begin(), choices.end(), "event posting: none (no X display with XTest)"),
      choices.end());
  // Each facility answers with an empty or failed result; the window list gives nullopt.
  EXPECT_FALSE(context.platform().displayCatalog->activeDisplays(4));
  EXPECT_FALSE(context.platform().screenCapture->shareableContent(false));
  EXPECT_EQ(context.platform().windowCatalog->list(platform::WindowListScope::AllExcludingDesktop),
            std::nullopt);
}

}  // namespace
}  // namespace qel::host::app
