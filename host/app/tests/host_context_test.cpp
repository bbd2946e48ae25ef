/*
 * Tests that a HostContext built from a platform, either simulated by `makeSimPlatform` or from
 * `makeLinuxPlatform`, exposes that platform's parts as given and builds its shared services on
 * them. Those services are the cloud store, which writes to both user defaults and the cloud
 * key-value store, and the layout service. Each test owns a TempHome and a TestLoop whose "main"
 * queue the platform and context share; work posted there runs only at `runUntilIdle()`. Several
 * tests check lifetimes: contexts are independent, a late change finds no context, and the
 * simulated desktop outlives the handles that built it. The Linux tests read `choices`, the
 * platform's report of what it chose at start-up.
 */
#include "context/HostContext.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TempHome.hpp"
#include "app/LinuxPlatform.hpp"
#include "doubles/platform/SimPlatform.hpp"
#include "doubles/platform/TestLoop.hpp"

namespace qel::host::app {
namespace {

// Copies each character of `text` into raw bytes, for stores that hold data rather than strings.
base::Bytes bytes(std::string_view text) {
  return base::Bytes(text.begin(), text.end());
}

class HostContextTest : public ::testing::Test {
 protected:
  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  // The one queue shared by platform and context; nothing posted to it runs until the loop is
  // driven.
  runtime::SerialQueue& main = loop.makeQueue("main");
};

TEST_F(HostContextTest, TheSharedStoreWorksOnTheContextsOwnPlatform) {
  // Besides the platform, `sim` holds raw pointers to its parts, so the test can reach the same
  // objects after the platform is moved into the context.
  auto sim = doubles::makeSimPlatform(main, home.root());
  context::HostContext context(loop.clock(), main, std::move(sim.platform));
  EXPECT_EQ(&*context.platform().userDefaults, sim.defaults);
  EXPECT_EQ(&*context.platform().cloudKeyValueStore, sim.cloud);

  // One write through the context lands in both the defaults and the cloud store.
  context.cloudStore().setString("sync.macQuality", "retina");
  EXPECT_EQ(sim.defaults->string("sync.macQuality"), "retina");
  EXPECT_EQ(sim.cloud->string("sync.macQuality"), "retina");

  int heard = 0;
  context.cloudStore().onExternalChange = [&](const auto&) { ++heard; };
  // An integer arrives for a key that was written as a string.
  sim.cloud->injectExternalChange({{"sync.macQuality", platform::DefaultsValue(std::int64_t{1})}},
                                  std::vector<std::string>{"sync.macQuality"});
  // Runs whatever the injection posted on main before the count is checked.
  loop.runUntilIdle();
  EXPECT_EQ(heard, 1);
  // The type mismatch yields exactly one log record, under the app's subsystem.
  ASSERT_EQ(sim.logs->records().size(), 1u) << "the wrong type was logged through the context";
  EXPECT_EQ(sim.logs->records()[0].subsystem, "com.vosk.qelhost");
}

TEST_F(HostContextTest, EveryContextIsAFreshWorld) {
  auto first = doubles::makeSimPlatform(main, home.root() / "a");
  auto second = doubles::makeSimPlatform(main, home.root() / "b");
  // Kept before the move, so the test can report a change to b's cloud after b is gone.
  auto* secondCloud = second.cloud;
  context::HostContext a(loop.clock(), main, std::move(first.platform));
  {
    context::HostContext b(loop.clock(), main, std::move(second.platform));
    a.cloudStore().setData("sync.macRequireCode", bytes("true"));
    EXPECT_EQ(b.cloudStore().data("sync.macRequireCode"), std::nullopt);
    EXPECT_NE(&a.cloudStore(), &b.cloudStore());
    // A change reported after its context is gone finds nobody to call.
    secondCloud->injectExternalChange({}, std::vector<std::string>{"x"});
  }
  // Runs the late change with b destroyed; a must keep its own value.
  loop.runUntilIdle();
  // The bytes "true" decode as the bool true.
  EXPECT_EQ(a.cloudStore().decodedValue<bool>("sync.macRequireCode"), true);
}

TEST_F(HostContextTest, TheLayoutServiceReadsTheContextsLayouts) {
  auto sim = doubles::makeSimPlatform(main, home.root());
  platform::LayerTexts texts;
  // The only entry is "a" at [0][0], so the lookup of "a" with 0 further down has one answer: key
  // code 0.
  texts[0][0] = "a";
  sim.keyboardLayouts->addLayout({"xkb:us", "English (US)", true}, texts);
  sim.keyboardLayouts->setCurrent("xkb:us");
  context::HostContext context(loop.clock(), main, std::move(sim.platform));
  EXPECT_EQ(&*context.platform().keyboardLayouts, sim.keyboardLayouts);
  EXPECT_EQ(&*context.platform().keyTranslator, sim.keyTranslator);
  // The layout service has no current layout until `start()` is called.
  EXPECT_EQ(context.layoutService().current(), nullptr) << "started by the server, not here";
  context.layoutService().start();
  EXPECT_EQ(context.layoutService().keyFor("a", 0)->keyCode, 0);
  EXPECT_EQ(sim.logs->records().back().category, "layout");
}

TEST_F(HostContextTest, TheCaptureFacilitiesShareOneScriptedDesktopThatLivesWithTheContext) {
  // Declared outside the block so that the context outlives `sim` and its pointers.
  std::unique_ptr<context::HostContext> context;
  {
    auto sim = doubles::makeSimPlatform(main, home.root());
    // Display 7 is 1440 by 900 at scale 2.0; the checks below must read back the same id and
    // scale.
    sim.desktop->addDisplay(doubles::SimDisplay::make(7, {0, 0, 1440, 900}, 2.0));
    sim.desktop->addWindow({.windowId = 12,
                            .ownerPid = 400,
                            .ownerName = "Sketch",
                            .layer = 0,
                            .bounds = base::RectD{10, 20, 300, 200},
                            .onScreen = true,
                            .title = "Untitled"});
    context = std::make_unique<context::HostContext>(loop.clock(), main, std::move(sim.platform));
    EXPECT_EQ(&*context->platform().screenCapture, sim.screenCapture);
  }
  // The platform's pointers are gone; the desktop they pointed at is not.
  auto displays = context->platform().displayCatalog->activeDisplays(4);
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ(displays->front().id, 7u);
  EXPECT_EQ(platform::displayScale(displays->front().mode), 2.0);
  EXPECT_EQ(context->platform().windowCatalog->window(12)->title, "Untitled");
  auto content = context->platform().screenCapture->shareableContent(true);
  ASSERT_TRUE(content);
  ASSERT_EQ(content->windows.size(), 1u);
  EXPECT_EQ(content->windows[0].owner->name, "Sketch");
}

TEST_F(HostContextTest, TheLinuxPlatformKeepsDefaultsInTheConfigurationFolder) {
  {
    // The first choice reported is the defaults file under the user's configuration folder.
    context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
    context.cloudStore().setData("sync.macRequireCode", bytes("true"));
    EXPECT_EQ(context.platform().choices.front(),
              "user defaults: " + (home.config() / "Qelhost/Qelhost.ini").string());
  }
  // After a restart the synced store is empty ("no account"); the mirror still has the value.
  context::HostContext restarted(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  EXPECT_EQ(restarted.platform().cloudKeyValueStore->data("sync.macRequireCode"), std::nullopt);
  EXPECT_EQ(restarted.cloudStore().decodedValue<bool>("sync.macRequireCode"), true);
}

TEST_F(HostContextTest, TheLinuxPlatformCompressesWithLibavcodec) {
  // With that device present a hardware encoder may be picked, and the expected libx264 info would
  // not hold.
  if (std::filesystem::exists("/dev/nvidiactl"))
    GTEST_SKIP() << "a hardware encoder may serve here";
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& choices = context.platform().choices;
  EXPECT_NE(
      std::find(
          choices.begin(), choices.end(),
          "video compression: libavcodec (HEVC: hardware only; H.264: hardware, else libx264)"),
      choices.end());
  // A small H.264 config; the output callback ignores what it gets.
  platform::CompressorConfig config{.codec = platform::Codec::H264, .width = 64, .height = 48};
  auto compressor = context.platform().videoCompression->create(config, [](auto) {});
  ASSERT_TRUE(compressor.has_value());
  EXPECT_EQ((*compressor)->info(), (platform::EncoderInfo{false, "H.264 (libx264)"}));
}

TEST_F(HostContextTest, VirtualDisplaysJoinTheSimulatedDesktop) {
  auto sim = doubles::makeSimPlatform(main, home.root());
  auto* desktop = sim.desktop;
  context::HostContext context(loop.clock(), main, std::move(sim.platform));
  EXPECT_EQ(&*context.platform().virtualDisplays, sim.virtualDisplays);
  EXPECT_EQ(&*context.platform().powerAssertions, sim.powerAssertions);
  EXPECT_EQ(&*context.platform().loginItem, sim.loginItem);
  platform::VirtualDisplayDescriptor descriptor;
  descriptor.name = "Qel Display";
  // The new id must become the only active display, carrying the descriptor's name.
  auto id = context.platform().virtualDisplays->create(descriptor, {{{2560, 1920, 60.0}}, true});
  ASSERT_TRUE(id);
  auto displays = context.platform().displayCatalog->activeDisplays(4);
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1u);
  EXPECT_EQ(displays->front().id, *id);
  EXPECT_EQ(displays->front().localizedName, "Qel Display");
  EXPECT_EQ(platform::displayScale(displays->front().mode), 2.0);
  // Releasing the id removes the display from the simulated desktop again.
  context.platform().virtualDisplays->release(*id);
  EXPECT_TRUE(desktop->displays().empty());
}

TEST_F(HostContextTest, WithoutXOrLogindTheLinuxPlatformHasNoVirtualDisplaysRecordsSleepHolds) {
  // This case runs in a process of its own: neither an X server nor a bus answers.
  ASSERT_EQ(setenv("DISPLAY", ":the-test-has-none", 1), 0);
  ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qelhost-test-bus", 1), 0);
  ASSERT_EQ(unsetenv("DBUS_SESSION_BUS_ADDRESS"), 0);
  context::HostContext context(loop.clock(), main, makeLinuxPlatform(main, "1.0"));
  const auto& choices = context.platform().choices;
  for (const char* line :
       {"virtual displays: none (no X display at start-up)", "login item: XDG autostart entry"})
    EXPECT_NE(std::find(choices.begin(), choices.end(), line), choices.end()) << line;
  // Matches by prefix because these lines carry a reason after the colon.
  const auto said = [&](std::string_view start) {
    return std::ranges::any_of(choices, [&](const std::string& c) { return c.starts_with(start); });
  };
  EXPECT_TRUE(said("power assertions: idle sleep recorded only, not held off (no logind answers: "))
      << ::testing::PrintToString(choices);
  EXPECT_TRUE(said("session events: simulated (no logind answers: "));
  EXPECT_FALSE(context.platform().virtualDisplays->hasClass("CGVirtualDisplay"))
      << "a tablet must not be offered a display that nothing would show or stream";
  ASSERT_TRUE(context.platform().loginItem->setEnabled(true));
  EXPECT_TRUE(std::filesystem::exists(home.config() / "autostart/com.vosk.qelhost.desktop"));
  // Even when the hold is only recorded, `create` hands back a nonzero id.
  EXPECT_NE(context.platform().powerAssertions->create(
                platform::AssertionType::PreventUserIdleSystemSleep, "test"),
            0u);
}

}  // namespace
}  // namespace qel::host::app
