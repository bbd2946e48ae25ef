// The engine over the simulated desktop and capture: sizes, failures, frames, stops.
#include "video/CaptureEngine.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimScreenCapture.hpp"
#include "doubles/platform/TestLoop.hpp"

namespace qel::host::video {
namespace {

using namespace std::chrono_literals;
using base::PlatformError;
using base::RectD;
using doubles::SimCaptureScript;
using doubles::SimDisplay;
using platform::FilterKind;

// One sixtieth of a second; at 60 fps the simulated capture delivers one frame per tick, as the
// frame tests count.
constexpr base::Duration kTick = std::chrono::duration_cast<base::Duration>(1s) / 60;

// One TestLoop drives the main and capture queues over a simulated desktop whose display 1 is
// 1920x1080 at the origin; every frame and every stop report is recorded.
class CaptureEngineTest : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& captureQueue = loop.makeQueue("capture");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  doubles::SimScreenCapture capture{desktop};
  CaptureEngine engine{capture, displays, captureQueue};
  // The first luma byte carries the simulated frame's number, which the tests compare as the frame
  // count.
  std::vector<std::pair<int, base::MonoTime>> frames;  // frame number, pts
  std::vector<std::optional<PlatformError>> stops;

  CaptureEngineTest() {
    desktop.addDisplay(SimDisplay::make(1, {0, 0, 1920, 1080}));
    engine.onFrame = [this](platform::FrameRef frame, base::MonoTime pts) {
      frames.emplace_back(frame->y()[0], pts);
    };
    engine.onStopped = [this](std::optional<PlatformError> error) {
      stops.push_back(std::move(error));
    };
  }

  // Starts and answers the failure, or none once the stream runs.
  std::optional<PlatformError> start(const CaptureSource& source, int longestSide = 0,
                                     int fps = 60) {
    // The completion must have run once the loop is idle; nullopt means the stream started.
    bool done = false;
    std::optional<PlatformError> result;
    engine.start(source, longestSide, fps, main, [&](std::optional<PlatformError> error) {
      done = true;
      result = std::move(error);
    });
    loop.runUntilIdle();
    EXPECT_TRUE(done);
    return result;
  }

  // The stop completion must also have run by idle, even with no stream running.
  void stop() {
    bool done = false;
    engine.stop(main, [&] { done = true; });
    loop.runUntilIdle();
    EXPECT_TRUE(done);
  }

  // Windows default to pid 42 and owner "Krita", which the app cases rely on.
  void addWindow(std::uint32_t id, RectD bounds, std::int32_t pid = 42) {
    platform::WindowInfo w;
    w.windowId = id;
    w.ownerPid = pid;
    w.ownerName = "Krita";
    w.bounds = bounds;
    w.onScreen = true;
    desktop.addWindow(w);
  }
};

// Display 2 is 1512x982 points at scale 2, so 3024x1964 pixels. A longest-side limit of 2560
// shrinks that proportionally, 1964*2560/3024 = 1662.65 giving 1662, and 1920 gives 1246. A limit
// of 0 or -1 leaves the size as it is, and odd pixel sides come out even, 641x481 becoming
// 640x480.
TEST_F(CaptureEngineTest, PixelSizes) {
  SimDisplay retina = SimDisplay::make(2, {1920, 0, 1512, 982}, 2.0);
  desktop.addDisplay(retina);
  desktop.addDisplay(SimDisplay::make(3, {0, 1080, 2560, 1440}));
  // With no mode, the point size is used as the pixel size, 1000x800, ignoring the scale of 2.
  SimDisplay noMode = SimDisplay::make(4, {4000, 0, 1000, 800}, 2.0);
  noMode.mode.reset();
  desktop.addDisplay(noMode);
  // A zero point width in the mode falls back the same way to 1000x800.
  SimDisplay zeroMode = SimDisplay::make(5, {6000, 0, 1000, 800}, 2.0);
  zeroMode.mode->pointWidth = 0;
  desktop.addDisplay(zeroMode);
  addWindow(70, {-5000, -5000, 400, 300});  // centre on no display
  addWindow(71, {1920 + 100, 100, 400, 301});

  struct Case {
    CaptureSource source;
    int longest;
    PixelSize size;
  } cases[] = {
      {CaptureSource::display(2), 0, {3024, 1964}},
      {CaptureSource::display(2), 2560, {2560, 1662}},
      {CaptureSource::display(2), 1920, {1920, 1246}},
      {CaptureSource::display(3), 1920, {1920, 1080}},
      {CaptureSource::display(3), 2560, {2560, 1440}},
      {CaptureSource::display(3), -1, {2560, 1440}},
      {CaptureSource::region(2, {0, 0, 16, 100}), 0, {32, 200}},
      {CaptureSource::region(1, {10, 10, 641, 481}), 0, {640, 480}},
      {CaptureSource::region(1, {1800, 1000, 400, 300}),
       0,
       {400, 300}},  // partly off: clipped later
      {CaptureSource::window({70, 42, "", "Krita"}), 0, {800, 600}},
      {CaptureSource::window({71, 42, "", "Krita"}), 0, {800, 602}},
      {CaptureSource::display(4), 0, {1000, 800}},
      {CaptureSource::display(5), 0, {1000, 800}},
      {CaptureSource::app({42, std::nullopt, "Krita", 2}), 0, {3024, 1964}},
  };
  // Each case starts over the running stream, and the size the engine reports must match the width
  // and height the capture was started with.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.description() + " limit " + std::to_string(c.longest));
    EXPECT_EQ(start(c.source, c.longest), std::nullopt);
    EXPECT_EQ(engine.captureSize(), c.size);
    auto config = capture.started().back();
    EXPECT_EQ(config.width, c.size.width);
    EXPECT_EQ(config.height, c.size.height);
  }
}

