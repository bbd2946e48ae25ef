// The session's availability from lock, sleep and user-switch events, and the server's answer to
// it: video held back while the picture cannot be seen, the stream restarted 0.5 s after it can,
// and only for a tablet that was being served.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "doubles/platform/TestLoop.hpp"
#include "platform/standin/ScriptedDesktopSessionEvents.hpp"
#include "server/SessionAvailability.hpp"
#include "server/SessionMonitor.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using platform::SessionDictionary;
using Availability = SessionMonitor::Availability;

// Scripted session events a step can fire; fire() maps each one to the matching fire call on the
// scripted source.
enum class Event : unsigned char { lock, unlock, sleep, wake, resign, activate };
// A step is an event, or a change of what the session dictionary says (none: unreadable).
using Step = std::variant<Event, std::optional<SessionDictionary>>;

void fire(standin::ScriptedDesktopSessionEvents& events, Event event) {
  switch (event) {
    case Event::lock:
      return events.fireScreenLocked();
    case Event::unlock:
      return events.fireScreenUnlocked();
    case Event::sleep:
      return events.fireDisplaysSlept();
    case Event::wake:
      return events.fireDisplaysWoke();
    case Event::resign:
      return events.fireSessionResigned();
    case Event::activate:
      return events.fireSessionActivated();
  }
}

// One loop with a "main" queue, on which the scripted events are delivered; the monitor and
// SessionAvailability under test run on the same queue.
struct World {
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  standin::ScriptedDesktopSessionEvents events{main};

  // Each step is followed by runUntilIdle, so its consequences settle before the next step fires.
  // The priority cases depend on this order.
  void run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      if (const auto* event = std::get_if<Event>(&step))
        fire(events, *event);
      else
        events.setSession(std::get<std::optional<SessionDictionary>>(step));
      loop.runUntilIdle();
    }
  }
};

// Positional fields are onConsole then screenIsLocked; kSaysNothing leaves both at their defaults,
// a session that states no lock.
const SessionDictionary kUnlocked{true, false}, kLocked{true, true}, kSaysNothing{};

// Priority from these cases: another user's session (loginWindow) beats a lock, a lock beats
// sleeping displays, and ready is reported only when none apply. A repeated event or a step that
// leaves the result unchanged reports nothing.
TEST(SessionMonitor, CondensesTheEventsByPriority) {
  using A = Availability;
  struct Case {
    const char* what;
    SessionDictionary atStart;
    std::vector<Step> steps;
    std::vector<A> reported;
  } cases[] = {
      {"starting unlocked reports nothing", kUnlocked, {}, {}},
      {"starting locked reports it from start", kLocked, {}, {A::locked}},
      {"starting off the console", {false, false}, {}, {A::loginWindow}},
      {"a lock wins over sleeping displays; unlocking leaves them asleep",
       kUnlocked,
       {Event::sleep, Event::lock, Event::unlock, Event::wake},
       {A::displayAsleep, A::locked, A::displayAsleep, A::ready}},
      {"another user's session wins over everything; back to a still-locked screen",
       kUnlocked,
       {Event::lock, Event::sleep, Event::resign, std::optional(kLocked), Event::activate},
       {A::locked, A::loginWindow, A::locked}},
      {"back from another user to an unlocked screen",
       kUnlocked,
       {Event::lock, Event::resign, std::optional(kUnlocked), Event::activate},
       {A::locked, A::loginWindow, A::ready}},
      {"a wake with no lock member in the session clears the lock",
       kUnlocked,
       {Event::lock, Event::sleep, std::optional(kSaysNothing), Event::wake},
       {A::locked, A::ready}},
      {"an unreadable session leaves the lock as the events set it",
       kUnlocked,
       {Event::lock, Event::sleep, std::optional<SessionDictionary>(), Event::wake},
       {A::locked}},
      {"two identical events report once",
       kUnlocked,
       {Event::lock, Event::lock, Event::sleep, Event::sleep},
       {A::locked}},
  };
  // The starting session is set before the monitor exists, so start() reads it and reports a
  // locked or off-console start at once. An unlocked start reports nothing.
  for (const auto& c : cases) {
    World world;
    world.events.setSession(c.atStart);
    SessionMonitor monitor(world.events);
    std::vector<A> reported;
    monitor.onChange = [&](A a) { reported.push_back(a); };
    monitor.start();
    world.run(c.steps);
    EXPECT_EQ(reported, c.reported) << c.what;
    // After the steps, availability() must equal the last report, or ready when nothing was
    // reported.
    EXPECT_EQ(monitor.availability(), c.reported.empty() ? A::ready : c.reported.back()) << c.what;
  }
}

TEST(SessionMonitor, AvailabilityNames) {
  const std::pair<Availability, const char*> names[] = {
      {Availability::ready, "ready"},
      {Availability::locked, "locked"},
      {Availability::loginWindow, "loginWindow"},
      {Availability::displayAsleep, "displayAsleep"},
  };
  // Names map both ways exactly; the loop below shows that case, spacing and near-synonyms are
  // rejected.
  for (const auto& [value, name] : names) {
    EXPECT_EQ(availabilityName(value), name);
    EXPECT_EQ(availabilityFromName(name), value);
  }
  for (const char* other : {"", "Ready", "asleep", "locked "})
    EXPECT_EQ(availabilityFromName(other), std::nullopt) << other;
}

// The server as the availability handling sees it: what it was asked to do, in order.
struct Server {
  World world;
  bool tablet = true, wanted = true;
  std::vector<std::string> calls;
  // Holds the completion that startStreaming received, so a test decides when the stream start
  // finishes.
  std::function<void()> finishStart;  // the start under way, finished by the test
  std::unique_ptr<SessionAvailability> availability;

