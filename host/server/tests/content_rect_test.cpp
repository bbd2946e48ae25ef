// The content rectangle and pan scale, the watch over a streamed window (the 8-point rule, the
// workspace flag) and auto-fit with its suppression windows, on the fake clock over a scripted
// desktop.
#include <gtest/gtest.h>

#include <vector>

#include "doubles/platform/RecordingEventSink.hpp"
#include "doubles/platform/RectPrinting.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/SimWindowControl.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/InputInjector.hpp"
#include "input/LayoutService.hpp"
#include "server/AutoFit.hpp"
#include "server/ContentRect.hpp"
#include "server/ContentRectKeeper.hpp"
#include "server/ContentRectShare.hpp"
#include "server/SourceTracker.hpp"

namespace qel::host::server {
namespace {

using namespace std::chrono_literals;
using base::RectD;
using video::CaptureSource;

constexpr std::int32_t kPid = 77;
constexpr std::uint32_t kWindow = 42;

// Builds the source for the single scripted window; it shares kWindow and kPid with the desktop
// window, so a source with any other id (the 999 case below) finds nothing.
CaptureSource windowSource() {
  return CaptureSource::window({kWindow, kPid, "Canvas", "Sketch"});
}

// A server as far as these parts see it: one 1440 x 900 display beside a 1920 x 1080 one, one
// window of an application, and a stream whose every (re)start succeeds at once.
struct World {
  doubles::TestLoop loop;
  // Members start in declaration order, so the loop exists before its queue and the desktop before
  // the catalogs and control built on it; AutoFit and SourceTracker run on this queue, so their
  // timers move only when the test advances the loop.
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  doubles::SimWindowCatalog windows{desktop};
  doubles::SimWindowControl control{desktop};
  ContentRectShare share;
  // Each value AutoFit hands its callback, in order, so tests can check both the sequence and that
  // a repeated off is sent only once.
  std::vector<bool> sentFitToScreen;
  AutoFit autoFit{main, control, displays, windows,
                  [this](bool on) { sentFitToScreen.push_back(on); }};

  // The hooks below read these fields through this at each call, so a test that changes
  // activeSource or streaming changes what the tracker sees at its next tick.
  CaptureSource activeSource = windowSource();
  bool streaming = true;
  RectD contentRect;
  // Counts restartStream calls; the first startStream of each test is not counted.
  int restarts = 0;
  // Declared after share and autoFit because it is constructed with references to them.
  SourceTracker tracker{main, windows, share, autoFit,
                        SourceTracker::Hooks{
                            .isStreaming = [this] { return streaming; },
                            .activeSource = [this] { return activeSource; },
                            .updateContentRect = [this] { updateContentRect(); },
                            .contentRect = [this] { return contentRect; },
                            .restartStream =
                                [this] {
                                  ++restarts;
                                  startStream();
                                },
                        }};

  // Display 1 spans x 0 to 1440 and display 2 starts at x 1440; the window sits at 100,100, 800 x
  // 600 and is on screen.
  World() {
    desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 1440, 900}));
    desktop.addDisplay(doubles::SimDisplay::make(2, {1440, 0, 1920, 1080}));
    desktop.addWindow({kWindow, kPid, "Sketch", 0, RectD{100, 100, 800, 600}, true, "Canvas"});
  }
  void updateContentRect() {
    // A source that can no longer be read leaves contentRect and the share as they were, which the
    // workspace test checks after closing the window.
    if (auto r = contentRectFor(activeSource, displays, windows)) {
      contentRect = *r;
      share.setContentRect(*r);
    }
  }
  // What a successful start does here: the content is read and the watch begins again.
  void startStream() {
    // The rectangle is read before the tracker starts so its measure is the size at this start.
    updateContentRect();
    tracker.start(activeSource, contentRect);
  }
  // Keeps the origin and reads the current bounds, so successive calls add up: two steps of 5 make
  // 10.
  void resizeBy(double dw, double dh) {
    const RectD b = *desktop.window(kWindow)->bounds;
    desktop.moveWindow(kWindow, {b.x, b.y, b.width + dw, b.height + dh});
  }
};

