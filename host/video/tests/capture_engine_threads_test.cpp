// The engine on real queues: its capture queue delivering frames while the owner's thread starts,
// moves, asks for and stops the stream. Run under ThreadSanitizer (label "threads"); no wait here
// is on time, each waits for the frames themselves.
#include "video/CaptureEngine.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimScreenCapture.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::video {
namespace {

using namespace std::chrono_literals;

// Real serial queues on the system clock, so frames arrive on the capture queue's thread while
// this thread calls into the engine at 240 fps.
TEST(CaptureEngineThreads, FramesFlowWhileTheOwnerStartsMovesAndStops) {
  linux_system::SystemClock clock;
  runtime::SerialQueue main("qelhost.main", clock);
  runtime::SerialQueue captureQueue("qelhost.capture", clock);
  doubles::SimDesktop desktop;
  desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 320, 240}));
  doubles::SimDisplayCatalog displays(desktop, main);
  doubles::SimScreenCapture capture(desktop);
  CaptureEngine engine(capture, displays, captureQueue);

  // onFrame runs on the capture thread, so the count is read and written only under the mutex and
  // each frame wakes the waiters.
  std::mutex mutex;
  std::condition_variable changed;
  int frames = 0;
  engine.onFrame = [&](platform::FrameRef, base::MonoTime) {
    std::lock_guard lock(mutex);
    ++frames;
    changed.notify_all();
  };
  auto waitForFrames = [&](int atLeast) {
    std::unique_lock lock(mutex);
    // Returns false after 30 seconds so a stalled stream fails the assert instead of hanging.
    return changed.wait_for(lock, 30s, [&] { return frames >= atLeast; });
  };
  auto started = [&](const CaptureSource& source) {
    // Blocks until the main queue runs the completion; the promise is captured by reference, which
    // holds because get() waits for it.
    std::promise<std::optional<base::PlatformError>> result;
    engine.start(source, 0, 240, main,
                 [&](std::optional<base::PlatformError> e) { result.set_value(e); });
    return result.get_future().get();
  };

  ASSERT_EQ(started(CaptureSource::region(1, {0, 0, 100, 100})), std::nullopt);
  ASSERT_TRUE(waitForFrames(3));
  // Each move keeps a 100x100 size, so captureSize() stays fixed while frames race in.
  for (int i = 0; i < 50; ++i) {
    engine.moveArea({static_cast<double>(i), 0, 100, 100});
    EXPECT_EQ(engine.captureSize(), (PixelSize{100, 100}));
    engine.repeatLastFrame();
  }
  EXPECT_TRUE(engine.hasLastFrame());
  ASSERT_EQ(started(CaptureSource::display(1)), std::nullopt);
  // The count is read under the lock so the next wait needs three frames beyond it.
  const int before = [&] {
    std::lock_guard lock(mutex);
    return frames;
  }();
  ASSERT_TRUE(waitForFrames(before + 3));
  // After stop's completion has run on main, no stream is running and no last frame remains.
  std::promise<void> stopped;
  engine.stop(main, [&] { stopped.set_value(); });
  stopped.get_future().get();
  EXPECT_FALSE(engine.isRunning());
  EXPECT_FALSE(engine.hasLastFrame());
  EXPECT_EQ(capture.running(), 0);
}

}  // namespace
}  // namespace qel::host::video
