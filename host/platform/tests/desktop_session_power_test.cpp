// The session's events and the sleep holds through the desktop's real interfaces, against doubles
// on buses of the test's own: logind's Lock, Unlock, LockedHint, Active and PrepareForSleep
// reach the handlers, and only logind's; an idle hold is a logind inhibitor lock for exactly as
// long as it is held; a display hold suspends the X screen saver and inhibits the session's screen
// saver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DesktopBuses.hpp"
#include "RealTimeout.hpp"
#include "TempHome.hpp"
#include "XServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/DBusBus.hpp"
#include "platform/linux/system/Logind.hpp"
#include "platform/linux/system/LogindSessionEvents.hpp"
#include "platform/linux/x11/DesktopPowerAssertions.hpp"

// Xlib last: its macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;
using qel::host::testing::DesktopBuses;
using qel::host::testing::kRealTimeout;
using qel::host::testing::waitFor;

class DesktopBusTest : public qel::host::testing::XServerTest {
 protected:
  void SetUp() override {
    if (auto why = DesktopBuses::missing())
      GTEST_SKIP() << *why;
    XServerTest::SetUp();
    if (IsSkipped())
      return;
    auto started = DesktopBuses::start(home.root() / "buses");
    ASSERT_TRUE(started) << started.error();
    buses = std::move(*started);
    buses->exportEnvironment();
    ::setenv("DISPLAY", display().c_str(), 1);
    auto system = linux_system::DBusBus::open(linux_system::DBusBus::Which::system, main);
    ASSERT_TRUE(system) << system.error();
    systemBus = std::move(*system);
    auto session = linux_system::DBusBus::open(linux_system::DBusBus::Which::session, main);
    ASSERT_TRUE(session) << session.error();
    sessionBus = std::move(*session);
  }

  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::RecordingLogSink logs;
  std::unique_ptr<DesktopBuses> buses;
  std::shared_ptr<linux_system::DBusBus> systemBus, sessionBus;
};

// What the handlers heard, in order.
struct Heard {
  std::vector<std::string> events;
  SessionHandlers handlers() {
    return {
        .screenLocked = [this] { events.push_back("locked"); },
        .screenUnlocked = [this] { events.push_back("unlocked"); },
        .displaysSlept = [this] { events.push_back("slept"); },
        .displaysWoke = [this] { events.push_back("woke"); },
        .sessionResigned = [this] { events.push_back("resigned"); },
        .sessionActivated = [this] { events.push_back("activated"); },
    };
  }
};

