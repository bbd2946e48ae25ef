// The server's global shortcuts on a real X server: each default combination pressed through
// XTest runs its action, pressing the keys its label names does what the label says, a combination
// another X client holds is refused with the text the settings window shows and leaves the earlier
// one working, and an assigned combination is the one bound after a restart. GoogleTest and the
// server before Xlib, whose macros (None, Bool, Status) would break them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "XServer.hpp"
#include "server/ServerController.hpp"
#include "settings/HotKeySettings.hpp"
#include "sources/HotKeyCenter.hpp"
#include "sources/RecordedShortcuts.hpp"
#include "tests/support/server/ServerWorld.hpp"

#include "platform/linux/x11/X11HotKeys.hpp"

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
// Control, option and command are Super, Alt and Ctrl on X.
const std::vector<KeySym> kControlOptionCommandKeys{XK_Super_L, XK_Alt_L, XK_Control_L};

class ServerHotKeysOnX : public qel::host::testing::XServerTest, public testing::ServerWorld {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped())
      return;
    x11HotKeys = std::make_unique<linux_x11::X11HotKeys>(display(), main);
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
    auto made = ServerController::make(context->serverEnvironment(queues), withX);
    loop.runUntilIdle();
    return made;
  }

  // Control, option and command (Super, Alt, Ctrl) and `key`, pressed and let go.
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
  // Runs the main queue a while, for presses that must not act.
  void settle() {
    loop.runUntil([] { return false; }, 300ms);
  }
  const CaptureSource& active() { return server->published().state().activeSource; }

  std::unique_ptr<linux_x11::X11HotKeys> x11HotKeys;
  std::unique_ptr<sources::HotKeyCenter> center;
  std::shared_ptr<ServerController> server;
  Display* user = nullptr;
};

TEST_F(ServerHotKeysOnX, EachDefaultCombinationRunsItsAction) {
  server = startServer();
  press(XK_r);
  ASSERT_TRUE(until([&] { return regionSelector.shownWith.size() == 1; }))
      << "Ctrl+Alt+Super+R opens the area selector";
  press(XK_a);
  ASSERT_TRUE(until([&] { return quickRegion.begunWith.size() == 1; }))
      << "Ctrl+Alt+Super+A starts the quick-stamp area";
  EXPECT_EQ(quickRegion.begunWith[0], (base::SizeD{960, 720}));
  server->stream().setActiveSource(CaptureSource::region(kMain, {0, 0, 64, 64}));
  loop.runUntilIdle();
  press(XK_f);
  EXPECT_TRUE(until([&] { return active() == CaptureSource::display(kMain); }))
      << "Ctrl+Alt+Super+F streams the main display";
  // Ctrl+Alt+Super+P is held for the source picker: taken, so no other program gets it.
  EXPECT_TRUE(center->idOf("picker").has_value());
  settle();
  EXPECT_EQ(regionSelector.shownWith.size(), 1u);
  EXPECT_EQ(quickRegion.begunWith.size(), 1u);
}

// The keys a label such as "Ctrl+Alt+Super+P" names, as a person reads them on a PC keyboard.
std::vector<KeySym> keysNamedBy(const std::string& label) {
  std::vector<KeySym> keys;
  std::size_t start = 0;
  while (start <= label.size()) {
    const auto end = std::min(label.find('+', start), label.size());
    const auto name = label.substr(start, end - start);
    start = end + 1;
    if (name == "Ctrl")
      keys.push_back(XK_Control_L);
    else if (name == "Alt")
      keys.push_back(XK_Alt_L);
    else if (name == "Shift")
      keys.push_back(XK_Shift_L);
    else if (name == "Super")
      keys.push_back(XK_Super_L);
    else if (name.size() == 1)
      keys.push_back(XStringToKeysym(std::string(1, static_cast<char>(std::tolower(name[0])))
                                         .c_str()));  // "P" is the key of p
    else
      keys.push_back(XStringToKeysym(name.c_str()));
  }
  return keys;
}

