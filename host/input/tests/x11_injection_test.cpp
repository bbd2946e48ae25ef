// Injection into a real X server: a window of the test's own receives what the injectors post
// through XTest, with the modifiers, characters and buttons the tablet meant.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XServer.hpp"
#include "input/InputInjector.hpp"
#include "platform/linux/input/X11EventSink.hpp"
#include "tests/support/input/InjectionWorld.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

namespace qel::host::input {
namespace {

using namespace std::chrono_literals;
using platform::EventType;
using platform::SyntheticEvent;

constexpr int kWindowX = 0, kWindowY = 0, kWindowWidth = 400, kWindowHeight = 300;

// What the test window saw.
struct Seen {
  int type = 0;
  unsigned int detail = 0;  // key code or button
  unsigned int state = 0;   // modifiers and buttons before the event
  int x = 0, y = 0;         // root position
  KeySym keysym = 0;        // of a key press, read when it arrived
};

class X11Injection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = qel::host::testing::XServer::start({.screen = "640x480x24"});
    if (started)
      server = std::move(*started);
    else
      startFailure = started.error();
  }
  static void TearDownTestSuite() { server.reset(); }
  static std::unique_ptr<qel::host::testing::XServer> server;
  static std::string startFailure;

  void SetUp() override {
    if (!server)
      GTEST_SKIP() << startFailure;
    display = XOpenDisplay(server->display().c_str());
    ASSERT_NE(display, nullptr);
    XSetWindowAttributes attributes{};
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | StructureNotifyMask;
    window = XCreateWindow(display, DefaultRootWindow(display), kWindowX, kWindowY, kWindowWidth,
                           kWindowHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask, &attributes);
    XMapWindow(display, window);
    ASSERT_TRUE(waitFor([](const Seen& event) { return event.type == MapNotify; }));
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    seen.clear();
    sink = std::make_unique<linux_input::X11EventSink>(server->display());
    ASSERT_TRUE(sink->connected());
  }
  void TearDown() override {
    sink.reset();
    if (display)
      XCloseDisplay(display);
  }

  // Reads the window's events until one matches, for at most a generous while.
  bool waitFor(const std::function<bool(const Seen&)>& match) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        Seen got;
        got.type = event.type;
        if (event.type == MappingNotify) {
          XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress || event.type == KeyRelease) {
          got.detail = event.xkey.keycode;
          got.state = event.xkey.state;
          got.keysym = keysymNow(event.xkey.keycode, event.xkey.state);
        } else if (event.type == ButtonPress || event.type == ButtonRelease) {
          got.detail = event.xbutton.button;
          got.state = event.xbutton.state;
          got.x = event.xbutton.x_root;
          got.y = event.xbutton.y_root;
        }
        seen.push_back(got);
        if (match(got))
          return true;
      }
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      poll(&descriptor, 1, 100);
    }
  }
  // What the key types by the server's key map as it is now (the injector keeps a character's
  // key mapped until the key is needed again).
  KeySym keysymNow(unsigned int keyCode, unsigned int state) {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(keyCode), 1, &perCode);
    if (!syms)
      return NoSymbol;
    // Columns: the first group's two levels, the second group's, then the first group's third
    // and fourth levels.
    int column = (state & Mod5Mask) ? 4 : 0;
    if ((state & ShiftMask) && column + 1 < perCode && syms[column + 1] != NoSymbol)
      ++column;
    KeySym sym = column < perCode ? syms[column] : NoSymbol;
    XFree(syms);
    return sym;
  }
  bool waitForKey(KeySym keysym, int type = KeyPress) {
    return waitFor([=](const Seen& s) { return s.type == type && s.keysym == keysym; });
  }
  // The key symbols of every key press seen so far.
  std::vector<KeySym> pressedKeysyms() const {
    std::vector<KeySym> out;
    for (const auto& s : seen) {
      if (s.type == KeyPress)
        out.push_back(s.keysym);
    }
    return out;
  }
  bool nothingHeld() {
    char keys[32];
    XQueryKeymap(display, keys);
    for (char byte : keys) {
      if (byte != 0)
        return false;
    }
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) == 0;
  }

  testing::InjectionWorld world;
  Display* display = nullptr;
  ::Window window = 0;
  std::vector<Seen> seen;
  std::unique_ptr<linux_input::X11EventSink> sink;
};

std::unique_ptr<qel::host::testing::XServer> X11Injection::server;
std::string X11Injection::startFailure;