// The area case adds the area's offset to its display's origin: 1440 + 100 and 0 + 50 give
// 1540,50.
TEST(ContentRect, FollowsTheSource) {
  World world;
  struct Case {
    const char* what;
    CaptureSource source;
    std::optional<RectD> want;
  } cases[] = {
      {"a window: its bounds", windowSource(), RectD{100, 100, 800, 600}},
      {"a window that has gone", CaptureSource::window({999, kPid, "", ""}), std::nullopt},
      {"an application: its display", CaptureSource::app({kPid, "org.example.sketch", "Sketch", 2}),
       RectD{1440, 0, 1920, 1080}},
      {"an area, placed on its display", CaptureSource::region(2, {100, 50, 800, 600}),
       RectD{1540, 50, 800, 600}},
      {"a display", CaptureSource::display(2), RectD{1440, 0, 1920, 1080}},
      {"a display that has gone", CaptureSource::display(9), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(contentRectFor(c.source, world.displays, world.windows), c.want) << c.what;
}

// Content size over tablet size per side: 2388/1194 and 1668/834 are both 2; 2000/1000 against
// 1000/1000 gives ratios 2 and 1 and the result is 2; a missing or zero tablet size or empty
// content gives 1.
TEST(ContentRect, PanScale) {
  EXPECT_EQ(panScale(base::SizeD{1194, 834}, {0, 0, 2388, 1668}), 2);
  EXPECT_EQ(panScale(base::SizeD{1000, 1000}, {0, 0, 2000, 1000}), 2) << "the tighter side";
  EXPECT_EQ(panScale(base::SizeD{2000, 1000}, {0, 0, 1000, 1000}), 1);
  EXPECT_EQ(panScale(std::nullopt, {0, 0, 2388, 1668}), 1) << "no tablet size";
  EXPECT_EQ(panScale(base::SizeD{0, 834}, {0, 0, 2388, 1668}), 1);
  EXPECT_EQ(panScale(base::SizeD{1194, 834}, {}), 1) << "no content yet";
}

TEST(ContentRect, TheKeeperHandsTheRectangleAndPanScaleOn) {
  World world;
  doubles::SimKeyboardLayouts layouts;
  doubles::RecordingLogSink logs;
  input::LayoutService layout(layouts, logs);
  runtime::SerialQueue& inject = world.loop.makeQueue("inject");
  doubles::RecordingEventSink sink(world.loop.clock());
  input::InputInjector injector(layout, inject, sink);
  std::optional<base::SizeD> tablet;
  ContentRectKeeper keeper(world.displays, world.windows, world.share, injector,
                           [&] { return tablet; });

  // Input already queued runs under the old scale; the new one applies after it.
  std::vector<double> seen;
  // Queues a reader of the pan scale on the injector's ordered queue, behind any input already
  // there.
  auto note = [&] { injector.ordered().enqueue(0, [&] { seen.push_back(injector.panScale()); }); };
  note();
  tablet = base::SizeD{1194, 834};
  world.desktop.moveWindow(kWindow, {10, 20, 2388, 1668});
  // With the window at 2388 x 1668 and the tablet at 1194 x 834 the scale becomes 2, but it
  // reaches the injector only after the note queued before this call, hence 1 then 2.
  keeper.update(windowSource());
  note();
  world.loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<double>{1, 2}));
  EXPECT_EQ(keeper.contentRect(), (RectD{10, 20, 2388, 1668}));
  EXPECT_EQ(world.share.contentRect(), (RectD{10, 20, 2388, 1668}));

  // A window gone leaves everything as it was.
  world.desktop.closeWindow(kWindow);
  keeper.update(windowSource());
  EXPECT_EQ(keeper.contentRect(), (RectD{10, 20, 2388, 1668}));
  // The tablet leaves: scale 1 again.
  tablet.reset();
  // Recomputes only the scale from the tablet size; it takes effect once the loop runs.
  keeper.updatePanScale();
  world.loop.runUntilIdle();
  EXPECT_EQ(injector.panScale(), 1);
}

TEST(ContentRect, ShareCopiesAndAssignsTogether) {
  ContentRectShare share;
  EXPECT_EQ(share.snapshot(), ContentRectShare::Values{}) << "starts empty, window in sight";
  // Set to false first to show that setSourceWindow sets the flag back to true.
  share.setSourceWindowOnActiveSpace(false);
  share.setSourceWindow(kPid, {kWindow, "Canvas"});
  share.setFrontmostPID(9);
  share.setContentRect({1, 2, 3, 4});
  // Values hold the rectangle, owner pid, window, frontmost pid and the on-active-space flag, read
  // together in one snapshot.
  EXPECT_EQ(share.snapshot(),
            (ContentRectShare::Values{{1, 2, 3, 4}, kPid, {{kWindow, "Canvas"}}, 9, true}))
      << "a new window source is taken to be in sight";
  // clearSource hands back the pid it held and drops the window.
  EXPECT_EQ(share.clearSource(), kPid);
  EXPECT_EQ(share.snapshot().sourceWindow, std::nullopt);
  share.setSourceApp(5);
  EXPECT_EQ(share.snapshot().sourceOwnerPID, 5);
}