  // Hooks record each request as a string in call order; start() runs in the constructor, so its
  // first calls are already in `calls`.
  explicit Server(SessionDictionary atStart = kUnlocked) {
    world.events.setSession(atStart);
    availability = std::make_unique<SessionAvailability>(
        world.events, world.main,
        SessionAvailability::Hooks{
            .setVideoSuspended =
                [this](bool suspended) {
                  calls.push_back(suspended ? "suspend video" : "release video");
                },
            .tabletSessionActive = [this] { return tablet; },
            .streamWanted = [this] { return wanted; },
            .startStreaming =
                [this](std::function<void()> done) {
                  calls.push_back("start streaming");
                  finishStart = std::move(done);
                },
            .requestKeyframe = [this] { calls.push_back("keyframe"); },
            .kickKeyframe = [this] { calls.push_back("kick"); },
            .sendServerState = [this] { calls.push_back("server state"); },
        });
    availability->start();
  }
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  void run(const std::vector<Step>& steps) { world.run(steps); }
  void advance(base::Duration by) { world.loop.advanceBy(by); }
};

using Calls = std::vector<std::string>;

TEST(SessionAvailability, StartingLockedHoldsVideoBackFromTheStart) {
  Server server(kLocked);
  // A locked start suspends the video, sends the state, and suspends again; an unlocked start only
  // releases the video.
  EXPECT_EQ(server.take(), (Calls{"suspend video", "server state", "suspend video"}));
  Server ready;
  EXPECT_EQ(ready.take(), (Calls{"release video"}));
}

TEST(SessionAvailability, ResumesHalfASecondAfterTheSessionIsReady) {
  Server server;
  server.take();
  server.run({Event::lock});
  EXPECT_EQ(server.take(), (Calls{"suspend video", "server state"}));
  server.advance(5s);
  EXPECT_EQ(server.take(), Calls{}) << "nothing more while locked";

  server.run({Event::unlock});
  EXPECT_EQ(server.take(), (Calls{"release video", "server state"}));
  // The restart waits exactly 500 ms after the unlock: nothing at 499 ms, the start at 500 ms.
  server.advance(499ms);
  EXPECT_EQ(server.take(), Calls{});
  server.advance(1ms);
  EXPECT_EQ(server.take(), (Calls{"start streaming"}));
  server.advance(1s);
  EXPECT_EQ(server.take(), Calls{}) << "the keyframe waits for the start to finish";
  server.finishStart();
  // Keyframe request, keyframe kick and a state refresh follow only once the start completes.
  EXPECT_EQ(server.take(), (Calls{"keyframe", "kick", "server state"}));
}

TEST(SessionAvailability, ALockWithinThePauseKeepsTheStreamOff) {
  Server server;
  // Timeline: the wake at 0 ms arms a pause ending at 500 ms; the lock at 300 ms means that pause
  // ends locked and starts nothing.
  server.run({Event::sleep, Event::wake});
  server.advance(300ms);
  server.run({Event::lock});
  server.take();
  server.advance(1s);
  EXPECT_EQ(server.take(), Calls{});
  // Each return to ready has a pause of its own; only the last finds the session ready.
  server.run({Event::unlock});
  // The unlock at 1300 ms arms a pause ending at 1800 ms; the wake at 1500 ms arms another ending
  // at 2000 ms.
  server.advance(200ms);
  server.run({Event::sleep, Event::wake});
  server.take();
  server.advance(300ms);
  EXPECT_EQ(server.take(), (Calls{"start streaming"})) << "the first pause, session ready again";
  server.finishStart();
  server.take();
  server.advance(200ms);
  // Each of the two pauses ends with the session ready, so each one starts the stream.
  EXPECT_EQ(server.take(), (Calls{"start streaming"})) << "the second pause";
}

TEST(SessionAvailability, ResumesOnlyForATabletThatWasBeingServed) {
  struct Case {
    const char* what;
    bool tablet, wanted;
  } cases[] = {
      {"no tablet session: capture does not start", false, true},
      {"a session that never asked for a stream", true, false},
      {"neither", false, false},
  };
  // Both hooks are read when the pause ends, so either one being false stops the restart.
  for (const auto& c : cases) {
    Server server;
    server.tablet = c.tablet;
    server.wanted = c.wanted;
    server.run({Event::lock, Event::unlock});
    server.take();
    server.advance(1s);
    EXPECT_EQ(server.take(), Calls{}) << c.what;
  }
  // A tablet that leaves during the pause gets nothing either.
  Server server;
  server.run({Event::lock, Event::unlock});
  server.advance(250ms);
  // The tablet leaves at 250 ms, before the pause ends at 500 ms, and the check at the end of the
  // pause sees it gone.
  server.tablet = false;
  server.take();
  server.advance(1s);
  EXPECT_EQ(server.take(), Calls{});
}

TEST(SessionAvailability, NothingRunsOnceTheOwnerHasGone) {
  Server server;
  server.run({Event::lock, Event::unlock});
  // At 500 ms the first start is under way and finishStart holds its completion.
  server.advance(500ms);
  ASSERT_TRUE(server.finishStart);
  server.run({Event::lock, Event::unlock});
  // Destroying SessionAvailability while a start and a new pause are pending must silence both:
  // the late completion and the pause's end produce no calls.
  server.availability.reset();
  server.take();
  server.finishStart();
  server.advance(1s);
  EXPECT_EQ(server.take(), Calls{});
}

}  // namespace
}  // namespace qel::host::server