// A region streams as a display filter with a source rectangle and no scale-to-fit. The asked fps,
// a queue depth of 5 and a shown cursor go into it, and streamConfig() returns exactly what was
// started. A window uses the window filter with scale-to-fit and no rectangle, and an app filters
// its display by the owner's pid.
TEST_F(CaptureEngineTest, ConfigurationByCase) {
  addWindow(70, {100, 100, 400, 300});
  ASSERT_EQ(start(CaptureSource::region(1, {10, 20, 300, 200}), 0, 30), std::nullopt);
  auto region = capture.started().back();
  EXPECT_EQ(region.kind, FilterKind::Display);
  EXPECT_EQ(region.displayId, 1u);
  EXPECT_EQ(region.sourceRect, (RectD{10, 20, 300, 200}));
  EXPECT_FALSE(region.scaleToFit);
  EXPECT_EQ(region.fps, 30);
  EXPECT_EQ(region.queueDepth, 5);
  EXPECT_TRUE(region.showCursor);
  EXPECT_EQ(engine.streamConfig(), region);

  ASSERT_EQ(start(CaptureSource::window({70, 42, "t", "Krita"})), std::nullopt);
  auto window = capture.started().back();
  EXPECT_EQ(window.kind, FilterKind::Window);
  EXPECT_EQ(window.windowId, 70u);
  EXPECT_TRUE(window.scaleToFit);
  EXPECT_EQ(window.sourceRect, std::nullopt);

  ASSERT_EQ(start(CaptureSource::app({42, std::nullopt, "Krita", 1})), std::nullopt);
  auto app = capture.started().back();
  EXPECT_EQ(app.kind, FilterKind::DisplayWithApps);
  EXPECT_EQ(app.pids, std::vector<std::int32_t>{42});
}