TEST(SourceTracker, ASizeChangeOfMoreThanEightPointsRestartsAndEndsAutoFit) {
  struct Case {
    double dw, dh;
    bool restarts;
  } cases[] = {{8, 0, false}, {0, 8, false}, {-8, 8, false},
               {9, 0, true},  {0, -9, true}, {8.5, 0, true}};
  for (const auto& c : cases) {
    World world;
    world.startStream();
    world.resizeBy(c.dw, c.dh);
    // The check runs only on the 500 ms tick, so nothing happens at 499 ms.
    world.loop.advanceBy(499ms);
    EXPECT_EQ(world.restarts, 0) << c.dw << "," << c.dh << ": not before the tick";
    world.loop.advanceBy(1ms);
    EXPECT_EQ(world.restarts, c.restarts ? 1 : 0) << c.dw << "," << c.dh;
    EXPECT_EQ(world.autoFit.enabled(), !c.restarts) << c.dw << "," << c.dh;
    EXPECT_EQ(world.sentFitToScreen, c.restarts ? std::vector<bool>{false} : std::vector<bool>{});
    // The new size is the measure from now on: the same size again restarts nothing.
    world.loop.advanceBy(2s);
    EXPECT_EQ(world.restarts, c.restarts ? 1 : 0) << c.dw << "," << c.dh;
  }
}

TEST(SourceTracker, SmallStepsAddUpAgainstTheSizeAtTheLastStart) {
  World world;
  world.startStream();
  // Neither step is over 8 alone, but each tick compares with the size at the last start, so the
  // second tick sees 10.
  world.resizeBy(5, 0);
  world.loop.advanceBy(500ms);
  world.resizeBy(5, 0);
  world.loop.advanceBy(500ms);
  EXPECT_EQ(world.restarts, 1);
}

TEST(SourceTracker, OurOwnFitsAndWindowChoicesDoNotEndAutoFit) {
  struct Case {
    const char* what;
    bool fit;                  // else a window choice
    base::Duration seenAfter;  // when the tick sees the user's resize
    bool endsAutoFit;
  } cases[] = {
      {"seen 1 s after a fit", true, 1s, false},
      {"seen 1.5 s after a fit", true, 1500ms, false},
      {"seen 2 s after a fit", true, 2s, true},
      {"seen 2.5 s after a window choice", false, 2500ms, false},
      {"seen 3 s after a window choice", false, 3s, true},
  };
  for (const auto& c : cases) {
    World world;
    world.startStream();
    // The fit resizes the window at time 0; the first tick sees it and restarts without ending
    // auto-fit, so fit cases count two restarts.
    if (c.fit)
      world.autoFit.fitNow(world.activeSource, 16.0 / 10);  // itself a resize, seen at 0.5 s
    else
      world.autoFit.suppressOffFor(AutoFit::kAfterWindowChoice);
    // Places the user's resize just before the tick that falls at seenAfter: for 1 s, 0.5 s pass,
    // the resize happens, then the 1 s tick sees it.
    world.loop.advanceBy(c.seenAfter - SourceTracker::kPeriod);
    world.resizeBy(0, 100);
    world.loop.advanceBy(SourceTracker::kPeriod);
    EXPECT_EQ(world.restarts, c.fit ? 2 : 1) << c.what;
    EXPECT_EQ(world.autoFit.enabled(), !c.endsAutoFit) << c.what;
  }
}

