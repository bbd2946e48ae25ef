// The session's availability as logind and the screen locker publish it (doubles on a bus of the
// test's own): the lock is what the session's LockedHint says, so a lock that logind asks for and
// no locker confirms does not hold the video back; switching away from the session and back
// reads it again; a logind that publishes no LockedHint never holds the video back for a lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DesktopBuses.hpp"
#include "RealTimeout.hpp"
#include "TempHome.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/system/DBusBus.hpp"
#include "platform/linux/system/LogindSessionEvents.hpp"
#include "server/SessionAvailability.hpp"

namespace qel::host::server {
namespace {

using qel::host::testing::DesktopBuses;
using qel::host::testing::kRealTimeout;
using Reports = std::vector<std::string>;

class LogindAvailabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = DesktopBuses::missing())
      GTEST_SKIP() << *why;
    auto started = DesktopBuses::start(home.root() / "buses");
    ASSERT_TRUE(started) << started.error();
    buses = std::move(*started);
    buses->exportEnvironment();
    auto bus = linux_system::DBusBus::open(linux_system::DBusBus::Which::system, main);
    ASSERT_TRUE(bus) << bus.error();
    systemBus = std::move(*bus);
  }

  // The server's answer to the session named by XDG_SESSION_ID, started.
  void startAvailability() {
    auto opened = linux_system::LogindSessionEvents::open(systemBus);
    ASSERT_TRUE(opened) << opened.error();
    events = std::move(*opened);
    availability = std::make_unique<SessionAvailability>(
        *events, main,
        SessionAvailability::Hooks{
            .setVideoSuspended = [this](bool suspended) { videoHeldBack = suspended; },
            .tabletSessionActive = [] { return true; },
            .streamWanted = [] { return true; },
            .startStreaming = [](std::function<void()> done) { done(); },
            .requestKeyframe = [] {},
            .kickKeyframe = [] {},
            .sendServerState =
                [this] {
                  reported.emplace_back(availabilityName(availability->monitor().availability()));
                },
        });
    availability->start();
  }

  // Waits until the tablet has been told `what`; what it was told since the last wait.
  Reports toldUntil(const std::string& what) {
    loop.runUntil([&] { return !reported.empty() && reported.back() == what; }, kRealTimeout);
    return std::exchange(reported, {});
  }

  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  std::unique_ptr<DesktopBuses> buses;
  std::shared_ptr<linux_system::DBusBus> systemBus;
  std::unique_ptr<linux_system::LogindSessionEvents> events;
  std::unique_ptr<SessionAvailability> availability;
  bool videoHeldBack = false;
  Reports reported;
};

TEST_F(LogindAvailabilityTest, ALockNoLockerConfirmsDoesNotHoldTheVideoBack) {
  startAvailability();
  EXPECT_FALSE(videoHeldBack);
  buses->lock();
  // Sleep is heard after the lock; a lock taken would win over it.
  buses->prepareForSleep(true);
  EXPECT_EQ(toldUntil("displayAsleep"), Reports{"displayAsleep"});
  buses->prepareForSleep(false);
  EXPECT_EQ(toldUntil("ready"), Reports{"ready"});
  EXPECT_FALSE(videoHeldBack);
}

TEST_F(LogindAvailabilityTest, TheLockerHoldsTheVideoBackUntilItSaysUnlocked) {
  startAvailability();
  buses->lock();
  buses->setLockedHint(true);
  EXPECT_EQ(toldUntil("locked"), Reports{"locked"});
  EXPECT_TRUE(videoHeldBack);

  // logind asks to unlock, the locker still says locked; then the session is switched away from
  // and back to: it comes back locked, without a moment of "ready" on the way.
  buses->unlock();
  buses->setActive(false);
  EXPECT_EQ(toldUntil("loginWindow"), Reports{"loginWindow"});
  buses->setActive(true);
  EXPECT_EQ(toldUntil("locked"), Reports{"locked"});
  EXPECT_TRUE(videoHeldBack);

  buses->setLockedHint(false);
  EXPECT_EQ(toldUntil("ready"), Reports{"ready"});
  EXPECT_FALSE(videoHeldBack);

  // Away from an unlocked session and back.
  buses->setActive(false);
  EXPECT_EQ(toldUntil("loginWindow"), Reports{"loginWindow"});
  EXPECT_TRUE(videoHeldBack);
  buses->setActive(true);
  EXPECT_EQ(toldUntil("ready"), Reports{"ready"});
  EXPECT_FALSE(videoHeldBack);
}

TEST_F(LogindAvailabilityTest, StartingWhileTheLockerSaysLockedHoldsTheVideoBack) {
  buses->setLockedHint(true);
  startAvailability();
  EXPECT_EQ(reported, Reports{"locked"});
  EXPECT_TRUE(videoHeldBack);
}

TEST_F(LogindAvailabilityTest, ALogindWithoutLockedHintNeverHoldsTheVideoBackForALock) {
  // Such a logind's Lock is never followed by word of the lock's end (lockers unlock without
  // telling it), so taking it for a lock would hold the video back until the next sleep.
  const auto path = buses->addSessionWithoutLockedHint("c2");
  ASSERT_FALSE(path.starts_with("error")) << path;
  ::setenv("XDG_SESSION_ID", "c2", 1);
  startAvailability();
  EXPECT_FALSE(events->publishesLockedHint());
  EXPECT_EQ(events->currentSession(),
            (platform::SessionDictionary{.onConsole = true, .screenIsLocked = std::nullopt}));
  buses->lock(path);
  buses->prepareForSleep(true);
  EXPECT_EQ(toldUntil("displayAsleep"), Reports{"displayAsleep"});
  buses->prepareForSleep(false);
  EXPECT_EQ(toldUntil("ready"), Reports{"ready"});
  EXPECT_FALSE(videoHeldBack);
}

}  // namespace
}  // namespace qel::host::server
