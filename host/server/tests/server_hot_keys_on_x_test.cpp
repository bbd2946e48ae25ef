// The server's global shortcuts on a real X server: each default combination pressed through
// XTest runs its action, a combination another X client holds is refused with the text the
// settings window shows and leaves the earlier one working, and an assigned combination is the
// one bound after a restart.
// GoogleTest and the server before Xlib, whose macros (None, Bool, Status) would break them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "ServerWorld.hpp"
#include "XServer.hpp"
#include "platform/linux/X11HotKeys.hpp"
#include "server/ServerController.hpp"
#include "sources/HotKeyCenter.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using settings::HotKeyAction;
using settings::RecordedShortcut;
using video::CaptureSource;

constexpr std::uint32_t kMain = 7;
constexpr std::uint32_t kControlOptionCommand = 0x1900;
// ⌃⌥⌘ on X: Super, Alt and Control.
const std::vector<KeySym> kControlOptionCommandKeys{XK_Super_L, XK_Alt_L, XK_Control_L};

class ServerHotKeysOnX : public qel::testing::XServerTest, public fakes::ServerWorld {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped())
      return;
    x11HotKeys = std::make_unique<platform::x11::X11HotKeys>(display(), main);
    ASSERT_TRUE(x11HotKeys->connected());
    center = std::make_unique<sources::HotKeyCenter>(*x11HotKeys);
    user = XOpenDisplay(display().c_str());
    ASSERT_NE(user, nullptr);
  }
  void TearDown() override {
    server.reset();
    loop.runUntilIdle();
    center.reset();
    x11HotKeys.reset();
    if (user)
      XCloseDisplay(user);
    XServerTest::TearDown();
  }

  std::shared_ptr<ServerController> startServer() {
    const ports::ServerPorts withX{.permissions = permissions,
                                   .profiles = profiles,
                                   .usbBridge = usbBridge,
                                   .adbDownload = adbDownload,
                                   .hotKeys = *center,
                                   .listeners = listeners,
                                   .notices = notices,
                                   .regionSelector = regionSelector,
                                   .quickRegion = quickRegion,
                                   .sourcePicker = sourcePicker,
                                   .fitButton = fitButton};
    auto made = ServerController::make(context->serverEnvironment(queues), withX, &observer);
    loop.runUntilIdle();
    return made;
  }

  // ⌃⌥⌘ and `key`, pressed and let go.
  void press(KeySym key) {
    auto keys = kControlOptionCommandKeys;
    keys.push_back(key);
    for (auto k : keys)
      XTestFakeKeyEvent(user, XKeysymToKeycode(user, k), True, 0);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
      XTestFakeKeyEvent(user, XKeysymToKeycode(user, *k), False, 0);
    XSync(user, False);
  }
  // Runs the main queue until `done` (or a while passed; false then).
  bool until(const std::function<bool()>& done) { return loop.runUntil(done, 5000ms); }
  void settle() {
    loop.runUntil([] { return false; }, 300ms);
  }
  const CaptureSource& active() { return server->published().state().activeSource; }

  std::unique_ptr<platform::x11::X11HotKeys> x11HotKeys;
  std::unique_ptr<sources::HotKeyCenter> center;
  std::shared_ptr<ServerController> server;
  Display* user = nullptr;
};

TEST_F(ServerHotKeysOnX, EachDefaultCombinationRunsItsAction) {
  server = startServer();
  press(XK_r);
  ASSERT_TRUE(until([&] { return regionSelector.shownWith.size() == 1; }))
      << "⌃⌥⌘R opens the area selector";
  press(XK_a);
  ASSERT_TRUE(until([&] { return quickRegion.begunWith.size() == 1; }))
      << "⌃⌥⌘A starts the quick-stamp area";
  EXPECT_EQ(quickRegion.begunWith[0], (platform::SizeD{960, 720}));
  server->stream().setActiveSource(CaptureSource::region(kMain, {0, 0, 64, 64}));
  loop.runUntilIdle();
  press(XK_f);
  EXPECT_TRUE(until([&] { return active() == CaptureSource::display(kMain); }))
      << "⌃⌥⌘F streams the main display";
  // ⌃⌥⌘P is held for the source picker: taken, so no other program gets it.
  EXPECT_TRUE(center->idOf("picker").has_value());
  settle();
  EXPECT_EQ(regionSelector.shownWith.size(), 1u);
  EXPECT_EQ(quickRegion.begunWith.size(), 1u);
}

TEST_F(ServerHotKeysOnX, ACombinationAnotherClientHoldsIsRefusedAndTheEarlierOneStillWorks) {
  Display* other = XOpenDisplay(display().c_str());
  ASSERT_NE(other, nullptr);
  const KeyCode z = XKeysymToKeycode(other, XK_z);
  XGrabKey(other, z, ControlMask | Mod1Mask | Mod4Mask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  server = startServer();

  EXPECT_EQ(server->assignHotKey(HotKeyAction::region, {6, kControlOptionCommand}),
            "macOS refused that combination — most likely another app already uses it.");
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::region),
            (RecordedShortcut{15, kControlOptionCommand}));
  EXPECT_EQ(defaultsText("hotKeys"), "(none)");
  press(XK_z);
  press(XK_r);
  ASSERT_TRUE(until([&] { return regionSelector.shownWith.size() == 1; }))
      << "⌃⌥⌘R still opens the area selector";
  settle();
  EXPECT_EQ(regionSelector.shownWith.size(), 1u) << "⌃⌥⌘Z did not";
  XEvent event;
  EXPECT_TRUE(XCheckTypedEvent(other, KeyPress, &event)) << "⌃⌥⌘Z went to its holder";
  XCloseDisplay(other);
}

TEST_F(ServerHotKeysOnX, AnAssignedCombinationIsTheOneBoundAfterARestart) {
  server = startServer();
  ASSERT_EQ(server->assignHotKey(HotKeyAction::quickRegion, {12, kControlOptionCommand}),
            std::nullopt);
  server.reset();
  loop.runUntilIdle();

  server = startServer();
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::quickRegion),
            (RecordedShortcut{12, kControlOptionCommand}));
  press(XK_q);
  ASSERT_TRUE(until([&] { return quickRegion.begunWith.size() == 1; }))
      << "⌃⌥⌘Q starts the quick-stamp area";
  press(XK_a);
  settle();
  EXPECT_EQ(quickRegion.begunWith.size(), 1u) << "the default ⌃⌥⌘A is let go";
}

}  // namespace
}  // namespace qel::host::server
