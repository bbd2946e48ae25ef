// The program as composed for a user, on a desktop whose buses answer as logind and the
// session's screen saver do (doubles on buses of the test's own): its start-up report names
// logind; "keep available" holds an idle inhibitor lock only while it is on; a tablet's stream
// holds off the display's sleep until the tablet leaves; the screen lock and the computer's sleep
// reach the tablet as the session's availability, hold the video back and bring it back with a
// keyframe once the session is usable again.
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>

#include "ComposedProgram.hpp"
#include "DesktopBuses.hpp"
#include "ProgramFixtures.hpp"
#include "app/QelhostApp.hpp"
#include "server/ServerController.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using protocol::MessageType;

class DesktopSessionProgramTest : public XServerInOwnNetworkTest {
 protected:
  void SetUp() override {
    if (auto why = testing::DesktopBuses::missing())
      GTEST_SKIP() << *why;
    XServerInOwnNetworkTest::SetUp();
    if (IsSkipped())
      return;
    auto started = testing::DesktopBuses::start(home.root() / "buses");
    ASSERT_TRUE(started) << started.error();
    buses = std::move(*started);
    buses->exportEnvironment();
  }

  static bool said(ComposedProgram& program, std::string_view start) {
    const auto& choices = program.context.platform().choices;
    return std::ranges::any_of(choices,
                               [&](const std::string& line) { return line.starts_with(start); });
  }

  // The first serverState with `availability` since message `from`: its index.
  static std::optional<std::size_t> toldSince(const tablet::TabletSim& tablet, std::size_t from,
                                              std::string_view availability) {
    const auto received = tablet.received();
    for (std::size_t i = from; i < received.size(); ++i)
      if (received[i].type == MessageType::serverState)
        if (auto state = protocol::decodeRecord<protocol::ServerState>(received[i].payload);
            state && state->availability == availability)
          return i;
    return std::nullopt;
  }
  // The keyframes that have come over the link from message `from` up to (not including) `to`.
  static std::size_t keyframesSince(const tablet::TabletSim& tablet, std::size_t from,
                                    std::size_t to = SIZE_MAX) {
    const auto received = tablet.received();
    std::size_t count = 0;
    // A video frame: its time (8 bytes), then 1 for a keyframe.
    for (std::size_t i = from; i < std::min(to, received.size()); ++i)
      count += received[i].type == MessageType::videoFrame && received[i].payload.size() > 8 &&
               received[i].payload[8] == 1;
    return count;
  }

  std::unique_ptr<testing::DesktopBuses> buses;
};

TEST_F(DesktopSessionProgramTest, KeepAvailableHoldsALogindIdleLockOnlyWhileItIsOn) {
  ComposedProgram program(display());
  EXPECT_TRUE(said(program, "power assertions: logind ("))
      << ::testing::PrintToString(program.context.platform().choices);
  EXPECT_TRUE(said(program, std::string("session events: logind (session ") +
                                testing::DesktopBuses::kSessionPath));
  auto& headless = program.parts.delegate().server().headless();
  EXPECT_TRUE(buses->inhibitors().empty());

  headless.setKeepAvailable(true);
  const auto held = buses->inhibitors();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held[0].starts_with("idle|Qelhost|")) << held[0];
  EXPECT_TRUE(held[0].ends_with("|block")) << held[0];
  headless.setKeepAvailable(true);
  EXPECT_EQ(buses->inhibitors().size(), 1u) << "one lock however often it is turned on";

  headless.setKeepAvailable(false);
  EXPECT_TRUE(testing::waitFor([&] { return buses->inhibitors().empty(); }, 20s));
}

TEST_F(DesktopSessionProgramTest, TheScreenLockAndSleepReachTheTabletAndHoldTheVideoBack) {
  ComposedProgram program(display());
  auto& parts = program.parts;
  parts.delegate().applicationDidFinishLaunching();
  CableTablet tablet("PAD-9");
  ASSERT_TRUE(tablet.sim);
  auto& sim = *tablet.sim;
  sim.hello();
  ASSERT_TRUE(pumpUntil([&] { return sim.helloAck() && sim.helloAck()->accepted; }, 20s));
  sim.requestTCPVideo();
  ASSERT_TRUE(pumpUntil([&] { return keyframesSince(sim, 0) > 0; }, 30s))
      << "the stream starts with a keyframe";

  // Streaming holds off the display's sleep: the session's screen saver is asked.
  ASSERT_TRUE(pumpUntil([&] { return !buses->screenSaverCalls().empty(); }, 10s));
  EXPECT_TRUE(buses->screenSaverCalls().front().starts_with(R"(Inhibit "Qelhost" )"))
      << buses->screenSaverCalls().front();

  const struct {
    const char* what;
    std::function<void()> away, back;
    const char* availability;
  } cases[] = {
      {"logind asks the session to lock and the locker locks",
       [&] {
         buses->lock();
         buses->setLockedHint(true);
       },
       [&] {
         buses->unlock();
         buses->setLockedHint(false);
       },
       "locked"},
      {"the locker reports the lock", [&] { buses->setLockedHint(true); },
       [&] { buses->setLockedHint(false); }, "locked"},
      {"the computer sleeps", [&] { buses->prepareForSleep(true); },
       [&] { buses->prepareForSleep(false); }, "displayAsleep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto from = sim.received().size();
    c.away();
    EXPECT_TRUE(pumpUntil([&] { return toldSince(sim, from, c.availability).has_value(); }, 20s));
    EXPECT_TRUE(parts.delegate().server().connection().videoSuspended());
    // Held back: a keyframe the tablet asks for now is not sent while the session is away.
    from = sim.received().size();
    sim.requestKeyframe();
    c.back();
    std::optional<std::size_t> ready;
    EXPECT_TRUE(
        pumpUntil([&] { return (ready = toldSince(sim, from, "ready")).has_value(); }, 20s));
    EXPECT_EQ(keyframesSince(sim, from, ready.value_or(0)), 0u)
        << "nothing went out while the session was away";
    // Usable again: the stream restarts with a keyframe.
    EXPECT_TRUE(pumpUntil([&] { return keyframesSince(sim, from) > 0; }, 20s));
  }

  // The tablet leaves: the display may sleep again.
  sim.goodbye();
  sim.close();
  EXPECT_TRUE(pumpUntil(
      [&] {
        const auto calls = buses->screenSaverCalls();
        return !calls.empty() && calls.back() == "UnInhibit 7";
      },
      20s))
      << ::testing::PrintToString(buses->screenSaverCalls());
}

}  // namespace
}  // namespace qel::host::app
