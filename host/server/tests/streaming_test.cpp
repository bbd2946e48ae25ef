// The stream's life in a running server with a tablet over loopback: session start and end,
// capture failures and their fall-back, a display that has gone, the no-video watchdog's
// verdicts, and the tablet's source choice and catalog.
#include <gtest/gtest.h>

#include "TabletWorld.hpp"
#include "qel/constants.hpp"

namespace qel::host::server {

using namespace std::chrono_literals;

namespace {

using doubles::SimCaptureScript;
using video::CaptureSource;

// Main display id that the fall-back, watchdog and catalog checks expect to see as the source.
constexpr std::uint32_t kMain = 7;
// Window id and owning pid of the one window the fixture adds; window sources, the tablet's
// choices and the catalog checks all refer to them.
constexpr std::uint32_t kWindowID = 50;
constexpr std::int32_t kPid = 4100;

// Builds an expected notice with owned strings, so it can be compared with the notices a server
// state carries.
wire::ServerNotice notice(std::string_view code,
                          std::vector<std::pair<std::string, std::string>> params) {
  return wire::ServerNotice::make(std::string(code), std::move(params));
}

// A select-source message with only its kind set; each test fills pid, name, window id or title as
// its case needs.
protocol::SelectSourceMessage choice(protocol::SelectSourceMessage::Kind kind) {
  protocol::SelectSourceMessage message;
  message.kind = kind;
  return message;
}

// Each test gets a fresh TabletWorld on the small main display, plus one running app owning one
// on-screen window, so window sources, app choices and the catalog have something to find.
class StreamingTest : public ::testing::Test, public TabletWorld {
 protected:
  StreamingTest() : TabletWorld(smallMainDisplay) {
    platform::RunningApp sketch;
    sketch.pid = kPid;
    sketch.appKey = "sketch";
    sketch.localizedName = "Sketch";
    sim.workspace->launch(sketch);
    // ownerPid matches the launched app's pid, which ties the window to that app for app choices
    // and the catalog's app list.
    sim.desktop->addWindow({.windowId = kWindowID,
                            .ownerPid = kPid,
                            .ownerName = "Sketch",
                            .layer = 0,
                            .bounds = base::RectD{20, 20, 200, 150},
                            .onScreen = true,
                            .title = "Canvas"});
  }

  // Published sources are compared with this value, so its id, pid, title and app name must match
  // the window added in the constructor.
  static CaptureSource sketchWindow() {
    return CaptureSource::window(
        {.windowID = kWindowID, .ownerPID = kPid, .title = "Canvas", .appName = "Sketch"});
  }
  // The display the newest capture stream shows in whole; none for anything else.
  std::optional<std::uint32_t> lastStartedDisplay() const {
    const auto started = sim.screenCapture->started();
    // A window filter, or a display filter cropped by a sourceRect, is not a whole-display stream,
    // so it yields none.
    if (started.empty() || started.back().kind != platform::FilterKind::Display ||
        started.back().sourceRect)
      return std::nullopt;
    return started.back().displayId;
  }
  // Looks through every state the tablet received, not just the last, because a later state may
  // already have replaced the notice.
  bool anyStateCarries(const wire::ServerNotice& wanted) const {
    for (const auto& state : serverStates())
      if (std::ranges::find(state.notices, wanted) != state.notices.end())
        return true;
    return false;
  }
};

// No tablet means no stream; a connected tablet gets one capture and one assertion; a takeover
// keeps both; the last tablet leaving stops capture, drops the assertion and ends the counting.
TEST_F(StreamingTest, ASessionHoldsTheDisplayAwakeAndStreamsUntilItsTabletLeaves) {
  start();
  EXPECT_FALSE(server->published().state().isStreaming) << "nothing streams without a tablet";
  connectTablet();
  EXPECT_TRUE(server->published().state().isStreaming);
  EXPECT_EQ(sim.screenCapture->running(), 1);
  const auto held = sim.powerAssertions->held();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].type, platform::AssertionType::PreventUserIdleDisplaySleep);
  EXPECT_EQ(held[0].name, "A tablet is using this computer through Qelhost");
  advance(500ms);
  EXPECT_FALSE(tcpFrames().empty());
  const auto types = receivedTypes();
  // Compares the indexes of the first config and the first frame; if neither arrived, both equal
  // the size and the check fails.
  EXPECT_LT(std::ranges::find(types, protocol::MessageType::videoConfig) - types.begin(),
            std::ranges::find(types, protocol::MessageType::videoFrame) - types.begin())
      << "the decoder's configuration comes before the first frame";
  const auto state = serverStates().back();
  EXPECT_TRUE(state.streaming);
  EXPECT_EQ(state.activeDisplayID, kMain);