TEST_F(ServerHotKeysOnX, PressingTheKeysEachLabelNamesDoesWhatTheLabelSays) {
  server = startServer();
  const auto& bindings = server->published().state().hotKeys;
  const std::map<HotKeyAction, std::string> expected{
      {HotKeyAction::picker, "Ctrl+Alt+Super+P"},
      {HotKeyAction::region, "Ctrl+Alt+Super+R"},
      {HotKeyAction::quickRegion, "Ctrl+Alt+Super+A"},
      {HotKeyAction::fullDisplay, "Ctrl+Alt+Super+F"}};
  std::map<HotKeyAction, std::string> labels;
  for (const auto& [action, shortcut] : bindings)
    labels[action] = sources::displayString(shortcut);
  EXPECT_EQ(labels, expected);

  const auto pressLabel = [&](const std::string& label) {
    const auto keys = keysNamedBy(label);
    for (auto key : keys) {
      ASSERT_NE(key, NoSymbol) << label;
      XTestFakeKeyEvent(user, XKeysymToKeycode(user, key), True, 0);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      XTestFakeKeyEvent(user, XKeysymToKeycode(user, *key), False, 0);
    XSync(user, False);
  };
  pressLabel(labels[HotKeyAction::picker]);
  ASSERT_TRUE(until([&] { return sourcePicker.presented == 1; })) << labels[HotKeyAction::picker];
  sourcePicker.completion(std::nullopt);  // closed with Esc
  loop.runUntilIdle();
  pressLabel(labels[HotKeyAction::region]);
  EXPECT_TRUE(until([&] { return regionSelector.shownWith.size() == 1; }))
      << labels[HotKeyAction::region];
  pressLabel(labels[HotKeyAction::quickRegion]);
  EXPECT_TRUE(until([&] { return quickRegion.begunWith.size() == 1; }))
      << labels[HotKeyAction::quickRegion];
  server->stream().setActiveSource(CaptureSource::region(kMain, {0, 0, 64, 64}));
  loop.runUntilIdle();
  pressLabel(labels[HotKeyAction::fullDisplay]);
  EXPECT_TRUE(until([&] { return active() == CaptureSource::display(kMain); }))
      << labels[HotKeyAction::fullDisplay];

  // What a Mac's reading of the old glyphs would have a person press does nothing: Ctrl+Alt+P.
  pressLabel("Ctrl+Alt+P");
  settle();
  EXPECT_EQ(sourcePicker.presented, 1);

  // A combination recorded with Shift reads, and works, as it is pressed.
  ASSERT_EQ(server->assignHotKey(HotKeyAction::region, {15, 0x100 | 0x200 | 0x800}), std::nullopt);
  const auto assigned = sources::displayString(bindings.at(HotKeyAction::region));
  EXPECT_EQ(assigned, "Ctrl+Alt+Shift+R");
  pressLabel(assigned);
  EXPECT_TRUE(until([&] { return regionSelector.shownWith.size() == 2; })) << assigned;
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
            "The X server refused that combination — most likely another program already uses it.");
  EXPECT_EQ(server->published().state().hotKeys.at(HotKeyAction::region),
            (RecordedShortcut{15, kControlOptionCommand}));
  EXPECT_EQ(defaultsText("hotKeys"), "(none)");
  press(XK_z);
  press(XK_r);
  ASSERT_TRUE(until([&] { return regionSelector.shownWith.size() == 1; }))
      << "Ctrl+Alt+Super+R still opens the area selector";
  settle();
  EXPECT_EQ(regionSelector.shownWith.size(), 1u) << "Ctrl+Alt+Super+Z did not";
  XEvent event;
  EXPECT_TRUE(XCheckTypedEvent(other, KeyPress, &event)) << "Ctrl+Alt+Super+Z went to its holder";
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
      << "Ctrl+Alt+Super+Q starts the quick-stamp area";
  press(XK_a);
  settle();
  EXPECT_EQ(quickRegion.begunWith.size(), 1u) << "the default Ctrl+Alt+Super+A is let go";
}

// Two defaults that traded places (the picker's combination recorded for the area and the area's
// for the picker), then Restore Defaults: every default combination does what its label says.
TEST_F(ServerHotKeysOnX, AfterTwoDefaultsSwappedRestoreDefaultsLeavesEveryLabelWorking) {
  server = startServer();
  const RecordedShortcut spare{12, kControlOptionCommand};  // Q, on nothing
  ASSERT_EQ(server->assignHotKey(HotKeyAction::picker, spare), std::nullopt);
  ASSERT_EQ(server->assignHotKey(HotKeyAction::region, {35, kControlOptionCommand}), std::nullopt);
  ASSERT_EQ(server->assignHotKey(HotKeyAction::picker, {15, kControlOptionCommand}), std::nullopt);
  server->restoreDefaultHotKeys();
  loop.runUntilIdle();

  const auto& bindings = server->published().state().hotKeys;
  for (const auto action : settings::kAllHotKeyActions)
    EXPECT_EQ(bindings.at(action), settings::defaultShortcut(action));
  const auto pressLabel = [&](HotKeyAction action) {
    const auto keys = keysNamedBy(sources::displayString(bindings.at(action)));
    for (auto key : keys)
      XTestFakeKeyEvent(user, XKeysymToKeycode(user, key), True, 0);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      XTestFakeKeyEvent(user, XKeysymToKeycode(user, *key), False, 0);
    XSync(user, False);
  };
  pressLabel(HotKeyAction::picker);
  ASSERT_TRUE(until([&] { return sourcePicker.presented == 1; }))
      << sources::displayString(bindings.at(HotKeyAction::picker)) << " opens the picker";
  sourcePicker.completion(std::nullopt);
  loop.runUntilIdle();
  pressLabel(HotKeyAction::region);
  EXPECT_TRUE(until([&] { return regionSelector.shownWith.size() == 1; }))
      << sources::displayString(bindings.at(HotKeyAction::region)) << " opens the area selector";
  pressLabel(HotKeyAction::quickRegion);
  EXPECT_TRUE(until([&] { return quickRegion.begunWith.size() == 1; }))
      << sources::displayString(bindings.at(HotKeyAction::quickRegion));
  server->stream().setActiveSource(CaptureSource::region(kMain, {0, 0, 64, 64}));
  loop.runUntilIdle();
  pressLabel(HotKeyAction::fullDisplay);
  EXPECT_TRUE(until([&] { return active() == CaptureSource::display(kMain); }))
      << sources::displayString(bindings.at(HotKeyAction::fullDisplay));
  // The spare combination went with the swap.
  press(XK_q);
  settle();
  EXPECT_EQ(sourcePicker.presented, 1);
  EXPECT_EQ(regionSelector.shownWith.size(), 1u);
  EXPECT_EQ(quickRegion.begunWith.size(), 1u);
}

}  // namespace
}  // namespace qel::host::server
