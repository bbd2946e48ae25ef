// The desktop's applications with 5,000 windows of 50 applications on the X display in $DISPLAY
// (bench/on-own-xvfb.sh window_list_bench runs it on an Xvfb of its own), each window with an
// icon of its own application's colour, and 300 other applications installed, as a tablet's session
// sees them: the application monitor started as for a served tablet, its lists encoded as the
// server sends them.
//
// - BM_OneChange: the main thread's processor time for one window of a new application, from
//   the window's arrival until the list that holds it went out.
// - BM_ChurnOnTheMainThread: windows come and go every few milliseconds (half of them of an
//   application of their own); the main thread's processor time per change, its share of a core,
//   and how many lists and icons it made.
// - BM_HelloDuringChurn: from a hello's arrival on the main thread's queue to its answer (the
//   front application read), with the churn's changes handled on the same thread meanwhile.
// - BM_SessionStart: the monitor's start, as a tablet's accepted hello makes it: the front
//   application and the whole list with its icons, the first time and again.
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qel/wire_messages.hpp>

#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
#include "platform/linux/x11/X11Workspace.hpp"
#include "platform/qt/QtImageCodec.hpp"
#include "profiles/AppMonitor.hpp"
#include "runtime/SerialQueue.hpp"

namespace {

namespace platform = qel::host::platform;
namespace base = qel::host::base;
namespace linux_system = qel::host::linux_system;
namespace linux_x11 = qel::host::linux_x11;
namespace qt = qel::host::qt;
namespace runtime = qel::host::runtime;
namespace profiles = qel::host::profiles;
using Clock = std::chrono::steady_clock;

constexpr int kWindows = 5000, kApplications = 50, kIconSide = 64, kInstalled = 300;

// What a desktop has installed: none of them runs here, but each is a candidate for every window's
// application.
std::vector<linux_system::DesktopEntry> installedApplications() {
  std::vector<linux_system::DesktopEntry> entries;
  for (int n = 0; n < kInstalled; ++n)
    entries.push_back({"org.example.Installed" + std::to_string(n),
                       "Installed " + std::to_string(n), "Installed" + std::to_string(n),
                       std::nullopt});
  return entries;
}

// One square icon of the colour of the application (as _NET_WM_ICON holds it: width, height,
// then ARGB pixels).
std::vector<long> iconOf(long pid) {
  std::vector<long> items{kIconSide, kIconSide};
  const auto colour =
      0xFF000000ul | ((static_cast<unsigned long>(pid) * 2654435761ul) & 0xFFFFFFul);
  for (int i = 0; i < kIconSide * kIconSide; ++i)
    items.push_back(static_cast<long>(i % kIconSide < kIconSide / 2 ? colour : 0xFFFFFFFFul));
  return items;
}

::Window makeWindow(Display* x, int n, long pid) {
  const ::Window window =
      XCreateSimpleWindow(x, DefaultRootWindow(x), n % 1800, n % 1000, 40, 30, 0, 0, 0x336699ul);
  const std::string title = "Document " + std::to_string(n);
  XStoreName(x, window, title.c_str());
  const std::string cls = "App" + std::to_string(pid);
  XClassHint hint{const_cast<char*>("app"), const_cast<char*>(cls.c_str())};
  XSetClassHint(x, window, &hint);
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  const auto icon = iconOf(pid);
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                  static_cast<int>(icon.size()));
  XMapWindow(x, window);
  return window;
}