  // A takeover moves the session: the stream and the one assertion go on.
  auto second = connectOnly("TAB-2");
  ASSERT_TRUE(second);
  second->hello();
  ASSERT_TRUE(second->waitFor(protocol::MessageType::helloAck, {}, testing::kRealTimeout));
  // The first hello is answered busy because a session is running; this second hello asks to take
  // the session over.
  second->hello(1, std::nullopt, true);
  // Accepted flags of every helloAck so far, in arrival order; an ack that fails to decode counts
  // as not accepted.
  const auto answers = [&] {
    std::vector<bool> accepted;
    for (const auto& message : second->received())
      if (message.type == protocol::MessageType::helloAck)
        accepted.push_back(protocol::decodeRecord<protocol::HelloAck>(message.payload)
                               .value_or(protocol::HelloAck{})
                               .accepted);
    return accepted;
  };
  // Real time, not the fake clock, because the answers travel over real loopback.
  ASSERT_TRUE(second->waitUntil([&] { return answers().size() == 2; }, testing::kRealTimeout));
  EXPECT_EQ(answers(), (std::vector<bool>{false, true})) << "busy, then taken over";
  loop.runUntilIdle();
  // The takeover neither restarts capture nor creates a second assertion.
  EXPECT_EQ(sim.screenCapture->started().size(), 1u);
  EXPECT_EQ(sim.powerAssertions->createdCount(), 1);
  advance(400ms);  // the replaced link is closed
  // The first tablet's link must be closed before that client is dropped and the second takes its
  // place.
  ASSERT_TRUE(tablet->waitUntil([&] { return tablet->closed(); }, testing::kRealTimeout));
  tablet = std::move(second);
  advance(500ms);
  EXPECT_FALSE(tcpFrames().empty()) << "the new tablet gets the running stream";

  tablet->close();
  // An empty acceptor peer shows the server saw the close; runUntilIdle then lets the teardown
  // finish before the checks.
  ASSERT_TRUE(loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; },
                            testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_FALSE(server->published().state().isStreaming);
  EXPECT_EQ(sim.screenCapture->running(), 0);
  EXPECT_TRUE(sim.powerAssertions->held().empty());
  // This take drains anything counted before the end, so the take a second later sees only what
  // came after it.
  server->stream().video().statistics().take();
  advance(1s);
  EXPECT_EQ(server->stream().video().statistics().take(), frames::StatsAccumulator::Totals{})
      << "nothing counted after the end";
}

// Each start of the window fails: the first on connect, two more by hand; the source survives two
// failures, and the third moves it to the main display, which starts.
TEST_F(StreamingTest, ThreeFailedStartsOffTheMainDisplayFallBackToIt) {
  const base::PlatformError gone{"capture", 7, "The window is no longer available."};
  sim.screenCapture->setScript(kWindowID, {SimCaptureScript::Kind::FailStart, gone, 0});
  start();
  server->stream().setActiveSource(sketchWindow());
  connectTablet();  // the first start fails
  const std::string description = sketchWindow().description();
  const auto failed = notice(constants::notice_capture_failed(),
                             {{"name", description}, {"error", gone.description}});
  EXPECT_FALSE(server->published().state().isStreaming);
  EXPECT_EQ(server->published().state().lastError, "Capture failed: " + gone.description);
  // Lets the state messages reach the tablet before serverStates is read.
  settle();
  ASSERT_FALSE(serverStates().empty());
  EXPECT_EQ(serverStates().back().notice, "Couldn’t stream “" + description + "”");
  EXPECT_TRUE(anyStateCarries(failed));

  // Second failure of three.
  server->stream().startStreaming(sketchWindow());
  loop.runUntilIdle();
  EXPECT_EQ(server->published().state().activeSource, sketchWindow())
      << "two failures keep the source";
  // Third failure: this is the one that switches the source to the main display.
  server->stream().startStreaming(sketchWindow());
  loop.runUntilIdle();
  settle();
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  EXPECT_TRUE(server->published().state().isStreaming);
  EXPECT_EQ(lastStartedDisplay(), kMain);
  EXPECT_TRUE(
      anyStateCarries(notice(constants::notice_capture_fell_back(), {{"name", description}})));
  // A later state may have replaced the fall-back text, so any state carrying it counts.
  bool panelText = false;
  for (const auto& state : serverStates())
    panelText |= state.notice == "Couldn’t stream “" + description + "” — showing the full display";
  EXPECT_TRUE(panelText);
  using Shown = doubles::FakeNoticePresenter::Shown;
  EXPECT_EQ(notices.shown,
            (std::vector<Shown>{
                {"Couldn’t stream “" + description + "”", true},
                {"Couldn’t stream “" + description + "”", true},
                {"Couldn’t stream “" + description + "” — showing the full display", true}}))
      << "each failure shown on this computer too, as an error";
  EXPECT_EQ(server->published().state().lastError, std::nullopt)
      << "cleared by the start that worked";
}

