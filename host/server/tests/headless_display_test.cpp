// The tablet-shaped display of a computer without a screen, in a running server with a tablet
// over loopback and the fake clock: its sizes, when it is made, kept, dropped, made again and
// reshaped, where the stream goes each time, and what the tablet and the user are told.
#include <gtest/gtest.h>

#include "TabletWorld.hpp"
#include "qel/constants.hpp"
#include "server/HeadlessDisplayManager.hpp"

namespace qel::host::server {

using namespace std::chrono_literals;
using tablet::TabletSim;

namespace {

using platform::VirtualDisplayMode;
using server::PixelSize;
using video::CaptureSource;

// The id of the simulated real screen: plugScreen adds it back under this id, and every fallback
// below expects the stream on it.
constexpr std::uint32_t kMain = 7;

// The longer side is always 2560 and the shorter is half of 2560 over the aspect, rounded, then
// doubled, so it comes out even.
TEST(TabletShapedSize, IsTheLongerSide2560AndTheShorterEven) {
  struct Case {
    std::optional<double> aspect;
    PixelSize size;
  };
  // Worked cases: 1.5 gives 1280 / 1.5 = 853.3, so 853 and then 1706; 0.21 gives 1280 x 0.21 =
  // 268.8, so 269 and then 538; 4.99 gives 1280 / 4.99 = 256.5, so 257 and then 514. An absent
  // aspect, or one at or beyond 0.2 or 5.0 (negative included), falls back to 4:3.
  const Case cases[] = {
      {std::nullopt, {2560, 1920}},
      {0.2, {2560, 1920}},
      {5.0, {2560, 1920}},
      {-1.0, {2560, 1920}},
      {4.0 / 3.0, {2560, 1920}},
      {1.5, {2560, 1706}},
      {1.6, {2560, 1600}},
      {1.0, {2560, 2560}},
      {0.75, {1920, 2560}},
      {0.21, {538, 2560}},
      {4.99, {2560, 514}},
      {2732.0 / 2048.0, {2560, 1920}},
      // 1280 / 1.28 is 1000 and 1280 / 1.2 is 1066.67; 1280 x 0.5 is 640.
      {1.28, {2560, 2000}},
      {1.2, {2560, 2134}},
      {0.5, {1280, 2560}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server::tabletShapedSize(c.aspect), c.size) << c.aspect.value_or(0);
}

TEST(TabletShapeChange, CountsFromMoreThanFivePercent) {
  struct Case {
    double previous, now;
    bool reshapes;
  };
  const Case cases[] = {
      {1.333, 1.36, false},
      {1.333, 1.5, true},
      {0.75, 0.78, false},
      {0.75, 0.8, true},
      {1.5, 1.333, true},
      {1.0, 1.04, false},
      {1.0, 0.94, true},
      // Below 0.01 the change counts against 0.01.
      {0.005, 0.0054, false},
      {0.005, 0.0056, true},
      {0.0, 0.0006, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(server::shapeChangedEnough(c.previous, c.now), c.reshapes)
        << c.previous << " -> " << c.now;
}

// SetUp starts the server over a simulated world built with smallMainDisplay. The helpers drive
// the desktop, the tablet and the fake clock, and read back what the server made, streamed and
// published.
class HeadlessDisplayTest : public ::testing::Test, public TabletWorld {
 protected:
  HeadlessDisplayTest() : TabletWorld(smallMainDisplay) {}

  void SetUp() override { start(); }

  // "forceHeadless": the computer counts as having no screen whatever is attached.
  void forceHeadless(bool force) { sim.defaults->set("forceHeadless", force); }
  // The real screen taken away or attached, as the system reports it.
  void unplugScreen() {
    // Taking the display away alone tells the server nothing. The fire delivers the change, and
    // runUntilIdle lets the server handle it before the test goes on.
    sim.desktop->removeDisplay(kMain);
    sim.desktop->fireDisplaysChanged();
    loop.runUntilIdle();
  }
  void plugScreen() {
    // The screen comes back under the same id and is made main again before the change is fired,
    // so a fallback lands on kMain.
    sim.desktop->addDisplay(doubles::SimDisplay::make(kMain, {0, 0, 320, 240}, 1.0));
    sim.desktop->setMainDisplay(kMain);
    sim.desktop->fireDisplaysChanged();
    loop.runUntilIdle();
  }

  void connectWithScreen(std::optional<base::SizeD> points) {
    TabletSim::Options options;
    options.deviceName = "Tab";
    options.deviceID = "TAB-1";
    options.screenPoints = points;
    // Replaces the previous tablet, and hello completes the handshake. points is the tablet's
    // screen in points, and nullopt sends no screen information.
    tablet = connectOnly(std::move(options));
    ASSERT_TRUE(tablet);
    hello();
  }
  // The tablet leaves; it stays closed until the next one connects.
  void disconnect() {
    tablet->close();
    // The close travels over real loopback, so the wait is in real time until the acceptor has
    // dropped its peer. The idle run then lets the server finish the session's end.
    ASSERT_TRUE(loop.runUntil([&] { return server->connection().acceptor().peer() == nullptr; },
                              testing::kRealTimeout));
    loop.runUntilIdle();
  }
  void sendScreen(base::SizeD points) {
    tablet->screenInfo(points);
    roundTrip();
  }

  // Lists the virtual displays that exist now. A dropped one leaves this list, while createdCount
  // keeps counting every creation.
  std::vector<standin::RecordedVirtualDisplays::Made> made() const {
    return sim.virtualDisplays->displays();
  }
  // The newest display's id, or nullopt when none exists.
  std::optional<std::uint32_t> madeID() const {
    const auto list = made();
    return list.empty() ? std::nullopt : std::optional(list.back().id);
  }
  // The display of the newest capture stream.
  std::optional<std::uint32_t> streamedDisplay() const {
    const auto started = sim.screenCapture->started();
    // Started keeps every stream ever begun, so a zero running count means nothing is streamed
    // now.
    if (started.empty() || sim.screenCapture->running() == 0)
      return std::nullopt;
    return started.back().displayId;
  }
  const server::PublishedState& published() const { return server->published().state(); }
  bool listedAsVirtual(std::uint32_t id) const {
    // Checks the display list the server publishes, not the simulated desktop.
    return std::ranges::any_of(published().displays, [id](const protocol::DisplayInfo& info) {
      return info.id == id && info.isVirtual;
    });
  }
};

TEST_F(HeadlessDisplayTest, ASessionOnAComputerWithoutAScreenStreamsATabletShapedMainDisplay) {
  forceHeadless(true);
  connectWithScreen(base::SizeD{1366, 1024});  // 2732 x 2048 pixels at twice the points
  ASSERT_EQ(made().size(), 1u);
  // The first mode is the tablet-shaped size and the second is half of it. Here 1366 / 1024 =
  // 1.334, and 1280 / 1.334 rounds to 960, giving 2560 x 1920.
  EXPECT_EQ(made()[0].settings,
            (platform::VirtualDisplaySettings{{{2560, 1920, 60.0}, {1280, 960, 60.0}}, true}));
  EXPECT_EQ(sessionLines("headless: no screen"),
            std::vector<std::string>{"headless: no screen, created a 2560x1920 virtual "
                                     "display"});
  EXPECT_TRUE(server->headlessDisplay().active());
  EXPECT_FALSE(published().isStreaming) << "the stream waits for the display to settle";

  // The stream starts exactly 600 ms after the display is made: still off at 599 ms, on at 600 ms.
  advance(599ms);
  EXPECT_FALSE(published().isStreaming);
  advance(1ms);
  const auto id = *madeID();
  EXPECT_EQ(sim.desktop->mainDisplayId(), id) << "made the main display";
  EXPECT_TRUE(listedAsVirtual(id));
  EXPECT_EQ(published().activeSource, CaptureSource::display(id));
  EXPECT_TRUE(published().isStreaming);
  EXPECT_EQ(streamedDisplay(), id);

  // The stream's end keeps the display; the next session finds it and streams it again.
  disconnect();
  EXPECT_FALSE(published().isStreaming);
  EXPECT_EQ(madeID(), id);
  connectWithScreen(base::SizeD{1366, 1024});
  // The second session reuses the kept display, so only one was ever created.
  EXPECT_EQ(sim.virtualDisplays->createdCount(), 1);
  EXPECT_TRUE(published().isStreaming) << "no wait for a display that is there";
  EXPECT_EQ(streamedDisplay(), id);
}

TEST_F(HeadlessDisplayTest, TheTabletsShapeGivesTheSize) {
  struct Case {
    std::optional<base::SizeD> screen;
    VirtualDisplayMode mode;
  };
  // 768 / 1024 is 0.75, giving 1920 x 2560. 1280 / 800 is 1.6, giving 2560 x 1600.
  const Case cases[] = {
      {std::nullopt, {2560, 1920, 60.0}},  // no screen information: 4:3
      {base::SizeD{768, 1024}, {1920, 2560, 60.0}},
      {base::SizeD{1280, 800}, {2560, 1600, 60.0}},
  };
  forceHeadless(true);
  for (const auto& c : cases) {
    connectWithScreen(c.screen);
    ASSERT_TRUE(madeID());
    EXPECT_EQ(made().back().settings.modes.front(), c.mode);
    advance(600ms);
    disconnect();
    // Gone as a screen appearing would take it, for the next case to make its own.
    forceHeadless(false);
    sim.desktop->fireDisplaysChanged();
    // The 0.5 s screen check drops the display, and the 0.4 s after it is the fallback's wait,
    // timed as in the screen-attached test below.
    advance(500ms);
    advance(400ms);
    ASSERT_EQ(made().size(), 0u);
    forceHeadless(true);
  }
}

TEST_F(HeadlessDisplayTest, AComputerWithAScreenGetsNoDisplay) {
  connectWithScreen(base::SizeD{1366, 1024});
  EXPECT_TRUE(made().empty());
  EXPECT_FALSE(server->headlessDisplay().active());
  EXPECT_TRUE(published().isStreaming) << "streamed at once, no wait";
  EXPECT_EQ(streamedDisplay(), kMain);
}

// Creation fails, so the stream falls back to the main display and the tablet gets a
// capture-failed notice naming the display.
TEST_F(HeadlessDisplayTest, ADisplayThatCannotBeMadeIsReportedAndTheActiveSourceStreamed) {
  forceHeadless(true);
  sim.virtualDisplays->failCreation(true);
  connectWithScreen(std::nullopt);
  EXPECT_FALSE(server->headlessDisplay().active());
  EXPECT_TRUE(published().isStreaming);
  EXPECT_EQ(streamedDisplay(), kMain);
  const std::string text = "This computer has no screen, and Qelhost couldn’t create one.";
  const auto wanted = wire::ServerNotice::make(std::string(constants::notice_capture_failed()),
                                               {{"name", "Qel Display"}, {"error", text}});
  bool told = false;
  // The notice may arrive in any state sent during the session, not only the last, so every
  // received state is searched.
  for (const auto& state : serverStates())
    told = told || (std::ranges::find(state.notices, wanted) != state.notices.end() &&
                    state.notice == text);
  EXPECT_TRUE(told) << "the notice and its text reach the tablet";
}

// The tablet-shaped display takes the stream over as the source's owner goes: pen input no
// longer waits for, nor brings forward, the application that was streamed.
TEST_F(HeadlessDisplayTest, TheStreamedApplicationIsNoLongerTheSourcesOwner) {
  platform::RunningApp sketch;
  sketch.pid = 4100;
  sketch.appKey = "sketch";
  sketch.localizedName = "Sketch";
  sim.workspace->launch(sketch);
  server->stream().setActiveSource(CaptureSource::window(
      {.windowID = 50, .ownerPID = 4100, .title = "Canvas", .appName = "Sketch"}));
  // Precondition: the window source has made its application the owner that the input path
  // watches.
  ASSERT_EQ(server->input().contentRects().snapshot().sourceOwnerPID, 4100);
  forceHeadless(true);
  connectWithScreen(std::nullopt);
  advance(600ms);
  EXPECT_EQ(published().activeSource, CaptureSource::display(*madeID()));
  // Once the display is the source, the owner's pid is 0 and there is no window, so input neither
  // waits for nor activates the former application.
  const auto owner = server->input().contentRects().snapshot();
  EXPECT_EQ(owner.sourceOwnerPID, 0);
  EXPECT_EQ(owner.sourceWindow, std::nullopt);
}

TEST_F(HeadlessDisplayTest, AScreenAttachedTakesTheDisplayAwayAndTheStreamToTheMainDisplay) {
  forceHeadless(true);
  connectWithScreen(std::nullopt);
  advance(600ms);
  const auto id = *madeID();
  ASSERT_EQ(streamedDisplay(), id);

  forceHeadless(false);
  sim.desktop->fireDisplaysChanged();
  loop.runUntilIdle();
  // The screen change is acted on only after 0.5 s of quiet, so the display still exists at 499
  // ms.
  advance(499ms);
  EXPECT_EQ(madeID(), id) << "the screen change settles for 0.5 s";
  advance(1ms);
  EXPECT_TRUE(made().empty());
  EXPECT_FALSE(server->headlessDisplay().active());
  EXPECT_EQ(
      sessionLines("headless: a screen"),
      std::vector<std::string>{"headless: a screen appeared, dropped the tablet-shaped display"});
  // The capture of the dropped display stops at once, and the restart on the main display follows
  // 0.4 s later.
  EXPECT_FALSE(published().isStreaming) << "the capture of the display went first";
  advance(399ms);
  EXPECT_FALSE(published().isStreaming);
  advance(1ms);
  EXPECT_EQ(published().activeSource, CaptureSource::display(kMain));
  EXPECT_TRUE(published().isStreaming) << "restarted on the main display for the tablet";
  EXPECT_EQ(streamedDisplay(), kMain);
  EXPECT_FALSE(listedAsVirtual(id));

  // The screen goes away again while the tablet is there: the display is made again and
  // streamed.
  unplugScreen();
  // Losing the screen remakes the display after the same 0.5 s settle, under a new id. It is
  // streamed after its own 600 ms wait.
  advance(500ms);
  EXPECT_EQ(sessionLines("headless: the screen"),
            std::vector<std::string>{
                "headless: the screen went away, making the tablet-shaped display again"});
  ASSERT_EQ(made().size(), 1u);
  const auto again = made()[0].id;
  EXPECT_NE(again, id);
  advance(600ms);
  EXPECT_EQ(published().activeSource, CaptureSource::display(again));
  EXPECT_TRUE(published().isStreaming);
  EXPECT_EQ(streamedDisplay(), again);
}

TEST_F(HeadlessDisplayTest, WithoutATabletTheDroppedDisplaysSourceFallsBackQuietly) {
  forceHeadless(true);
  connectWithScreen(std::nullopt);
  advance(600ms);
  disconnect();
  forceHeadless(false);
  // With no tablet connected, no state may be sent while the display is dropped and the source
  // falls back.
  const auto states = serverStates().size();
  sim.desktop->fireDisplaysChanged();
  advance(500ms);
  advance(400ms);
  EXPECT_TRUE(made().empty());
  EXPECT_EQ(published().activeSource, CaptureSource::display(kMain));
  EXPECT_FALSE(published().isStreaming) << "nothing restarts without a tablet";
  EXPECT_EQ(serverStates().size(), states);

  // Nor is the display made again without one.
  forceHeadless(true);
  sim.desktop->fireDisplaysChanged();
  // Two seconds covers every settle delay used above, so the absence of a display is final.
  advance(2s);
  EXPECT_TRUE(made().empty());
}

TEST_F(HeadlessDisplayTest, DroppingTheDisplayLeavesAStreamedWindowAlone) {
  forceHeadless(true);
  sim.desktop->addWindow({.windowId = 50,
                          .ownerPid = 4100,
                          .ownerName = "Sketch",
                          .layer = 0,
                          .bounds = base::RectD{20, 20, 200, 150},
                          .onScreen = true,
                          .title = "Canvas"});
  connectWithScreen(std::nullopt);
  advance(600ms);
  const auto window = CaptureSource::window(
      {.windowID = 50, .ownerPID = 4100, .title = "Canvas", .appName = "Sketch"});
  // A window source replaces the display source, and the window starts its own capture.
  server->stream().setActiveSource(window);
  advance(100ms);
  ASSERT_TRUE(published().isStreaming);
  const auto starts = sim.screenCapture->started().size();

  forceHeadless(false);
  sim.desktop->fireDisplaysChanged();
  advance(900ms);
  EXPECT_TRUE(made().empty());
  EXPECT_EQ(published().activeSource, window);
  EXPECT_TRUE(published().isStreaming);
  // The drop must not restart the window's capture, so the count of started streams stays the
  // same.
  EXPECT_EQ(sim.screenCapture->started().size(), starts) << "the window's stream went on";
}

TEST_F(HeadlessDisplayTest, ScreenChangesInQuickSuccessionAreCheckedOnce) {
  forceHeadless(true);
  connectWithScreen(std::nullopt);
  advance(600ms);
  forceHeadless(false);
  sim.desktop->fireDisplaysChanged();
  advance(300ms);
  // This second change restarts the 0.5 s wait. The only check runs 0.5 s after it, finds the
  // computer headless again, and keeps the display.
  forceHeadless(true);  // back before the first check: nothing to do
  sim.desktop->fireDisplaysChanged();
  advance(300ms);
  EXPECT_EQ(made().size(), 1u) << "the first check was replaced";
  advance(2s);
  EXPECT_EQ(made().size(), 1u);
  EXPECT_TRUE(sessionLines("headless: a screen").empty());
}

TEST_F(HeadlessDisplayTest, ATabletThatTurnsGetsItsDisplayReshapedOnceTheShapeSettles) {
  forceHeadless(true);
  // 1333 / 1000 gives 1.333, so the display starts at 2560 x 1920.
  connectWithScreen(base::SizeD{1333, 1000});
  advance(600ms);
  const auto first = *madeID();

  sendScreen({1360, 1000});  // 2 %: not enough
  advance(2s);
  EXPECT_EQ(sim.virtualDisplays->createdCount(), 1);

  // Compared with 1.36, the last shape sent, not with 1.333, the shape the display was made from.
  // The baseline moves even when no reshape follows.
  sendScreen({1500, 1000});  // 10 % from 1.36
  advance(799ms);
  EXPECT_EQ(madeID(), first);
  advance(1ms);
  // The reshape replaces the display with a new one, made 0.8 s after the shape, at 1280 / 1.5 =
  // 853, so 1706.
  ASSERT_EQ(made().size(), 1u);
  const auto reshaped = made()[0].id;
  EXPECT_NE(reshaped, first);
  EXPECT_EQ(made()[0].settings.modes.front(), (VirtualDisplayMode{2560, 1706, 60.0}));
  EXPECT_EQ(sessionLines("headless: reshaped"),
            std::vector<std::string>{"headless: reshaped the virtual display to 2560x1706"});
  // The reshaped display gets the same 600 ms wait before it becomes main and streamed.
  advance(599ms);
  EXPECT_NE(published().activeSource, CaptureSource::display(reshaped));
  advance(1ms);
  EXPECT_EQ(sim.desktop->mainDisplayId(), reshaped);
  EXPECT_EQ(published().activeSource, CaptureSource::display(reshaped));
  EXPECT_EQ(streamedDisplay(), reshaped);

  // Two shapes within 0.8 s: one reshape, for the later one.
  const auto count = sim.virtualDisplays->createdCount();
  sendScreen({1000, 1333});
  advance(400ms);
  // The second shape restarts the 0.8 s wait. 1000 / 1600 is 0.625, and 1280 x 0.625 = 800, giving
  // 1600 x 2560.
  sendScreen({1000, 1600});
  advance(799ms);
  EXPECT_EQ(sim.virtualDisplays->createdCount(), count);
  advance(1ms);
  EXPECT_EQ(sim.virtualDisplays->createdCount(), count + 1);
  EXPECT_EQ(made()[0].settings.modes.front(), (VirtualDisplayMode{1600, 2560, 60.0}));
  advance(2s);
  EXPECT_EQ(sim.virtualDisplays->createdCount(), count + 1);
}

TEST_F(HeadlessDisplayTest, NoReshapeWithoutAHeadlessDisplayOrAShapeBefore) {
  connectWithScreen(std::nullopt);
  // The first shape only records a baseline. The second, 0.667 against 1.5, is a big enough
  // change, but there is no headless display to reshape.
  sendScreen({1500, 1000});  // the first shape: nothing to compare with
  sendScreen({1000, 1500});  // a screen is attached: no display to reshape
  advance(2s);
  EXPECT_EQ(sim.virtualDisplays->createdCount(), 0);
}

// A reshape that cannot be made would leave the computer without any screen: the user is told,
// and the shape that worked is made again.
TEST_F(HeadlessDisplayTest, AFailedReshapeIsToldAndThePreviousSizeMadeAgain) {
  forceHeadless(true);
  connectWithScreen(base::SizeD{1333, 1000});
  advance(600ms);
  const auto first = *madeID();
  const auto states = serverStates().size();
  // The 0.75 shape asks for 1920 x 2560, which the display maker now refuses.
  sim.virtualDisplays->refuseSize(1920, 2560);

  sendScreen({1000, 1333});
  advance(800ms);
  ASSERT_EQ(made().size(), 1u);
  const auto again = made()[0].id;
  // The old display is removed before the new one is tried, so the fallback is a fresh display at
  // the previous size.
  EXPECT_NE(again, first) << "the old display went before the new one failed";
  EXPECT_EQ(made()[0].settings.modes.front(), (VirtualDisplayMode{2560, 1920, 60.0}));
  EXPECT_EQ(sessionLines("headless: reshap"),
            std::vector<std::string>{"headless: reshaping to 1920x2560 failed, made the 2560x1920 "
                                     "virtual display again"});
  EXPECT_TRUE(server->headlessDisplay().active());
  advance(600ms);
  EXPECT_EQ(sim.desktop->mainDisplayId(), again);
  EXPECT_EQ(streamedDisplay(), again);
  const std::string text = "This computer has no screen, and Qelhost couldn’t create one.";
  const auto all = serverStates();
  ASSERT_GT(all.size(), states);
  EXPECT_TRUE(std::ranges::any_of(
      all.begin() + static_cast<std::ptrdiff_t>(states), all.end(),
      [&](const protocol::ServerState& state) { return state.notice == text; }));

  // When not even that can be made, the computer is left without a display, and the tablet is
  // told at once.
  sim.virtualDisplays->refuseSize(2560, 1920);
  const auto told = serverStates().size();
  // From the failed 0.75 shape, 1.333 is a large enough change, but its 2560 x 1920 is refused as
  // well. No display remains, the manager stays active, and the first new state carries the
  // notice.
  sendScreen({1333, 1000});
  advance(800ms);
  EXPECT_TRUE(made().empty());
  EXPECT_TRUE(server->headlessDisplay().active());
  const auto after = serverStates();
  ASSERT_GT(after.size(), told);
  EXPECT_EQ(after[told].notice, text);
}

TEST_F(HeadlessDisplayTest, TheStateOffersAVirtualDisplayOnlyWhenTheFacilityIsWhole) {
  connectWithScreen(std::nullopt);
  ASSERT_TRUE(tablet->helloAck());
  EXPECT_TRUE(tablet->helloAck()->state.virtualDisplayAvailable);
  // Removing one selector from the simulated virtual display facility is enough for the next state
  // to report it unavailable.
  sim.virtualDisplays->removeSelector("CGVirtualDisplaySettings", "setHiDPI:");
  // Forces a fresh state, since nothing else would send one. settle lets it reach the tablet.
  server->connection().sendServerState();
  settle();
  EXPECT_FALSE(serverStates().back().virtualDisplayAvailable);
}

// A display the tablet asked for is not the headless one: it goes with the stream.
TEST_F(HeadlessDisplayTest, AnExtendedDisplayGoesWithTheStreamAHeadlessOneStays) {
  connectWithScreen(std::nullopt);
  protocol::SelectDisplayMessage extend;
  // A display made at the tablet's request belongs to the stream. Disconnecting removes it and
  // returns the source to the main display.
  extend.mode = protocol::SelectDisplayMessage::Mode::virtualExtend;
  tablet->selectDisplay(extend);
  roundTrip();
  advance(600ms);
  ASSERT_EQ(made().size(), 1u);
  ASSERT_EQ(streamedDisplay(), made()[0].id);
  disconnect();
  EXPECT_TRUE(made().empty());
  EXPECT_EQ(published().activeSource, CaptureSource::display(kMain));

  forceHeadless(true);
  connectWithScreen(std::nullopt);
  advance(600ms);
  ASSERT_EQ(made().size(), 1u);
  disconnect();
  // The headless display, unlike the extended one, outlives the session.
  EXPECT_EQ(made().size(), 1u);
}

}  // namespace
}  // namespace qel::host::server