// The windows, kept open until the process ends.
Display* openWindows() {
  static Display* x = [] {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
      return display;
    for (int n = 0; n < kWindows; ++n)
      makeWindow(display, n, 60000 + n % kApplications);
    XSync(display, False);
    return display;
  }();
  return x;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The PNG codec, counted.
class CountingCodec final : public platform::ImageCodec {
 public:
  std::optional<base::Bytes> png(const base::Image& image, double size) override {
    ++pngs;
    return m_codec.png(image, size);
  }
  std::optional<base::Bytes> jpeg(const base::Image& image, double quality) override {
    return m_codec.jpeg(image, quality);
  }
  std::atomic<int> pngs{0};

 private:
  qt::QtImageCodec m_codec;
};

// The program's main thread with the workspace, the catalog and the application monitor of a
// served tablet on it.
struct MainThread {
  linux_system::SystemClock clock;
  runtime::SerialQueue main{"main", clock};
  std::unique_ptr<linux_x11::X11Workspace> workspace;
  std::unique_ptr<linux_x11::X11AppCatalog> catalog;
  CountingCodec codec;
  std::shared_ptr<profiles::AppMonitor> monitor;
  std::mutex lock;
  std::condition_variable listed;
  int lists = 0;
  std::size_t lastApps = 0, lastBytes = 0;

  MainThread() {
    main.sync([this] {
      workspace = std::make_unique<linux_x11::X11Workspace>("", main, installedApplications());
      catalog = std::make_unique<linux_x11::X11AppCatalog>("", installedApplications());
      monitor = profiles::AppMonitor::make(*workspace, *catalog, codec, main);
      monitor->onAppListChanged = [this](const qel::wire::AppListMessage& list) {
        const std::string text = qel::wire::encode_app_list(list);
        std::lock_guard hold(lock);
        ++lists;
        lastApps = list.apps.size();
        lastBytes = text.size();
        listed.notify_all();
      };
      monitor->onFrontAppChanged = [](const qel::wire::FrontAppMessage& message) {
        benchmark::DoNotOptimize(qel::wire::encode_front_app(message));
      };
    });
  }
  // As a tablet's accepted hello starts it; returns the number of lists sent before.
  int startMonitor() {
    const int before = listsSent();
    main.sync([this] {
      monitor->stop();
      monitor->start();
    });
    return before;
  }
  ~MainThread() {
    main.sync([this] {
      monitor.reset();
      catalog.reset();
      workspace.reset();
    });
    main.stop();
  }
  double cpu() {
    double seconds = 0;
    main.sync([&] { seconds = threadSeconds(); });
    return seconds;
  }
  int listsSent() {
    std::lock_guard hold(lock);
    return lists;
  }
  // Until a list after the `after`th holds `apps` applications.
  bool waitForList(int after, std::size_t apps) {
    std::unique_lock hold(lock);
    return listed.wait_for(hold, std::chrono::seconds(120),
                           [&] { return lists > after && lastApps == apps; });
  }
};

// Windows that come and go on a connection of their own, one every few milliseconds, half of
// them of an application of their own.
class Churn {
 public:
  Churn() : m_thread([this] { run(); }) {}
  ~Churn() {
    m_stop = true;
    m_thread.join();
  }
  int changes() const { return m_changes; }

 private:
  void run() {
    Display* x = XOpenDisplay(nullptr);
    std::deque<::Window> open;
    for (int n = 0; !m_stop; ++n) {
      open.push_back(makeWindow(x, n, n % 2 == 0 ? 60000 + n % kApplications : 70000 + n % 500));
      if (open.size() > 20) {
        XDestroyWindow(x, open.front());
        open.pop_front();
      }
      XSync(x, False);
      m_changes += 2;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const ::Window window : open)
      XDestroyWindow(x, window);
    XCloseDisplay(x);
  }

  std::atomic<bool> m_stop{false};
  std::atomic<int> m_changes{0};
  std::thread m_thread;
};

void BM_OneChange(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  MainThread thread;
  thread.waitForList(thread.startMonitor(), kApplications);
  int n = kWindows, pngsBefore = thread.codec.pngs;
  double cpuSum = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const int before = thread.listsSent();
    const double cpuBefore = thread.cpu();
    const ::Window window = makeWindow(x, n, 80000 + n);
    ++n;
    XSync(x, False);
    if (!thread.waitForList(before, kApplications + 1)) {
      state.SkipWithError("the new application was never listed");
      return;
    }
    const double seconds = thread.cpu() - cpuBefore;
    cpuSum += seconds;
    state.SetIterationTime(seconds);
    {
      std::lock_guard hold(thread.lock);
      bytes = thread.lastBytes;
    }
    // Gone again, and listed without it, outside the measure.
    const int afterLaunch = thread.listsSent();
    XDestroyWindow(x, window);
    XSync(x, False);
    thread.waitForList(afterLaunch, kApplications);
  }
  state.counters["list_bytes"] = static_cast<double>(bytes);
  state.counters["pngs_per_change"] = static_cast<double>(thread.codec.pngs - pngsBefore) /
                                      (2.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ChurnOnTheMainThread(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  MainThread thread;
  thread.waitForList(thread.startMonitor(), kApplications);
  double cpu = 0, wall = 0;
  int changes = 0, lists = 0, pngs = 0;
  for (auto _ : state) {
    const double cpuBefore = thread.cpu();
    const int listsBefore = thread.listsSent(), pngsBefore = thread.codec.pngs;
    const auto start = Clock::now();
    int made = 0;
    {
      Churn churn;
      std::this_thread::sleep_for(std::chrono::seconds(3));
      made = churn.changes();
    }
    // What the churn left queued is its cost too.
    const double seconds = thread.cpu() - cpuBefore;
    wall += std::chrono::duration<double>(Clock::now() - start).count();
    cpu += seconds;
    changes += made;
    lists += thread.listsSent() - listsBefore;
    pngs += thread.codec.pngs - pngsBefore;
    state.SetIterationTime(seconds / std::max(made, 1));
  }
  state.counters["main_cpu_share"] = cpu / wall;
  state.counters["changes_per_s"] = changes / wall;
  state.counters["lists_per_s"] = lists / wall;
  state.counters["pngs_per_change"] = static_cast<double>(pngs) / std::max(changes, 1);
}
BENCHMARK(BM_ChurnOnTheMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HelloDuringChurn(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  MainThread thread;
  thread.waitForList(thread.startMonitor(), kApplications);
  Churn churn;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the main thread has work queued
  double longest = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    thread.main.sync([&] { benchmark::DoNotOptimize(thread.workspace->frontmostApplication()); });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    longest = std::max(longest, seconds);
    state.SetIterationTime(seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(BM_HelloDuringChurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A first session encodes every icon; a later one finds what it can kept.
void BM_SessionStart(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  MainThread thread;
  double first = 0, again = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!thread.waitForList(thread.startMonitor(), kApplications)) {
      state.SkipWithError("no list");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    (first == 0 ? first : again) += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["first_ms"] = first * 1000;
  state.counters["again_ms"] = again * 1000 / static_cast<double>(state.iterations() - 1);
}
BENCHMARK(BM_SessionStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