TEST_F(CaptureEngineTest, FailuresAndTheirTexts) {
  desktop.addDisplay(SimDisplay::make(2, {1920, 0, 1512, 982}, 2.0));
  // Display 3 is scripted to refuse its start with this platform error.
  const PlatformError refused{"com.apple.ScreenCaptureKit.SCStreamErrorDomain", -3801, "refused"};
  capture.setScript(3, {SimCaptureScript::Kind::FailStart, refused, 0});
  desktop.addDisplay(SimDisplay::make(3, {0, 1080, 800, 600}));
  struct Case {
    CaptureSource source;
    const char* text;
    int code;
  } cases[] = {
      {CaptureSource::display(7), "Display 7 not found", 4},
      {CaptureSource::region(4000000000u, {0, 0, 100, 100}), "Display 4000000000 not found", 4},
      {CaptureSource::app({42, std::nullopt, "Krita", 7}), "Display 7 not found", 4},
      {CaptureSource::window({99, 1, "", "Gone"}), "That window is gone", 4},
      {CaptureSource::app({4242, std::nullopt, "Krita", 1}), "Krita is not capturable", 4},
      {CaptureSource::region(2, {0, 0, 15.9, 100}), "Capture area is too small", 3328},
      {CaptureSource::region(2, {0, 0, 100, 15.9}), "Capture area is too small", 3328},
      {CaptureSource::region(1, {0, 0, -800, 600}), "Capture area is too small", 3328},
      {CaptureSource::region(1, {1920, 0, 400, 300}), "Capture area is too small", 3328},
      {CaptureSource::region(1, {-400, -300, 400, 300}), "Capture area is too small", 3328},
      {CaptureSource::display(3), "refused", -3801},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.description());
    // A running stream before each case shows that a failing start still stops it.
    ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
    auto error = start(c.source);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, c.text);
    EXPECT_EQ(error->code, c.code);
    // The stream that ran before was stopped first, and none runs after a failure.
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(capture.running(), 0);
  }
  // A failing content lookup makes even a known display fail, with that error returned unchanged.
  capture.failContent(PlatformError{"x", 9, "no content"});
  EXPECT_EQ(start(CaptureSource::display(1)), (PlatformError{"x", 9, "no content"}));
}

// The size is worked out before the start step, so it stays after that step fails; no stream
// config is kept.
TEST_F(CaptureEngineTest, SizeKeptWhenALaterStepFails) {
  capture.setScript(1, {SimCaptureScript::Kind::FailStart, {"x", 1, "busy"}, 0});
  EXPECT_TRUE(start(CaptureSource::display(1)));
  EXPECT_EQ(engine.captureSize(), (PixelSize{1920, 1080}));
  EXPECT_EQ(engine.streamConfig(), std::nullopt);
}

// Frames come once per tick, with the pts equal to the loop time at delivery, and the first
// arrives only after a tick. repeatLastFrame() delivers frame 3 again stamped with the current
// time. After a stop the last frame is forgotten, repeats do nothing, and a stop asked for by the
// owner does not call onStopped.
TEST_F(CaptureEngineTest, FramesAtTheRateAskedAndTheLastFrame) {
  const auto t0 = loop.clock().now();
  ASSERT_EQ(start(CaptureSource::display(1), 0, 60), std::nullopt);
  EXPECT_FALSE(engine.hasLastFrame());
  loop.advanceBy(3 * kTick);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].first, 3);
  EXPECT_EQ(frames[2].second, t0 + 3 * kTick);
  EXPECT_TRUE(engine.hasLastFrame());

  loop.advanceBy(1ms);
  engine.repeatLastFrame();
  loop.runUntilIdle();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[3], std::make_pair(3, t0 + 3 * kTick + 1ms));

  stop();
  EXPECT_FALSE(engine.hasLastFrame());
  engine.repeatLastFrame();
  loop.advanceBy(10 * kTick);
  EXPECT_EQ(frames.size(), 4u);
  EXPECT_EQ(capture.running(), 0);
  EXPECT_TRUE(stops.empty());
}

// A request made before any stream is ignored. The first frame comes unasked, and after that each
// request yields exactly one frame, delivered at the requested readyBy time and not at the next
// tick.
TEST_F(CaptureEngineTest, FramesOnRequestComeOneForEachRequestWhenWanted) {
  engine.framesOnRequest = true;
  const auto requestFrame = engine.frameRequests();
  requestFrame(loop.clock().now());  // no stream: nothing to ask
  ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
  EXPECT_TRUE(capture.started().back().framesOnRequest);
  loop.advanceBy(5 * kTick);
  ASSERT_EQ(frames.size(), 1u) << "the first one comes unasked";

  const auto readyBy = loop.clock().now() + 2 * kTick;
  requestFrame(readyBy);
  loop.advanceBy(kTick);
  EXPECT_EQ(frames.size(), 1u);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].second, readyBy);
  loop.advanceBy(5 * kTick);
  EXPECT_EQ(frames.size(), 2u);
}

