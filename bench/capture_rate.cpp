// How many frames a second the capture engine delivers from the X display in $DISPLAY when 60
// are asked for, on its own capture thread as in the host. A measuring tool: it prints one line
// with the frames, the rate, and the process's CPU time per frame and in cores.
//   capture_rate [seconds=20] [warmup=2]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "runtime/SerialQueue.hpp"
#include "video/CaptureEngine.hpp"

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qel;
  using Steady = std::chrono::steady_clock;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const double warmup = argc > 2 ? std::atof(argv[2]) : 2.0;

  qel::host::linux_system::SystemClock clock;
  qel::host::runtime::SerialQueue captureQueue("qelhost.capture", clock);
  qel::host::runtime::SerialQueue main("qelhost.main", clock);
  qel::host::linux_x11::X11DisplayCatalog displays("", main);
  qel::host::linux_x11::X11ScreenCapture capture("");
  host::video::CaptureEngine engine(capture, displays, captureQueue);
  std::atomic<long> frames{0};
  engine.onFrame = [&](host::platform::FrameRef, qel::host::base::MonoTime) {
    frames.fetch_add(1, std::memory_order_relaxed);
  };

  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  std::optional<qel::host::base::PlatformError> failure;
  auto mainId = displays.mainDisplayId();
  engine.start(host::video::CaptureSource::display(mainId), 0, 60, main,
               [&](std::optional<qel::host::base::PlatformError> error) {
                 std::lock_guard lock(mutex);
                 started = true;
                 failure = std::move(error);
                 cv.notify_all();
               });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return started; });
  }
  if (failure) {
    std::fprintf(stderr, "capture_rate: %s\n", failure->description.c_str());
    return 1;
  }
  const auto size = engine.captureSize();
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  const long f0 = frames.load();
  const double c0 = cpuSeconds();
  const auto t0 = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long f1 = frames.load();
  const double c1 = cpuSeconds();
  const double wall = std::chrono::duration<double>(Steady::now() - t0).count();
  bool stopped = false;
  engine.stop(main, [&] {
    std::lock_guard lock(mutex);
    stopped = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return stopped; });
  }
  const double n = static_cast<double>(f1 - f0);
  std::printf(
      "capture_rate size=%dx%d requested=60 frames=%ld fps=%.1f cpu_ms_per_frame=%.2f "
      "cpu_cores=%.2f\n",
      size.width, size.height, f1 - f0, n / wall, n > 0 ? (c1 - c0) * 1000 / n : 0.0,
      (c1 - c0) / wall);
  return 0;
}