// Four failed starts on the main display leave it as the source; the declined error is recorded,
// and the first frame that leaves afterwards clears it and records the screen permission.
TEST_F(StreamingTest, FailuresOnTheMainDisplayNeverSwitchAndADeclinedCaptureIsRecorded) {
  const base::PlatformError declined{"capture", -3801, "The user declined capture."};
  sim.screenCapture->setScript(kMain, {SimCaptureScript::Kind::FailStart, declined, 0});
  start();
  connectTablet();
  for (int i = 0; i < 4; ++i) {
    server->stream().startStreaming(CaptureSource::display(kMain));
    loop.runUntilIdle();
  }
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  EXPECT_FALSE(server->published().state().isStreaming);
  EXPECT_EQ(server->published().state().lastError, "Capture failed: The user declined capture.");
  EXPECT_TRUE(permissions.captureDeclinedAt());
  // None of the four starts got far enough to be listed as started.
  EXPECT_TRUE(sim.screenCapture->started().empty());

  // The first frame that leaves proves capture works again.
  sim.screenCapture->setScript(kMain, {});
  server->stream().startStreaming(CaptureSource::display(kMain));
  advance(100ms);
  EXPECT_TRUE(server->published().state().isStreaming);
  EXPECT_FALSE(permissions.captureDeclinedAt());
  EXPECT_EQ(permissions.recorded, std::vector{ports::PermissionKind::screen});
}

// The source points at display 9, which is removed before any tablet comes, so the start on
// connect falls back, logs one line and shows the panel text exactly once.
TEST_F(StreamingTest, AStartOnADisplayThatHasGoneStreamsTheMainDisplay) {
  // A second display with id 9 for the source to point at.
  sim.desktop->addDisplay(doubles::SimDisplay::make(9, {320, 0, 320, 240}, 1.0));
  start();
  server->stream().setActiveSource(CaptureSource::display(9));
  sim.desktop->removeDisplay(9);
  // Lets the work posted by the removal finish before the tablet connects.
  loop.runUntilIdle();
  connectTablet();
  settle();
  EXPECT_EQ(sessionLines("startStreaming: "),
            std::vector<std::string>{"startStreaming: Display is gone → main display"});
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  EXPECT_TRUE(server->published().state().isStreaming);
  EXPECT_EQ(lastStartedDisplay(), kMain);
  EXPECT_TRUE(
      anyStateCarries(notice(constants::notice_capture_fell_back(), {{"name", "Display"}})));
  int panels = 0;
  for (const auto& state : serverStates())
    panels +=
        state.notice == "The display Qelhost was streaming is gone — showing the main display";
  // One panel, not one for each state message sent afterwards.
  EXPECT_EQ(panels, 1);
}

// Removing the streamed display while it runs moves the stream to the main display.
TEST_F(StreamingTest, AStreamedDisplayThatGoesAwayLeavesTheStreamToTheMainDisplay) {
  sim.desktop->addDisplay(doubles::SimDisplay::make(9, {320, 0, 320, 240}, 1.0));
  start();
  server->stream().setActiveSource(CaptureSource::display(9));
  connectTablet();
  // Guard: the stream really began on display 9.
  ASSERT_EQ(lastStartedDisplay(), 9u);
  sim.desktop->removeDisplay(9);
  // The running server learns of the removal through this change event.
  sim.desktop->fireDisplaysChanged();
  loop.runUntilIdle();
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  EXPECT_EQ(lastStartedDisplay(), kMain);
  EXPECT_TRUE(server->published().state().isStreaming);
}

// Display 9 is 3000 wide; the default quality starts capture 2560 wide, and performance restarts
// it 1920 wide.
TEST_F(StreamingTest, AQualityChangeRestartsTheStreamAtItsSize) {
  sim.desktop->addDisplay(doubles::SimDisplay::make(9, {320, 0, 3000, 2000}, 1.0));
  start();
  server->stream().setActiveSource(CaptureSource::display(9));
  connectTablet();
  ASSERT_EQ(sim.screenCapture->started().size(), 1u);
  EXPECT_EQ(sim.screenCapture->started().back().width, 2560);
  server->setQuality(server::ServerController::Quality::performance);
  loop.runUntilIdle();
  ASSERT_EQ(sim.screenCapture->started().size(), 2u);
  EXPECT_EQ(sim.screenCapture->started().back().width, 1920);
  EXPECT_TRUE(server->published().state().isStreaming);
}