TEST_F(X11Injection, AClickLandsWhereItWasPosted) {
  SyntheticEvent click;
  click.type = EventType::LeftDown;
  click.location = {120.4, 80.6};
  sink->post(click);
  click.type = EventType::LeftUp;
  sink->post(click);
  ASSERT_TRUE(waitFor([](const Seen& s) { return s.type == ButtonRelease; }));
  const auto press =
      std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.type == ButtonPress; });
  ASSERT_NE(press, seen.end());
  EXPECT_EQ(press->detail, 1u);
  EXPECT_EQ(press->x, 120);
  EXPECT_EQ(press->y, 81);
  EXPECT_EQ(sink->cursorLocation(), (base::PointD{120, 81}));

  // The right button is button 3; a point beyond X's coordinates is held at the edge; one that is
  // not a number leaves the pointer where it is.
  click.type = EventType::RightDown;
  click.mouseButton = 1;
  click.location = {1e300, -5};
  sink->post(click);
  EXPECT_EQ(sink->cursorLocation(), (base::PointD{639, 0}));
  EXPECT_FALSE(nothingHeld());
  click.type = EventType::RightUp;
  click.location = {std::nan(""), 10};
  sink->post(click);
  EXPECT_EQ(sink->cursorLocation(), (base::PointD{639, 0}));
  EXPECT_TRUE(nothingHeld());
}

bool repeats(Display* display, unsigned int device) {
  XkbDescPtr keyboard = XkbAllocKeyboard();
  keyboard->device_spec = static_cast<unsigned short>(device);
  XkbGetControls(display, XkbAllControlsMask, keyboard);
  const bool on = (keyboard->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0;
  XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
  return on;
}

TEST_F(X11Injection, OnlyTheInjectorsRepeatKeys) {
  // A key held through XTest would otherwise repeat by the server's timer, auto-repeat or not.
  ASSERT_TRUE(sink->xtestKeyboard());
  // The user's repeat is what the injector's repeat follows.
  XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 300, 40);
  XSync(display, False);
  EXPECT_EQ(sink->keyRepeatDelayInterval(), (std::pair<double, double>{0.3, 0.04}));
  const auto xtest = static_cast<unsigned int>(*sink->xtestKeyboard());
  EXPECT_FALSE(repeats(display, xtest));
  EXPECT_TRUE(repeats(display, XkbUseCoreKbd));
  sink.reset();
  EXPECT_TRUE(repeats(display, xtest)) << "as it was before";
}

TEST_F(X11Injection, CommandZArrivesAsControlZ) {
  KeyInjector keys(world.layout, world.inject, *sink);
  wire::KeyShortcutMessage undo;
  undo.key.character = "z";
  undo.modifiers = 8;
  keys.handleKeyShortcut(undo);
  ASSERT_TRUE(waitForKey(XK_z, KeyRelease));
  const auto z = std::find_if(seen.begin(), seen.end(),
                              [](const Seen& s) { return s.type == KeyPress && s.keysym == XK_z; });
  ASSERT_NE(z, seen.end());
  EXPECT_EQ(z->state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask),
            static_cast<unsigned>(ControlMask));
  EXPECT_EQ(pressedKeysyms(), (std::vector<KeySym>{XK_Control_L, XK_z}));
  EXPECT_TRUE(nothingHeld());
}

TEST_F(X11Injection, TextArrivesOnAndOffTheLayout) {
  KeyInjector keys(world.layout, world.inject, *sink);
  // On a US layout: a letter, a capital (with Shift), then characters no key types.
  keys.typeText("aBé€👍", 0);
  ASSERT_TRUE(waitForKey(0x101F44D, KeyRelease));
  EXPECT_EQ(pressedKeysyms(),
            (std::vector<KeySym>{XK_a, XK_Shift_L, XK_B, XK_eacute, XK_EuroSign, 0x101F44D}));
  for (const auto& s : seen) {
    if (s.type == KeyPress && s.keysym == XK_eacute) {
      EXPECT_EQ(s.state & ShiftMask, 0u);
    }
  }
  // Typing the same character again reuses its key; a shifted packet key does not change text.
  seen.clear();
  keys.handleKeyPacket({true, 0xE1, 1});
  keys.typeText("é", 0);
  keys.handleKeyPacket({false, 0xE1, 0});
  ASSERT_TRUE(
      waitFor([](const Seen& s) { return s.type == KeyRelease && s.keysym == XK_Shift_L; }));
  ASSERT_TRUE(
      waitFor([](const Seen& s) { return s.type == KeyRelease && s.keysym == XK_Shift_L; }));
  // Shift lifts for the character and comes back: the text is "é", not "É".
  EXPECT_EQ(pressedKeysyms(), (std::vector<KeySym>{XK_Shift_L, XK_eacute, XK_Shift_L}));
  EXPECT_TRUE(nothingHeld());
}

TEST_F(X11Injection, AModifierHeldTwiceStaysDownUntilBothLetGo) {
  KeyInjector keys(world.layout, world.inject, *sink);
  const auto shiftDown = [&] {
    char map[32];
    XQueryKeymap(display, map);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    return (map[shift / 8] & (1 << (shift % 8))) != 0;
  };
  keys.handleKeyPacket({true, 0xE1, 1});  // Shift on the tablet's keyboard
  wire::KeyShortcutMessage capital;
  capital.key.character = "A";  // a tap that presses and releases Shift itself
  keys.handleKeyShortcut(capital);
  ASSERT_TRUE(waitForKey(XK_A, KeyRelease));
  EXPECT_TRUE(shiftDown());
  keys.handleKeyPacket({false, 0xE1, 0});
  // The release is posted on the injection queue: wait for it rather than for the server.
  ASSERT_TRUE(waitForKey(XK_Shift_L, KeyRelease));
  EXPECT_TRUE(nothingHeld());
}