TEST(SourceTracker, AWindowOnAnotherWorkspaceIsMarkedAtTheNextTick) {
  World world;
  world.startStream();
  // Leaving the screen is seen only at the 500 ms tick.
  world.desktop.setWindowOnScreen(kWindow, false);
  world.loop.advanceBy(499ms);
  EXPECT_TRUE(world.share.snapshot().sourceWindowOnActiveSpace);
  world.loop.advanceBy(1ms);
  EXPECT_FALSE(world.share.snapshot().sourceWindowOnActiveSpace);
  world.desktop.setWindowOnScreen(kWindow, true);
  world.loop.advanceBy(500ms);
  EXPECT_TRUE(world.share.snapshot().sourceWindowOnActiveSpace);
  // A closed window reads as off the active space, while its unreadable bounds restart nothing.
  world.desktop.closeWindow(kWindow);
  world.loop.advanceBy(500ms);
  EXPECT_FALSE(world.share.snapshot().sourceWindowOnActiveSpace) << "a window gone is not in sight";
  EXPECT_EQ(world.contentRect, (RectD{100, 100, 800, 600})) << "unreadable bounds change nothing";
  EXPECT_EQ(world.restarts, 0);
}

TEST(SourceTracker, WatchesOnlyAStreamingWindow) {
  World world;
  // Display and area sources start no watch; only a window source does.
  world.activeSource = CaptureSource::display(1);
  world.startStream();
  EXPECT_FALSE(world.tracker.tracking()) << "a display has no watch";
  world.activeSource = CaptureSource::region(1, {0, 0, 300, 300});
  world.startStream();
  EXPECT_FALSE(world.tracker.tracking()) << "nor has an area";

  world.activeSource = windowSource();
  world.startStream();
  EXPECT_TRUE(world.tracker.tracking());
  // While not streaming the ticks do nothing but keep running, so the 50 x 50 resize is caught at
  // the next tick once streaming resumes.
  world.streaming = false;
  world.resizeBy(50, 50);
  world.loop.advanceBy(2s);
  EXPECT_EQ(world.restarts, 0) << "ticks do nothing while nothing streams";
  world.streaming = true;
  world.loop.advanceBy(500ms);
  EXPECT_EQ(world.restarts, 1) << "the timer kept running";
  // After stop no tick restarts anything.
  world.tracker.stop();
  world.resizeBy(50, 50);
  world.loop.advanceBy(2s);
  EXPECT_EQ(world.restarts, 1);
}

TEST(AutoFit, ToggleOnFitsAtOnceAndTellsTheTablet) {
  World world;
  // Auto-fit starts on, so the first toggle turns it off and only sends false.
  world.autoFit.toggle(world.activeSource, 16.0 / 10);
  EXPECT_FALSE(world.autoFit.enabled());
  EXPECT_TRUE(world.control.requests().empty()) << "switching off fits nothing";
  world.autoFit.toggle(world.activeSource, 16.0 / 10);
  EXPECT_TRUE(world.autoFit.enabled());
  EXPECT_EQ(world.sentFitToScreen, (std::vector<bool>{false, true}));
  // Fitting to 16:10 keeps the origin and width: 800 / 1.6 gives height 500.
  EXPECT_EQ(world.desktop.window(kWindow)->bounds, (RectD{100, 100, 800, 500}));

  world.autoFit.autoFitOff();
  // The second call finds auto-fit already off and sends nothing.
  world.autoFit.autoFitOff();
  EXPECT_EQ(world.sentFitToScreen, (std::vector<bool>{false, true, false})) << "sent once";
}

TEST(AutoFit, FitsOnlyAWindowToAKnownShape) {
  World world;
  // A display source, an unknown ratio and a 0.1 ratio each make no window request.
  world.autoFit.fitNow(CaptureSource::display(1), 2);
  world.autoFit.fitNow(world.activeSource, std::nullopt);
  world.autoFit.fitNow(world.activeSource, 0.1);
  EXPECT_TRUE(world.control.requests().empty());
  // The 0.1 fit makes no request yet still opens the window in which auto-fit may not turn off.
  EXPECT_FALSE(world.autoFit.mayTurnOff()) << "a fit too flat to make still counts as ours";
  world.autoFit.fitNow(CaptureSource::window({kWindow, kPid, "Not its title", ""}), 2);
  // With no title match the application's one window is fitted: 800 / 2 gives height 400.
  EXPECT_EQ(world.desktop.window(kWindow)->bounds, (RectD{100, 100, 800, 400}))
      << "no title match: the application's only window";
  world.desktop.closeWindow(kWindow);
  world.control.clearRequests();
  world.autoFit.fitNow(world.activeSource, 2);
  EXPECT_TRUE(world.control.requests().empty()) << "a window gone is not fitted";
}

}  // namespace
}  // namespace qel::host::server
