// The source picker's answers as the server streams them, and the Fit button's hooks into a
// session: what it is told is streamed, the tablet's shape, auto-fit and its toggle, the setting
// that shows it, and when it starts and stops.
#include <gtest/gtest.h>

#include "TabletWorld.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using base::RectD;
using video::CaptureSource;
using Result = ports::SourcePickerPort::Result;
using PickRegion = ports::SourcePickerPort::PickRegion;
using Target = ports::FitButtonPort::Target;

// IDs the world is seeded with: kMain for the display, kCanvas for the one window, and kSketch and
// kEmpty for two applications, of which only kSketch owns a window.
constexpr std::uint32_t kMain = 7, kCanvas = 41, kLonely = 42;
constexpr std::int32_t kSketch = 501, kEmpty = 502;

class PickerChoiceTest : public ::testing::Test, public server::TabletWorld {
 protected:
  // Seeds the Canvas window, owned by Sketch and titled "Canvas", and launches both applications
  // as regular ones; Empty is left without a window, which is what sends its pick to the whole
  // application.
  PickerChoiceTest() : TabletWorld(smallMainDisplay) {
    sim.desktop->addWindow(
        {kCanvas, kSketch, "Sketch", 0, RectD{20, 30, 200, 100}, true, "Canvas"});
    sim.workspace->launch({kSketch, "app.sketch", "Sketch", platform::ActivationPolicy::Regular});
    sim.workspace->launch({kEmpty, "app.empty", "Empty", platform::ActivationPolicy::Regular});
  }
  // What the server publishes as streamed, not what was picked: a picked window appears here only
  // after a delay.
  const CaptureSource& active() { return server->published().state().activeSource; }
  // The hot key must present the picker and leave a completion; answering with nullopt stands for
  // closing it without a choice, and running until idle lets the server act on the answer before
  // the test looks.
  void pick(std::optional<Result> result) {
    ASSERT_TRUE(hotKeys.press("picker"));
    ASSERT_TRUE(sourcePicker.completion);
    sourcePicker.completion(std::move(result));
    loop.runUntilIdle();
  }
  // A tablet whose screen is 1200 x 600 points: an aspect of 2.
  void connectWideTablet() {
    // connectOnly, then hello, so this tablet replaces the fixture's one; its 1200 x 600 screen is
    // where the aspect of 2.0 comes from.
    tablet::TabletSim::Options options;
    options.deviceID = "TAB-W";
    options.screenPoints = base::SizeD{1200, 600};
    tablet = connectOnly(std::move(options));
    ASSERT_TRUE(tablet);
    hello();
  }
  // Counts only the size requests sent to window control, one per fit; clearRequests in a test
  // starts the count again from zero.
  std::size_t fits() {
    std::size_t sized = 0;
    for (const auto& request : sim.windowControl->requests())
      sized += request.kind == doubles::SimWindowControl::Request::Kind::Size;
    return sized;
  }
  // Matches the window added in the constructor field for field, so a picked window compares equal
  // to the published source.
  const CaptureSource::WindowTarget canvas{
      .windowID = kCanvas, .ownerPID = kSketch, .title = "Canvas", .appName = "Sketch"};
};

TEST_F(PickerChoiceTest, TheShortcutOpensThePickerAndItsAnswerIsStreamed) {
  start();
  const auto before = active();
  pick(std::nullopt);
  EXPECT_EQ(sourcePicker.presented, 1);
  EXPECT_EQ(active(), before) << "closed without a choice";
  EXPECT_TRUE(regionSelector.shownWith.empty());

  pick(Result(PickRegion{}));
  EXPECT_EQ(regionSelector.shownWith.size(), 1u) << "the area selector opens";

  pick(Result(CaptureSource::region(kMain, {0, 0, 64, 48})));
  EXPECT_EQ(active(), CaptureSource::region(kMain, {0, 0, 64, 48}));
  pick(Result(CaptureSource::display(kMain)));
  EXPECT_EQ(active(), CaptureSource::display(kMain));

  // A window streams a moment later, after its fit has had time to take.
  pick(Result(CaptureSource::window(canvas)));
  // Right after the window pick the display is still streamed; 350 ms later the window is.
  EXPECT_EQ(active(), CaptureSource::display(kMain));
  loop.advanceBy(350ms);
  EXPECT_EQ(active(), CaptureSource::window(canvas));
}

TEST_F(PickerChoiceTest, AGlobalShortcutThatIsThePickersOwnGoesToTheOpenPicker) {
  // The picker takes Ctrl+Alt+Super+R, the area selector's default shortcut, while it is open.
  sourcePicker.ownShortcuts = {{15, 0x1900}};
  start();
  ASSERT_TRUE(hotKeys.press("region"));
  loop.runUntilIdle();
  // With no picker open the global region action runs and the area selector opens once.
  EXPECT_EQ(regionSelector.shownWith.size(), 1u) << "no picker open: the global action runs";

  ASSERT_TRUE(hotKeys.press("picker"));
  ASSERT_TRUE(sourcePicker.completion);
  ASSERT_TRUE(hotKeys.press("region"));
  loop.runUntilIdle();
  // The count stays at 1: while the picker is open, a press of one of its own shortcuts goes to it
  // and the global action does not run.
  EXPECT_EQ(regionSelector.shownWith.size(), 1u) << "the picker took the press";
  EXPECT_EQ(sourcePicker.offered.back(), (settings::RecordedShortcut{15, 0x1900}));
  // The picker's shortcut, not one of its own: the picker is offered it and opens again.
  ASSERT_TRUE(hotKeys.press("picker"));
  loop.runUntilIdle();
  EXPECT_EQ(sourcePicker.presented, 2);
}