// The encoder asks through a callback of its own, which may still run while the server ends and
// the engine has gone: it asks while the engine lives, and then does nothing.
TEST_F(CaptureEngineTest, TheEncodersFrameRequestsOutliveTheEngineHarmlessly) {
  // The request callback is taken before the engine is destroyed and is called after it is gone.
  auto shortLived = std::make_unique<CaptureEngine>(capture, displays, captureQueue);
  int frameCount = 0;
  shortLived->onFrame = [&](platform::FrameRef, base::MonoTime) { ++frameCount; };
  shortLived->framesOnRequest = true;
  const auto requests = shortLived->frameRequests();
  shortLived->start(CaptureSource::display(1), 0, 60, main, [](auto) {});
  loop.advanceBy(5 * kTick);
  ASSERT_EQ(frameCount, 1);
  requests(loop.clock().now());
  loop.advanceBy(kTick);
  EXPECT_EQ(frameCount, 2);

  shortLived.reset();
  loop.runUntilIdle();
  requests(loop.clock().now());
  // runUntilIdle() reports what it ran; zero shows the late request queued nothing.
  EXPECT_EQ(loop.runUntilIdle(), 0u) << "nothing is queued for an engine that has gone";
}

// Stopping with no stream still completes and leaves no stream and no last frame.
TEST_F(CaptureEngineTest, StopWithoutStreamStillForgetsNothingItHas) {
  stop();
  EXPECT_FALSE(engine.isRunning());
  EXPECT_FALSE(engine.hasLastFrame());
}

TEST_F(CaptureEngineTest, StillScreenDeliversOnlyItsFirstFrame) {
  // A still screen yields only its first frame in 30 ticks.
  capture.setScript(1, {SimCaptureScript::Kind::Still, {}, 0});
  ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
  loop.advanceBy(30 * kTick);
  EXPECT_EQ(frames.size(), 1u);
}

TEST_F(CaptureEngineTest, StopByItselfReportsAndKeepsTheLastFrame) {
  // The stream stops by itself after 2 frames: onStopped gets the error once, and the last frame
  // survives for a repeat.
  capture.setScript(1, {SimCaptureScript::Kind::StopAfter, {"x", 5, "display asleep"}, 2});
  ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
  loop.advanceBy(10 * kTick);
  EXPECT_EQ(frames.size(), 2u);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], (PlatformError{"x", 5, "display asleep"}));
  EXPECT_FALSE(engine.isRunning());
  engine.repeatLastFrame();
  loop.runUntilIdle();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].first, 2);
}

TEST_F(CaptureEngineTest, ClosedWindowStopsTheStreamWithAnError) {
  // Closing the captured window after two frames stops the stream with capturedWindowClosed and
  // leaves no capture running.
  addWindow(70, {100, 100, 400, 300});
  ASSERT_EQ(start(CaptureSource::window({70, 42, "", "Krita"})), std::nullopt);
  loop.advanceBy(2 * kTick);
  desktop.closeWindow(70);
  loop.advanceBy(5 * kTick);
  EXPECT_EQ(frames.size(), 2u);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], platform::capturedWindowClosed());
  EXPECT_FALSE(engine.isRunning());
  EXPECT_EQ(capture.running(), 0);
}

// A second start leaves exactly one running capture; the new stream's first frame is numbered 1.
TEST_F(CaptureEngineTest, StartWhileRunningStopsTheRunningStreamFirst) {
  ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
  loop.advanceBy(kTick);
  ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
  EXPECT_EQ(capture.started().size(), 2u);
  EXPECT_EQ(capture.running(), 1);
  // The new stream counts its frames from 1 again; the old one delivers nothing more.
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].first, 1);
}

// moveArea() is ignored with no stream and on a display stream. On a region it updates the capture
// rectangle and the config, and a same-size move keeps the capture size.
TEST_F(CaptureEngineTest, MovingAnAreaOnlyWhileAnAreaStreams) {
  engine.moveArea({1, 2, 3, 4});
  ASSERT_EQ(start(CaptureSource::display(1)), std::nullopt);
  engine.moveArea({1, 2, 3, 4});
  EXPECT_TRUE(capture.sourceRectUpdates().empty());

  ASSERT_EQ(start(CaptureSource::region(1, {0, 0, 400, 300})), std::nullopt);
  engine.moveArea({50, 60, 400, 300});
  EXPECT_EQ(capture.sourceRectUpdates(), std::vector<RectD>{(RectD{50, 60, 400, 300})});
  EXPECT_EQ(engine.streamConfig()->sourceRect, (RectD{50, 60, 400, 300}));
  EXPECT_EQ(engine.captureSize(), (PixelSize{400, 300}));
}

}  // namespace
}  // namespace qel::host::video
