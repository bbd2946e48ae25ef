// The desktop's applications with 5,000 windows of 50 applications on the X display in $DISPLAY
// (bench/on-own-xvfb.sh window_list_bench runs it on an Xvfb of its own), as the main thread reads
// them: the running applications after one window came and went, the first list, and a tablet's
// hello (the front application and the running applications, which the session's start reports)
// answered while other windows come and go all the time, so that the main thread is also busy with
// every change of the list.
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/system/SystemClock.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
#include "platform/linux/x11/X11Workspace.hpp"
#include "runtime/SerialQueue.hpp"

namespace {

namespace platform = qel::host::platform;
using Clock = std::chrono::steady_clock;

constexpr int kWindows = 5000, kApplications = 50;

::Window makeWindow(Display* x, int n, long pid) {
  const ::Window window =
      XCreateSimpleWindow(x, DefaultRootWindow(x), n % 1800, n % 1000, 40, 30, 0, 0, 0x336699ul);
  const std::string title = "Document " + std::to_string(n);
  XStoreName(x, window, title.c_str());
  const std::string cls = "App" + std::to_string(pid % 1000);
  XClassHint hint{const_cast<char*>("app"), const_cast<char*>(cls.c_str())};
  XSetClassHint(x, window, &hint);
  XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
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

// The program's main thread: a queue with the workspace on it, observed as the application
// monitor of a session observes it (on each launch and end, the list read again with the icons
// of its ordinary applications).
struct MainThread {
  platform::SystemClock clock;
  platform::SerialQueue main{"main", clock};
  std::unique_ptr<platform::X11Workspace> workspace;
  std::unique_ptr<platform::X11AppCatalog> catalog;
  platform::Subscription observing;
  std::atomic<int> listsRead{0};

  MainThread() {
    main.sync([this] {
      workspace =
          std::make_unique<platform::X11Workspace>("", main, std::vector<platform::DesktopEntry>{});
      catalog =
          std::make_unique<platform::X11AppCatalog>("", std::vector<platform::DesktopEntry>{});
      auto readList = [this] {
        std::vector<platform::RunningApp> listed;
        for (auto& app : workspace->runningApplications())
          if (app.policy == platform::ActivationPolicy::Regular && app.appKey)
            listed.push_back(std::move(app));
        benchmark::DoNotOptimize(catalog->icons(listed));
        ++listsRead;
      };
      observing =
          workspace->observe({.activated = {}, .launched = readList, .terminated = readList});
    });
  }
  ~MainThread() {
    main.sync([this] {
      observing = {};
      catalog.reset();
      workspace.reset();
    });
    main.stop();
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
    XCloseDisplay(x);
  }

  std::atomic<bool> m_stop{false};
  std::atomic<int> m_changes{0};
  std::thread m_thread;
};

void BM_ApplicationsAfterAChange(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  MainThread thread;
  int n = kWindows;
  for (auto _ : state) {
    XDestroyWindow(x, makeWindow(x, n++, 60001));
    XSync(x, False);
    const auto start = Clock::now();
    std::size_t apps = 0;
    thread.main.sync([&] { apps = thread.workspace->runningApplications().size(); });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::DoNotOptimize(apps);
  }
}
BENCHMARK(BM_ApplicationsAfterAChange)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The first list of a workspace, which reads every window once.
void BM_FirstList(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  platform::SystemClock clock;
  platform::SerialQueue main("main", clock);
  for (auto _ : state) {
    const auto start = Clock::now();
    main.sync([&] {
      platform::X11Workspace workspace("", main, {});
      benchmark::DoNotOptimize(workspace.runningApplications());
    });
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  main.stop();
}
BENCHMARK(BM_FirstList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the hello's arrival on the main thread's queue to its answer, the front application and
// the list read, with the churn's changes handled on the same thread meanwhile.
void BM_HelloDuringChurn(benchmark::State& state) {
  Display* x = openWindows();
  if (!x) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  MainThread thread;
  Churn churn;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the main thread has work queued
  double longest = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    thread.main.sync([&] {
      benchmark::DoNotOptimize(thread.workspace->frontmostApplication());
      benchmark::DoNotOptimize(thread.workspace->runningApplications());
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    longest = std::max(longest, seconds);
    state.SetIterationTime(seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  state.counters["longest_ms"] = longest * 1000;
  state.counters["churn_changes"] = churn.changes();
  state.counters["lists_read"] = thread.listsRead.load();
}
BENCHMARK(BM_HelloDuringChurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