// While one start runs, a second start completes at once and captures nothing; the first completes
// once the loop runs, so exactly one capture starts, on the display.
TEST_F(StreamingTest, StartsAskedForWhileOneRunsAreAbsorbed) {
  start();
  connectTablet();
  const auto startsBefore = sim.screenCapture->started().size();
  int done = 0;
  server->stream().startStreaming(CaptureSource::display(kMain), [&] { ++done; });
  server->stream().startStreaming(sketchWindow(), [&] { ++done; });
  EXPECT_EQ(done, 1) << "the second start ends at once";
  loop.runUntilIdle();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(sim.screenCapture->started().size(), startsBefore + 1);
  EXPECT_EQ(lastStartedDisplay(), kMain);
}

// The watchdog's verdicts on a stream whose first frame has not left 2.5 s after its start.
TEST_F(StreamingTest, TheWatchdogStopsTheSilentMainDisplayAndCapturesItNoLonger) {
  // Silent: capture starts but delivers no frame, so none ever leaves.
  sim.screenCapture->setScript(kMain, {SimCaptureScript::Kind::Silent, {}, 0});
  start();
  connectTablet();
  // At 2 s the stream still counts as running; by 3 s the 2.5 s limit has passed and the watchdog
  // has acted.
  advance(2s);
  EXPECT_TRUE(server->published().state().isStreaming);
  advance(1s);
  EXPECT_FALSE(server->published().state().isStreaming);
  EXPECT_EQ(server->published().state().lastError, "The display isn’t producing any video.");
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  EXPECT_EQ(sim.screenCapture->running(), 0) << "no capture goes on behind a stopped state";
  EXPECT_EQ(serverStates().back().notice, "No video from the display");
  EXPECT_TRUE(anyStateCarries(notice(constants::notice_capture_failed(), {{"name", "Display"}})));
  const auto starts = sim.screenCapture->started().size();
  // Five more seconds with no restart: a silent main display is stopped and not retried.
  advance(5s);
  EXPECT_EQ(sim.screenCapture->started().size(), starts) << "no new start of its own";
}

// The watchdog knows the main display from the list the server keeps: a stream that runs asks
// the window system nothing each second.
TEST_F(StreamingTest, TheWatchdogAsksTheDisplayCatalogNothingWhileAStreamRuns) {
  start();
  connectTablet();
  advance(1s);
  ASSERT_TRUE(server->published().state().isStreaming);
  // Queries counted once the stream is up; ten more seconds of watchdog ticks must add none.
  const int before = sim.desktop->catalogQueries();
  advance(10s);
  EXPECT_EQ(sim.desktop->catalogQueries(), before);
}

// A silent window passes the 2.5 s limit by 3 s, so the watchdog reports it, sends the fall-back
// notice and restarts on the main display.
TEST_F(StreamingTest, TheWatchdogMovesASilentWindowToTheMainDisplay) {
  sim.screenCapture->setScript(kWindowID, {SimCaptureScript::Kind::Silent, {}, 0});
  start();
  server->stream().setActiveSource(sketchWindow());
  connectTablet();
  advance(3s);
  const std::string description = sketchWindow().description();
  bool reported = false;
  // The report must appear in a state that also says the stream is not running.
  for (const auto& state : serverStates())
    reported |= !state.streaming &&
                state.errorDescription ==
                    "“" + description + "” isn’t producing any video — showing the full display.";
  EXPECT_TRUE(reported);
  EXPECT_TRUE(
      anyStateCarries(notice(constants::notice_capture_fell_back(), {{"name", description}})));
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  EXPECT_EQ(lastStartedDisplay(), kMain);
  EXPECT_TRUE(server->published().state().isStreaming);
}