TEST_F(X11Injection, AnOptionLayerCharacterOnFrenchArrivesThroughTheThirdLevel) {
  const auto setLayout = [&](const std::string& layout) {
    const std::string command = "setxkbmap -display " + server->display() + " " + layout;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    sink->cursorLocation();  // a round trip: the sink has the key map change in hand
  };
  setLayout("fr");
  world.layouts.setCurrent("xkb:fr");
  world.layouts.setCurrentAsciiCapable("xkb:fr");
  world.layout.refresh();
  KeyInjector keys(world.layout, world.inject, *sink);
  wire::KeyShortcutMessage euro;
  euro.key.character = "€";
  keys.handleKeyShortcut(euro);
  ASSERT_TRUE(waitForKey(XK_EuroSign, KeyRelease));
  const auto press = std::find_if(seen.begin(), seen.end(), [](const Seen& s) {
    return s.type == KeyPress && s.keysym == XK_EuroSign;
  });
  ASSERT_NE(press, seen.end());
  EXPECT_EQ(press->detail, 26u);  // the E key
  EXPECT_EQ(press->state & (Mod1Mask | Mod5Mask | ControlMask), static_cast<unsigned>(Mod5Mask));
  EXPECT_TRUE(nothingHeld());
  setLayout("us");
}

TEST_F(X11Injection, OptionScrollArrivesAsAltScroll) {
  KeyInjector keys(world.layout, world.inject, *sink);
  GestureInjector gestures(keys, *sink);
  gestures.post({gestures::ZoomScroll{25, wire::GesturePhase::Changed},
                 gestures::ZoomScroll{5, wire::GesturePhase::Changed}},
                std::nullopt, protocol::Modifiers{protocol::Modifiers::option}, {50, 60});
  // 30 pixels: three clicks up.
  int presses = 0;
  ASSERT_TRUE(waitFor([&](const Seen& s) { return s.type == ButtonPress && ++presses == 3; }));
  ASSERT_TRUE(waitFor([](const Seen& s) { return s.type == KeyRelease && s.keysym == XK_Alt_L; }));
  int wheelUps = 0;
  for (const auto& s : seen) {
    if (s.type == ButtonPress) {
      EXPECT_EQ(s.detail, 4u);
      EXPECT_EQ(s.state & (Mod1Mask | ControlMask | ShiftMask), static_cast<unsigned>(Mod1Mask));
      EXPECT_EQ(s.x, 50);
      ++wheelUps;
    }
  }
  EXPECT_EQ(wheelUps, 3);
  EXPECT_TRUE(nothingHeld());
}

TEST_F(X11Injection, AfterAResetNothingIsLeftDown) {
  InputInjector injector(world.layout, world.inject, *sink);
  auto run = [&](std::function<void()> job) {
    injector.ordered().enqueue(0, std::move(job));
    world.loop.advanceBy(50ms);
  };
  const base::RectD rect{0, 0, kWindowWidth, kWindowHeight};
  pencil::PencilSample down;
  down.phase = pencil::PencilPhase::Down;
  down.x = 0.5f;
  down.y = 0.5f;
  down.force = 0.5f;
  run([&] { injector.keys().handleKeyPacket({true, 0xE3, 8}); });  // command through a packet
  run([&] { injector.keys().handleKeyPacket({true, 0x04, 8}); });  // a
  wire::KeyShortcutMessage shiftS;
  shiftS.key.character = "s";
  shiftS.modifiers = 1 | 4;
  shiftS.phase = wire::KeyPhase::Down;
  run([&] { injector.keys().handleKeyShortcut(shiftS); });
  run([&] { injector.handlePencil({down}, rect); });
  // A two-finger pan that the profile performs as a middle-button drag.
  injector.setProfile(testing::middleDragProfile(), "org.kde.krita");
  run([&] {
    injector.handleGesture(testing::panBegan(30, 0.25, 0.25), protocol::Modifiers{}, rect);
  });
  ASSERT_TRUE(waitFor([](const Seen& s) { return s.type == ButtonPress && s.detail == 2; }));
  EXPECT_FALSE(nothingHeld());

  run([&] { injector.reset(); });
  ASSERT_TRUE(waitFor([](const Seen& s) { return s.type == ButtonRelease && s.detail == 2; }));
  XSync(display, False);
  EXPECT_TRUE(nothingHeld());
  const auto pen =
      std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.type == ButtonPress; });
  ASSERT_NE(pen, seen.end());
  EXPECT_EQ(pen->detail, 1u);
  EXPECT_EQ(pen->x, 200);
  EXPECT_EQ(pen->y, 150);
  EXPECT_EQ(pen->state & (ControlMask | ShiftMask | Mod1Mask),
            static_cast<unsigned>(ControlMask | ShiftMask | Mod1Mask))
      << "the pen carries the held modifiers";
}

}  // namespace
}  // namespace qel::host::input