TEST_F(DesktopBusTest, TheLockIsWhatTheLockerSaysAndTheComputersSleepReachTheHandlers) {
  ASSERT_TRUE(linux_system::logind::answers(*systemBus));
  auto opened = linux_system::LogindSessionEvents::open(systemBus);
  ASSERT_TRUE(opened) << opened.error();
  auto& events = **opened;
  EXPECT_EQ(events.sessionPath(), DesktopBuses::kSessionPath);
  EXPECT_TRUE(events.publishesLockedHint());
  EXPECT_EQ(events.currentSession(),
            (SessionDictionary{.onConsole = true, .screenIsLocked = false}));

  Heard heard;
  auto observing = events.observe(heard.handlers());
  // logind's Lock and Unlock ask the locker to act: each reads the session again and reports what
  // the locker says, which is the only word on the lock.
  const struct {
    const char* what;
    std::function<void()> act;
    const char* heard;
  } steps[] = {
      {"logind asks the session to lock; the locker has said nothing", [&] { buses->lock(); },
       "unlocked"},
      {"the locker says it has locked", [&] { buses->setLockedHint(true); }, "locked"},
      {"logind asks it to unlock; the locker still says locked", [&] { buses->unlock(); },
       "locked"},
      {"the locker says it has unlocked", [&] { buses->setLockedHint(false); }, "unlocked"},
      {"the session is switched away from", [&] { buses->setActive(false); }, "resigned"},
      {"and back to", [&] { buses->setActive(true); }, "activated"},
      {"the computer goes to sleep", [&] { buses->prepareForSleep(true); }, "slept"},
      {"the computer wakes", [&] { buses->prepareForSleep(false); }, "woke"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    heard.events.clear();
    step.act();
    EXPECT_TRUE(loop.runUntil([&] { return !heard.events.empty(); }, kRealTimeout));
    EXPECT_EQ(heard.events, std::vector<std::string>{step.heard});
  }

  buses->setLockedHint(true);
  EXPECT_TRUE(loop.runUntil([&] { return heard.events.size() > 1; }, kRealTimeout));
  EXPECT_EQ(events.currentSession(),
            (SessionDictionary{.onConsole = true, .screenIsLocked = true}));

  // Once the subscription ends nothing more is heard.
  observing.reset();
  heard.events.clear();
  buses->unlock();
  buses->setLockedHint(false);
  loop.runUntil([] { return false; }, 300ms);
  EXPECT_TRUE(heard.events.empty());
}

TEST_F(DesktopBusTest, OnlyLogindIsHeardWhoeverOwnsItsName) {
  auto opened = linux_system::LogindSessionEvents::open(systemBus);
  ASSERT_TRUE(opened) << opened.error();
  Heard heard;
  auto observing = (*opened)->observe(heard.handlers());

  // Another program on the bus sends what logind would, to everyone and to this program alone.
  const std::string session = DesktopBuses::kSessionPath, manager = "/org/freedesktop/login1";
  const struct {
    std::string path, interface, member, arguments;
  } forged[] = {
      {session, "org.freedesktop.login1.Session", "Lock", ""},
      {session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       "'org.freedesktop.login1.Session', {'LockedHint': dbus.Boolean(True, variant_level=1), "
       "'Active': dbus.Boolean(False, variant_level=1)}, dbus.Array([], signature='s'), "
       "signature='sa{sv}as'"},
      {session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       "'org.freedesktop.login1.Session', {}, ['LockedHint', 'Active'], signature='sa{sv}as'"},
      {manager, "org.freedesktop.login1.Manager", "PrepareForSleep", "True"},
  };
  for (const auto& to : {std::string(), systemBus->uniqueName()})
    for (const auto& signal : forged)
      buses->sendAsAnother(signal.path, signal.interface, signal.member, signal.arguments, to);
  // logind's own, sent after them, arrives after them.
  buses->prepareForSleep(false);
  EXPECT_TRUE(loop.runUntil([&] { return !heard.events.empty(); }, kRealTimeout));
  EXPECT_EQ(heard.events, std::vector<std::string>{"woke"}) << "nothing but logind's own";

  // logind starts again under another connection: the name's new owner is heard, and only it.
  const auto restarted = buses->restartLogind();
  ASSERT_TRUE(restarted) << restarted.error();
  heard.events.clear();
  buses->sendAsAnother(manager, "org.freedesktop.login1.Manager", "PrepareForSleep", "True",
                       systemBus->uniqueName());
  buses->setLockedHint(true);
  EXPECT_TRUE(loop.runUntil([&] { return !heard.events.empty(); }, kRealTimeout));
  EXPECT_EQ(heard.events, std::vector<std::string>{"locked"});
}

TEST_F(DesktopBusTest, AnIdleHoldIsALogindInhibitorForAsLongAsItIsHeld) {
  linux_x11::DesktopPowerAssertions power(
      {.logind = systemBus, .session = sessionBus, .xDisplay = ""},
      runtime::Logger(logs, runtime::kHostSubsystem, "session"));
  EXPECT_TRUE(buses->inhibitors().empty());
  const auto id =
      power.create(AssertionType::PreventUserIdleSystemSleep, "Qelhost keeps this one available");
  EXPECT_NE(id, 0u);
  EXPECT_EQ(buses->inhibitors(),
            std::vector<std::string>{"idle|Qelhost|Qelhost keeps this one available|block"});
  power.release(id);
  EXPECT_TRUE(waitFor([&] { return buses->inhibitors().empty(); }, kRealTimeout));
  power.release(id);  // once only
  EXPECT_TRUE(buses->screenSaverCalls().empty()) << "an idle hold leaves the display alone";
}

// The screen saver's state on the test's X server.
struct SaverState {
  int state = -1;
  unsigned long idleMs = 0;
};
SaverState saverState(const std::string& display) {
  SaverState out;
  Display* x = XOpenDisplay(display.c_str());
  if (!x)
    return out;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info)) {
    out.state = info->state;
    out.idleMs = info->idle;
  }
  XFree(info);
  XCloseDisplay(x);
  return out;
}

TEST_F(DesktopBusTest, ADisplayHoldKeepsTheScreenSaverOffUntilReleased) {
  // The screen saver comes on after a second without input.
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  XSetScreenSaver(x, 1, 0, DefaultBlanking, DefaultExposures);
  XSync(x, False);
  XCloseDisplay(x);

  linux_x11::DesktopPowerAssertions power(
      {.logind = systemBus, .session = sessionBus, .xDisplay = ""},
      runtime::Logger(logs, runtime::kHostSubsystem, "session"));
  const auto id = power.create(AssertionType::PreventUserIdleDisplaySleep, "A tablet is here");
  EXPECT_EQ(buses->screenSaverCalls(),
            std::vector<std::string>{R"(Inhibit "Qelhost" "A tablet is here")"});
  EXPECT_TRUE(buses->inhibitors().empty()) << "a display hold leaves idle sleep to logind";
  // Well past its time, the screen saver stays off.
  EXPECT_TRUE(waitFor([&] { return saverState(display()).idleMs > 1500; }, kRealTimeout));
  EXPECT_EQ(saverState(display()).state, ScreenSaverOff);

  power.release(id);
  EXPECT_EQ(buses->screenSaverCalls(),
            (std::vector<std::string>{R"(Inhibit "Qelhost" "A tablet is here")", "UnInhibit 7"}));
  EXPECT_TRUE(waitFor([&] { return saverState(display()).state == ScreenSaverOn; }, kRealTimeout));
}

}  // namespace
}  // namespace qel::host::platform