// The locked screen suspends video before the tablet connects, so nothing leaves; the Still script
// gives the watchdog a last frame to replay.
TEST_F(StreamingTest, TheWatchdogReplaysTheLastFrameWhileFramesCannotLeave) {
  sim.screenCapture->setScript(kMain, {SimCaptureScript::Kind::Still, {}, 0});
  start();
  sim.sessionEvents->fireScreenLocked();
  loop.runUntilIdle();
  connectTablet();
  ASSERT_TRUE(server->connection().videoSuspended());
  // The hello's kicks replay until 2.77 s; from then on only the watchdog does, at the first tick
  // more than 2.5 s after the start (or the previous replay).
  advance(2800ms);
  // Each replay hands one more frame to the encoder.
  const auto submitted = [&] { return sim.videoCompression->submissions().size(); };
  const auto before = submitted();
  advance(400ms);  // the tick at 3 s
  EXPECT_EQ(submitted(), before + 1);
  advance(2s);  // 5 s: only 2 s since the replay
  EXPECT_EQ(submitted(), before + 1);
  advance(1s);  // 6 s
  EXPECT_EQ(submitted(), before + 2);
  EXPECT_TRUE(server->published().state().isStreaming);

  sim.sessionEvents->fireScreenUnlocked();
  advance(3s);  // the next replay leaves: the watchdog is satisfied
  // Baseline after the replay that left; no further replay may follow.
  const auto settled = submitted();
  advance(10s);
  EXPECT_EQ(submitted(), settled);
  EXPECT_TRUE(server->published().state().isStreaming);
}

// A window choice takes effect 340 to 350 ms after it arrives and activates its app; an app choice
// with a pid picks that app's window; an app choice without a pid changes nothing.
TEST_F(StreamingTest, TheTabletsChoiceBecomesTheSource) {
  start();
  connectTablet();

  auto window = choice(protocol::SelectSourceMessage::Kind::window);
  window.pid = kPid;
  window.name = "Sketch";
  window.windowID = kWindowID;
  window.title = "Canvas";
  server->stream().selectSource(window);
  advance(340ms);
  // At 340 ms the switch is still pending.
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  advance(10ms);
  EXPECT_EQ(server->published().state().activeSource, sketchWindow());
  EXPECT_EQ(sim.workspace->activations().back(), kPid);

  // An application with a window worth streaming streams that window.
  server->stream().selectSource(choice(protocol::SelectSourceMessage::Kind::fullDisplay));
  loop.runUntilIdle();
  EXPECT_EQ(server->published().state().activeSource, CaptureSource::display(kMain));
  auto app = choice(protocol::SelectSourceMessage::Kind::app);
  app.pid = kPid;
  server->stream().selectSource(app);
  advance(350ms);
  EXPECT_EQ(server->published().state().activeSource,
            CaptureSource::window(
                {.windowID = kWindowID, .ownerPID = kPid, .title = "Canvas", .appName = "App"}));

  // Without a pid there is nothing to stream.
  auto nameless = choice(protocol::SelectSourceMessage::Kind::app);
  nameless.name = "Sketch";
  server->stream().selectSource(nameless);
  advance(1s);
  // Still the window from the app choice, with its app name unchanged.
  EXPECT_EQ(
      server->published().state().activeSource.as<video::CaptureSource::Window>()->target.appName,
      "App");
}

// The catalog holds the one display, the one window with its space label, bundle id and thumbnail,
// and the one app with its icon; the sim codec's text names each image's format and size.
TEST_F(StreamingTest, TheCatalogListsTheDisplaysAndTheWindowsWorthStreaming) {
  // An icon for the fixture's app, so the catalog has one to encode.
  sim.appCatalog->setIcon(kPid, doubles::solidImage(16, 16, 0xFF0000));
  start();
  connectTablet();
  server->stream().sendSourceCatalog();
  loop.runUntilIdle();
  settle();
  const auto catalogs = receivedOf(protocol::MessageType::sourceCatalog);
  ASSERT_FALSE(catalogs.empty());
  const auto catalog =
      protocol::decodeRecord<protocol::SourceCatalogMessage>(catalogs.back().payload);
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog->displays.size(), 1u);
  EXPECT_EQ(catalog->displays[0].id, kMain);
  ASSERT_EQ(catalog->windows.size(), 1u);
  EXPECT_EQ(catalog->windows[0].windowID, kWindowID);
  EXPECT_EQ(catalog->windows[0].spaceLabel, "This Desktop");
  EXPECT_EQ(catalog->windows[0].bundleID, "sketch");
  ASSERT_TRUE(catalog->windows[0].thumbJPEG);
  EXPECT_EQ(doubles::SimImageCodec::text(catalog->windows[0].thumbJPEG->bytes),
            "jpeg 0.6 of 240x180");
  ASSERT_EQ(catalog->apps.size(), 1u);
  EXPECT_EQ(catalog->apps[0].pid, kPid);
  ASSERT_TRUE(catalog->apps[0].iconPNG);
  EXPECT_EQ(doubles::SimImageCodec::text(catalog->apps[0].iconPNG->bytes), "png 48 of 16x16");
}

}  // namespace
}  // namespace qel::host::server
