// The helpers of the video output path: the keyframe kick schedule on the fake clock and the
// no-video watchdog's verdicts.
#include <gtest/gtest.h>

#include <vector>

#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "runtime/Logger.hpp"
#include "server/KeyframeKicker.hpp"
#include "server/NoVideoWatchdog.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using Action = NoVideoWatchdog::Action;

// --- keyframe kicks ---

struct KickWorld {
  // Fake clock: timers fire only as advanceBy moves time.
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::RecordingLogSink logs;
  // The hooks read these, so a test stops streaming or makes a frame leave by changing them.
  bool streaming = true;
  std::uint64_t frames = 0;
  std::vector<base::Duration> replays;  // time since the first kick of each replay
  // Taken at construction; each test kicks before any time passes, so replay times count from the
  // first kick.
  base::MonoTime start = loop.clock().now();
  // Optional, so a test can destroy the kicker in the middle of a schedule with reset.
  std::optional<KeyframeKicker> kicker;

  KickWorld() {
    kicker.emplace(main, runtime::Logger(logs, "com.vosk.qelhost", "session"),
                   KeyframeKicker::Hooks{
                       .isStreaming = [this] { return streaming; },
                       .encodedFrameCount = [this] { return frames; },
                       .replayLastFrame = [this] { replays.push_back(loop.clock().now() - start); },
                   });
  }
};

// Gaps of 120, 350, 800 and 1500 ms, each counted from the previous replay, give 120, 470, 1270
// and 2770 ms; after the fourth the kicker stops.
TEST(KeyframeKicker_Schedule, StillScreenGetsFourReplaysAtTheScheduledTimes) {
  KickWorld w;
  w.kicker->kick();
  w.loop.advanceBy(10s);
  EXPECT_EQ(w.replays, (std::vector<base::Duration>{120ms, 470ms, 1270ms, 2770ms}));
  EXPECT_FALSE(w.kicker->running());
  auto records = w.logs.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message, "keyframe kick: screen still after 120ms — replaying last frame");
  EXPECT_EQ(records[3].message, "keyframe kick: screen still after 1500ms — replaying last frame");
}

// After the replays at 120 and 470 ms, a frame leaving or streaming stopping ends the schedule at
// its next check.
TEST(KeyframeKicker_Schedule, EndsWhenAFrameLeavesOrStreamingStops) {
  for (bool stopStreaming : {false, true}) {
    KickWorld w;
    w.kicker->kick();
    w.loop.advanceBy(500ms);  // two replays
    if (stopStreaming)
      w.streaming = false;
    else
      ++w.frames;
    w.loop.advanceBy(10s);
    EXPECT_EQ(w.replays.size(), 2u) << stopStreaming;
    EXPECT_FALSE(w.kicker->running());
  }
}

// The second kick at 200 ms restarts the gaps from there: 320, 670, 1470 and 2970 ms.
TEST(KeyframeKicker_Schedule, ANewKickRestartsFromItsOwnBaseline) {
  KickWorld w;
  w.kicker->kick();
  w.loop.advanceBy(200ms);  // first replay at 120
  ++w.frames;               // a frame left: the first schedule would end
  w.kicker->kick();         // at 200 ms, baseline now includes that frame
  w.loop.advanceBy(10s);
  EXPECT_EQ(w.replays, (std::vector<base::Duration>{120ms, 320ms, 670ms, 1470ms, 2970ms}));
}

// Cancelling at 100 ms, before the first replay at 120 ms, prevents it; destroying the kicker does
// the same.
TEST(KeyframeKicker_Cancel, NoReplayAfterCancelOrDestruction) {
  KickWorld w;
  w.kicker->kick();
  w.loop.advanceBy(100ms);
  w.kicker->cancel();
  w.loop.advanceBy(10s);
  EXPECT_TRUE(w.replays.empty());

  w.kicker->kick();
  w.loop.advanceBy(100ms);
  w.kicker.reset();
  w.loop.advanceBy(10s);
  EXPECT_TRUE(w.replays.empty());
}

// --- no-video watchdog ---

TEST(NoVideoWatchdog_Decide, WaitsWhileNothingIsDue) {
  // Exactly 2.5 s is not yet late, and a stream that isn't running, has no start time or already
  // sent a frame is never late.
  const base::MonoTime t0{std::chrono::seconds(1000)};
  NoVideoWatchdog::State armed;
  armed.isStreaming = true;
  armed.streamStartTime = t0;
  struct Case {
    const char* what;
    NoVideoWatchdog::State state;
    base::Duration elapsed;
  };
  auto with = [&](auto change) {
    auto s = armed;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"exactly 2.5 s", armed, 2500ms},
      {"not streaming", with([](auto& s) { s.isStreaming = false; }), 10s},
      {"disarmed", with([](auto& s) { s.streamStartTime.reset(); }), 10s},
      {"a frame left", with([](auto& s) { s.gotFrameSinceStart = true; }), 10s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NoVideoWatchdog::decide(c.state, t0 + c.elapsed).action, Action::None) << c.what;
}

// One ms past the limit: a held last frame is replayed; without one, a source off the main display
// falls back; on the main display, capture is stopped.
TEST(NoVideoWatchdog_Decide, ReplaysWhenALastFrameIsHeldElseGivesUp) {
  const base::MonoTime t0{std::chrono::seconds(1000)};
  const auto late = t0 + 2501ms;
  NoVideoWatchdog::State s;
  s.isStreaming = true;
  s.streamStartTime = t0;
  s.hasLastFrame = true;
  s.sourceDescription = "Window · Sketch — Canvas";
  auto replay = NoVideoWatchdog::decide(s, late);
  EXPECT_EQ(replay.action, Action::Replay);
  EXPECT_FALSE(replay.stopCapture());

  s.hasLastFrame = false;
  auto fallBack = NoVideoWatchdog::decide(s, late);
  EXPECT_EQ(fallBack.action, Action::FallBack);
  EXPECT_FALSE(fallBack.stopCapture());  // the restart on the main display replaces capture
  EXPECT_EQ(fallBack.lastError,
            "“Window · Sketch — Canvas” isn’t producing any video — showing the full display.");
  EXPECT_EQ(fallBack.noticeText,
            "Couldn’t stream “Window · Sketch — Canvas” — showing the full display");
  EXPECT_EQ(fallBack.notice,
            wire::ServerNotice::make("capture.fellBack", {{"name", "Window · Sketch — Canvas"}}));

  s.onMainDisplay = true;
  s.sourceDescription = "Display";
  auto stop = NoVideoWatchdog::decide(s, late);
  EXPECT_EQ(stop.action, Action::StopMain);
  EXPECT_TRUE(stop.stopCapture());
  EXPECT_EQ(stop.lastError, "The display isn’t producing any video.");
  EXPECT_EQ(stop.noticeText, "No video from the display");
  EXPECT_EQ(stop.notice, wire::ServerNotice::make("capture.failed", {{"name", "Display"}}));
}

}  // namespace
}  // namespace qel::host::server
