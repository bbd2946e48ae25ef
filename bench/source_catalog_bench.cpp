// The tablet's source catalog with 48 windows of 12 applications on the X display in $DISPLAY
// (bench/on-own-xvfb.sh source_catalog_bench runs it on an Xvfb of its own): the part that runs on
// the main thread (the running applications, their app keys and icons) and the part that runs on a
// queue of its own (the window lists, the catalog and its pictures: 48 stills scaled to 280 x 180
// pixels and encoded as JPEG, 12 PNG icons).
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11AppCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "platform/linux/x11/X11Workspace.hpp"
#include "platform/qt/QtImageCodec.hpp"
#include "sources/SourceCatalogRequest.hpp"

namespace {

namespace platform = qel::host::platform;
namespace doubles = qel::host::doubles;
namespace linux_x11 = qel::host::linux_x11;
namespace qt = qel::host::qt;

constexpr int kWindows = 48, kApplications = 12;

// Windows of 640 x 400 pixels, each with a title, a class, a process id and a 64-pixel icon,
// painted in stripes so that the stills are not blank. Kept open until the process ends.
Display* openWindows() {
  static Display* x = [] {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
      return display;
    std::vector<unsigned long> icon{64, 64};
    icon.insert(icon.end(), 64 * 64, 0xFF3366CCul);
    for (int n = 0; n < kWindows; ++n) {
      const ::Window window =
          XCreateSimpleWindow(display, DefaultRootWindow(display), 20 * n, 10 * n, 640, 400, 0, 0,
                              0x102030ul * static_cast<unsigned long>(n % 7 + 1));
      const std::string title = "Document " + std::to_string(n);
      XStoreName(display, window, title.c_str());
      const std::string cls = "App" + std::to_string(n % kApplications);
      XClassHint hint{const_cast<char*>("app"), const_cast<char*>(cls.c_str())};
      XSetClassHint(display, window, &hint);
      long pid = 50000 + n % kApplications;
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(icon.data()),
                      static_cast<int>(icon.size()));
      XMapWindow(display, window);
      GC gc = XCreateGC(display, window, 0, nullptr);
      for (int stripe = 0; stripe < 400; stripe += 40) {
        XSetForeground(display, gc, 0x00FFFFul * static_cast<unsigned long>(stripe / 40 + 1));
        XFillRectangle(display, window, gc, 0, stripe, 640, 20);
      }
      XFreeGC(display, gc);
    }
    XSync(display, False);
    return display;
  }();
  return x;
}

struct Desktop {
  doubles::TestLoop loop;
  linux_x11::X11Workspace workspace{"", loop.makeQueue("main"), {}};
  linux_x11::X11AppCatalog apps{"", {}};
  linux_x11::X11ScreenCapture capture{""};
  qt::QtImageCodec codec;
};

void BM_CatalogOnTheMainThread(benchmark::State& state) {
  if (!openWindows()) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  Desktop desktop;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        qel::host::sources::readCatalogApplications({}, desktop.workspace, desktop.apps));
}
BENCHMARK(BM_CatalogOnTheMainThread)->Unit(benchmark::kMillisecond);

// Of which: the running applications alone.
void BM_RunningApplications(benchmark::State& state) {
  if (!openWindows()) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  Desktop desktop;
  for (auto _ : state)
    benchmark::DoNotOptimize(desktop.workspace.runningApplications());
}
BENCHMARK(BM_RunningApplications)->Unit(benchmark::kMillisecond);

void BM_CatalogOffTheMainThread(benchmark::State& state) {
  if (!openWindows()) {
    state.SkipWithError("no X display in $DISPLAY");
    return;
  }
  Desktop desktop;
  const auto inputs =
      qel::host::sources::readCatalogApplications({}, desktop.workspace, desktop.apps);
  std::size_t windows = 0, bytes = 0;
  for (auto _ : state) {
    const auto catalog =
        qel::host::sources::collectSourceCatalog(inputs, desktop.capture, desktop.codec);
    windows = catalog.windows.size();
    bytes = 0;
    for (const auto& window : catalog.windows)
      bytes += window.thumbJPEG ? window.thumbJPEG->bytes.size() : 0;
    for (const auto& app : catalog.apps)
      bytes += app.iconPNG ? app.iconPNG->bytes.size() : 0;
  }
  state.counters["windows"] = static_cast<double>(windows);
  state.counters["picture_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CatalogOffTheMainThread)->Unit(benchmark::kMillisecond);

}  // namespace