TEST_F(PickerChoiceTest, AnApplicationStreamsThroughItsMainWindowWhenItHasOne) {
  start();
  pick(Result(CaptureSource::app(
      {.pid = kSketch, .bundleID = "app.sketch", .name = "Sketch", .displayID = 99})));
  // The application is activated at once, before its window is streamed.
  EXPECT_EQ(sim.workspace->activations().back(), kSketch);
  loop.advanceBy(350ms);
  EXPECT_EQ(active(), CaptureSource::window(canvas));

  pick(Result(CaptureSource::app(
      {.pid = kEmpty, .bundleID = "app.empty", .name = "Empty", .displayID = 99})));
  EXPECT_EQ(active(),
            CaptureSource::app(
                {.pid = kEmpty, .bundleID = "app.empty", .name = "Empty", .displayID = kMain}))
      << "without a window, the whole application on the main display";
}

TEST_F(PickerChoiceTest, APickedWindowIsFittedBeforeAndAfterItStreamsWhileAutoFitIsOn) {
  start();
  connectWideTablet();
  pick(Result(CaptureSource::window(canvas)));
  // One fit at the pick, none more by 350 ms when the window streams, and at least one more by 800
  // ms.
  const auto first = fits();
  EXPECT_GT(first, 0u) << "fitted at once";
  loop.advanceBy(350ms);
  EXPECT_EQ(active(), CaptureSource::window(canvas));
  EXPECT_EQ(fits(), first);
  loop.advanceBy(450ms);
  EXPECT_GT(fits(), first) << "and once more after it streams";

  // With auto-fit off, the same pick and the same 800 ms bring no size request at all.
  fitButton.onToggle();  // auto-fit off
  sim.windowControl->clearRequests();
  pick(Result(CaptureSource::window(canvas)));
  loop.advanceBy(800ms);
  EXPECT_EQ(fits(), 0u);
}

TEST_F(PickerChoiceTest, TheFitButtonHearsTheSessionAndItsSourceAndTurnsAutoFitOver) {
  start();
  // The button starts only when a tablet's session begins, and its providers answer nothing before
  // then.
  EXPECT_EQ(fitButton.starts, 0) << "no session, no button";
  EXPECT_FALSE(fitButton.targetProvider());
  connectWideTablet();
  EXPECT_EQ(fitButton.starts, 1);
  EXPECT_EQ(fitButton.enabledChanges, std::vector<bool>{true});
  EXPECT_EQ(fitButton.aspectProvider(), 2.0);
  EXPECT_FALSE(fitButton.targetProvider()) << "a display has no button";

  server->stream().setActiveSource(CaptureSource::window(canvas));
  loop.runUntilIdle();
  EXPECT_EQ(fitButton.targetProvider(), (Target{kSketch, kCanvas, "Canvas"}));
  server->stream().setActiveSource(CaptureSource::app(
      {.pid = kSketch, .bundleID = "app.sketch", .name = "Sketch", .displayID = kMain}));
  loop.runUntilIdle();
  // For an application there is no window ID and an empty title; only the pid is known.
  EXPECT_EQ(fitButton.targetProvider(), (Target{kSketch, std::nullopt, ""}));

  EXPECT_TRUE(fitButton.stateProvider());
  // The toggle's fitToScreen message is counted once settle has let it reach the tablet.
  const auto told = countOf(protocol::MessageType::fitToScreen);
  fitButton.onToggle();
  EXPECT_FALSE(fitButton.stateProvider());
  settle();
  EXPECT_EQ(countOf(protocol::MessageType::fitToScreen), told + 1) << "the tablet hears of it";

  server->setShowFitButton(false);
  // The setting reaches the button without a loop run.
  EXPECT_EQ(fitButton.enabledChanges.back(), false) << "the setting hides it at once";

  const auto stops = fitButton.stops;
  server->stream().stopStreaming();
  loop.runUntilIdle();
  EXPECT_EQ(fitButton.stops, stops + 1);

  // With the tablet and server gone, the providers answer empty, the state reads as on, and a
  // toggle must still go through.
  tablet.reset();
  server.reset();
  loop.runUntilIdle();
  EXPECT_FALSE(fitButton.targetProvider()) << "the server gone, nothing is streamed";
  EXPECT_FALSE(fitButton.aspectProvider());
  EXPECT_TRUE(fitButton.stateProvider());
  fitButton.onToggle();
}

}  // namespace
}  // namespace qel::host::server
