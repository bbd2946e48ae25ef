/*
 * Checks the X11 keyboard layout source against an Xvfb of each test's own. Layout changes made by
 * setxkbmap, or by another client's group lock, must reach subscribers. The layout service built
 * on the source must report the new source ID and key positions on the main queue. Changes come
 * from outside programs, so each test runs the test loop until a change arrives or a time limit
 * passes.
 */
#include "platform/linux/x11/X11KeyboardLayouts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "XServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/LayoutService.hpp"

// Last: Xlib's macros (None, Bool, Success) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;

// A nonzero exit status fails the test and shows the command. The ASSERT only returns from this
// void helper, so the calling test keeps running.
void setLayout(const std::string& display, const std::string& arguments) {
  const std::string command = "setxkbmap -display " + display + " " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Selects a group as a layout-switch shortcut does, from another client.
void lockGroup(const std::string& display, unsigned int group) {
  Display* other = XOpenDisplay(display.c_str());
  ASSERT_NE(other, nullptr);
  // Group 1 is the second layout of a list such as "us,ru". XSync makes the server apply the lock
  // before this connection closes.
  XkbLockGroup(other, XkbUseCoreKbd, group);
  XSync(other, False);
  XCloseDisplay(other);
}

using Lookup = host::input::KeyboardLayoutMap::KeyLookup;
using Layer = host::input::KeyboardLayoutMap::Layer;

// Each test has an Xvfb of its own, which starts with the "us" layout.
class X11KeyboardLayoutsTest : public qel::host::testing::XServerTest {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::RecordingLogSink logs;
};

TEST_F(X11KeyboardLayoutsTest, SetxkbmapReachesTheServiceOnTheMainQueue) {
  linux_x11::X11KeyboardLayouts layouts(main, display());
  ASSERT_TRUE(layouts.connected());
  host::input::LayoutService service(layouts, logs);
  std::vector<std::string> changes;
  bool onMain = false;
  // Records whether the callback ran on the main queue, so the test can check that the X change
  // was handed over there.
  service.onChange = [&](const wire::LayoutInfoMessage& info) {
    onMain = main.isCurrent();
    changes.push_back(info.id + " " + info.short_name.value_or("-"));
  };
  service.start();
  loop.runUntilIdle();
  ASSERT_TRUE(service.current());
  EXPECT_EQ(service.current()->sourceID, "xkb:us");
  EXPECT_EQ(service.keyFor("a", 0), (Lookup{0, 0, Layer::Plain}));

  setLayout(display(), "fr");
  // The change arrives from the X server asynchronously, so the loop runs until the callback fires
  // or 20 seconds pass. runUntilIdle then drains anything queued after it, so a duplicate notice
  // would show up in changes.
  ASSERT_TRUE(loop.runUntil([&] { return !changes.empty(); }, 20s));
  loop.runUntilIdle();
  EXPECT_EQ(changes, std::vector<std::string>{"xkb:fr AZERTY"});
  EXPECT_TRUE(onMain);
  EXPECT_EQ(service.current()->sourceID, "xkb:fr");
  EXPECT_EQ(service.keyFor("a", 0), (Lookup{12, 0, Layer::Plain}));
  EXPECT_EQ(service.keyFor("€", 0), (Lookup{14, 4, Layer::Option}));

  setLayout(display(), "us -variant dvorak");
  ASSERT_TRUE(loop.runUntil([&] { return changes.size() == 2; }, 20s));
  EXPECT_EQ(changes.back(), "xkb:us(dvorak) Dvorak");
}

TEST_F(X11KeyboardLayoutsTest, GroupSwitchIsALayoutChange) {
  linux_x11::X11KeyboardLayouts layouts(main, display());
  ASSERT_TRUE(layouts.connected());
  setLayout(display(), "us,ru");
  EXPECT_EQ(layouts.currentLayout()->id, "xkb:us");
  int changes = 0;
  auto subscription = layouts.onSelectedLayoutChanged([&] { ++changes; });

  lockGroup(display(), 1);
  ASSERT_TRUE(loop.runUntil([&] { return changes > 0; }, 20s));
  EXPECT_EQ(layouts.currentLayout()->id, "xkb:ru");
  EXPECT_EQ(layouts.currentAsciiCapableLayout()->id, "xkb:us");
  EXPECT_EQ(layouts.currentLayout()->asciiCapable, false);
}

TEST_F(X11KeyboardLayoutsTest, NativeKeysAsMacKeys) {
  linux_x11::X11KeyboardLayouts layouts(main, display());
  linux_x11::X11KeyTranslator translator(layouts);
  setLayout(display(), "fr");
  // X key code 38 is the A position, which types q on French; Shift and Control held.
  EXPECT_EQ(translator.fromNative(38, ShiftMask | ControlMask), (MacKeyEvent{0, 1 | 8, "q", "Q"}));
  EXPECT_EQ(translator.fromNative(38, Mod1Mask | Mod4Mask), (MacKeyEvent{0, 4 | 2, "q", "q"}));
  EXPECT_EQ(translator.fromNative(36, 0), (MacKeyEvent{36, 0, "\r", "\r"}));  // Return
  EXPECT_EQ(translator.fromNative(124, 0), std::nullopt);                     // power
}

}  // namespace
}  // namespace qel::host::platform
