// Global shortcuts on a real X server: a combination pressed through XTest reaches its holder
// whatever the state of Caps Lock and Num Lock, other modifiers are another combination, and a
// combination another X client holds is refused at once and left to that client.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <vector>

#include "XServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11HotKeys.hpp"
#include "sources/HotKeyCenter.hpp"

namespace qel::host::sources {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kControlOptionCommand = 0x1900;
constexpr std::uint32_t kMacP = 35, kMacR = 15;

// A user at the keyboard of the test's X server.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display) : m_x(XOpenDisplay(display.c_str())) {}
  ~Keyboard() {
    if (m_x)
      XCloseDisplay(m_x);
  }
  Display* x() const { return m_x; }

  // Presses the keys in order and lets them go in reverse.
  void chord(std::vector<KeySym> keys) {
    for (auto key : keys)
      XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, key), True, 0);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      XTestFakeKeyEvent(m_x, XKeysymToKeycode(m_x, *key), False, 0);
    XSync(m_x, False);
  }

 private:
  Display* m_x;
};

class X11HotKeysTest : public testing::XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped())
      return;
    hotKeys = std::make_unique<linux_x11::X11HotKeys>(display(), main);
    ASSERT_TRUE(hotKeys->connected());
    center = std::make_unique<HotKeyCenter>(*hotKeys);
    keyboard = std::make_unique<Keyboard>(display());
  }
  void TearDown() override {
    center.reset();
    hotKeys.reset();
    keyboard.reset();
    XServerTest::TearDown();
  }
  // Runs the main queue until `count` presses were heard (or a while passed).
  bool heard(std::size_t count) {
    return loop.runUntil([&] { return pressed.size() >= count; }, 5000ms);
  }
  // Runs the main queue a while, for presses that must not come.
  void settle() {
    loop.runUntil([] { return false; }, 300ms);
  }
  std::function<void()> record(std::string name) {
    return [this, name] { pressed.push_back(name); };
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  std::unique_ptr<linux_x11::X11HotKeys> hotKeys;
  std::unique_ptr<HotKeyCenter> center;
  std::unique_ptr<Keyboard> keyboard;
  std::vector<std::string> pressed;
};

TEST_F(X11HotKeysTest, ACombinationPressedAnywhereReachesItsHolderWhateverTheLocks) {
  ASSERT_EQ(center->registerHotKey("picker", {kMacP, kControlOptionCommand}, record("picker")), 0);
  ASSERT_EQ(center->registerHotKey("region", {kMacR, kControlOptionCommand}, record("region")), 0);
  // ⌃⌥⌘ is Super, Alt and Control.
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  ASSERT_TRUE(heard(1));
  keyboard->chord({XK_Caps_Lock});
  keyboard->chord({XK_Control_L, XK_Alt_L, XK_Super_L, XK_r});
  keyboard->chord({XK_Caps_Lock});
  keyboard->chord({XK_Num_Lock});
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  keyboard->chord({XK_Num_Lock});
  ASSERT_TRUE(heard(3));
  // Fewer modifiers, or more, make another combination.
  keyboard->chord({XK_Control_L, XK_p});
  keyboard->chord({XK_Shift_L, XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  settle();
  EXPECT_EQ(pressed, (std::vector<std::string>{"picker", "region", "picker"}));
}

TEST_F(X11HotKeysTest, ACombinationAnotherClientHoldsIsRefusedAndStaysItsOwn) {
  // Another program has taken Ctrl+Alt+Super+R first.
  Display* other = XOpenDisplay(display().c_str());
  ASSERT_NE(other, nullptr);
  const KeyCode r = XKeysymToKeycode(other, XK_r);
  XGrabKey(other, r, ControlMask | Mod1Mask | Mod4Mask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  EXPECT_EQ(center->registerHotKey("region", {kMacR, kControlOptionCommand}, record("region")),
            platform::kHotKeyExists);
  EXPECT_EQ(center->idOf("region"), std::nullopt);
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_r});
  settle();
  EXPECT_TRUE(pressed.empty());
  XEvent event;
  EXPECT_TRUE(XCheckTypedEvent(other, KeyPress, &event)) << "the press went to its holder";

  // Once the other program lets go, the combination can be taken.
  XUngrabKey(other, r, ControlMask | Mod1Mask | Mod4Mask, DefaultRootWindow(other));
  XCloseDisplay(other);
  EXPECT_EQ(center->registerHotKey("region", {kMacR, kControlOptionCommand}, record("region")), 0);
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_r});
  EXPECT_TRUE(heard(1));
}

TEST_F(X11HotKeysTest, ALetGoCombinationReachesNobody) {
  ASSERT_EQ(center->registerHotKey("picker", {kMacP, kControlOptionCommand}, record("old")), 0);
  // Replaced by another combination: the old one is free again.
  ASSERT_EQ(center->registerHotKey("picker", {kMacR, 0x100}, record("new")), 0);
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  keyboard->chord({XK_Control_L, XK_r});
  ASSERT_TRUE(heard(1));
  settle();
  EXPECT_EQ(pressed, (std::vector<std::string>{"new"}));
  hotKeys->unregisterKey(*center->idOf("picker"));
  keyboard->chord({XK_Control_L, XK_r});
  settle();
  EXPECT_EQ(pressed.size(), 1u);
}

// Two names on one combination for a moment, as when two shortcuts trade places: the X server
// keeps a single grab for both, and the one leaving must not take it from the one staying.
TEST_F(X11HotKeysTest, ACombinationStaysTakenWhileAnotherNameStillHoldsIt) {
  ASSERT_EQ(center->registerHotKey("region", {kMacP, kControlOptionCommand}, record("region")), 0);
  ASSERT_EQ(center->registerHotKey("picker", {kMacP, kControlOptionCommand}, record("picker")), 0);
  ASSERT_EQ(center->registerHotKey("region", {kMacR, kControlOptionCommand}, record("region")), 0);
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  ASSERT_TRUE(heard(1)) << "the picker's combination was let go with the area's old one";
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_r});
  ASSERT_TRUE(heard(2));
  EXPECT_EQ(pressed, (std::vector<std::string>{"picker", "region"}));

  // Once the last holder lets go, the combination is free.
  center->unregisterHotKey("picker");
  keyboard->chord({XK_Super_L, XK_Alt_L, XK_Control_L, XK_p});
  settle();
  EXPECT_EQ(pressed.size(), 2u);
}

}  // namespace
}  // namespace qel::host::sources
