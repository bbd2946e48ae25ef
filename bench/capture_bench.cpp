// One captured frame on the X display in $DISPLAY (a moving scene): the MIT-SHM grab of the whole
// screen, and its conversion to I420, together and apart, and with an application's mask. The
// screen's size is the frame size.
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>

#include <cstdlib>

#include "platform/VideoFrame.hpp"
#include "platform/linux/av/AppMask.hpp"
#include "platform/linux/av/FrameConversion.hpp"
#include "platform/linux/x11/ShmImage.hpp"
#include "platform/linux/x11/X11AppMask.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace {

using namespace qel::host::platform;
using namespace qel::host::base;
using namespace qel::host::linux_av;
using namespace qel::host::linux_x11;

struct Screen {
  std::unique_ptr<XConnection> x;
  std::unique_ptr<ShmImage> image;
  int width = 0, height = 0;
};

Screen* openScreen(benchmark::State& state) {
  static Screen screen;
  if (!screen.x) {
    auto connection = XConnection::open("");
    if (!connection) {
      state.SkipWithError("no X display in DISPLAY");
      return nullptr;
    }
    screen.x = std::move(*connection);
    Display* dpy = screen.x->get();
    screen.width = DisplayWidth(dpy, DefaultScreen(dpy));
    screen.height = DisplayHeight(dpy, DefaultScreen(dpy));
    auto image =
        ShmImage::create(*screen.x, DefaultVisual(dpy, DefaultScreen(dpy)),
                         DefaultDepth(dpy, DefaultScreen(dpy)), screen.width, screen.height);
    if (!image) {
      state.SkipWithError(image.error().description.c_str());
      return nullptr;
    }
    screen.image = std::move(*image);
  }
  state.SetLabel(std::to_string(screen.width) + "x" + std::to_string(screen.height));
  return &screen;
}

BgraView view(Screen& s) {
  XImage* img = s.image->image();
  return {reinterpret_cast<std::uint8_t*>(img->data), img->bytes_per_line, img->width, img->height};
}

void BM_Grab(benchmark::State& state) {
  Screen* s = openScreen(state);
  if (!s)
    return;
  for (auto _ : state)
    benchmark::DoNotOptimize(s->image->grab(s->x->root(), 0, 0));
}
BENCHMARK(BM_Grab)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToI420(benchmark::State& state) {
  Screen* s = openScreen(state);
  if (!s)
    return;
  s->image->grab(s->x->root(), 0, 0);
  VideoFrame frame;
  frame.resize(s->width & ~1, s->height & ~1);
  FrameWriter writer;
  for (auto _ : state) {
    writer.write(view(*s), frame, {0, 0, frame.width, frame.height});
    benchmark::DoNotOptimize(frame.data.data());
  }
}
BENCHMARK(BM_ConvertToI420)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrabAndConvert(benchmark::State& state) {
  Screen* s = openScreen(state);
  if (!s)
    return;
  VideoFrame frame;
  frame.resize(s->width & ~1, s->height & ~1);
  FrameWriter writer;
  for (auto _ : state) {
    s->image->grab(s->x->root(), 0, 0);
    writer.write(view(*s), frame, {0, 0, frame.width, frame.height});
    benchmark::DoNotOptimize(frame.data.data());
  }
}
BENCHMARK(BM_GrabAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// An application's capture: the same, with everything but two windows (a third and a quarter of
// the screen, one partly over the other) blacked out before the conversion.
void BM_GrabMaskAndConvert(benchmark::State& state) {
  Screen* s = openScreen(state);
  if (!s)
    return;
  VideoFrame frame;
  frame.resize(s->width & ~1, s->height & ~1);
  FrameWriter writer;
  const int w = s->width, h = s->height;
  const std::vector<StackedWindow> stack{{{w / 2, h / 3, w / 2, h / 2}, 2},
                                         {{w / 8, h / 8, w / 2, 2 * h / 3}, 1}};
  const std::vector<std::int32_t> pids{1};
  for (auto _ : state) {
    s->image->grab(s->x->root(), 0, 0);
    blackOutside(visibleAppParts(stack, pids), view(*s));
    writer.write(view(*s), frame, {0, 0, frame.width, frame.height});
    benchmark::DoNotOptimize(frame.data.data());
  }
}
BENCHMARK(BM_GrabMaskAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// 50 mapped top-level windows of two owners, made on the display for one benchmark.
struct ManyWindows {
  Display* dpy;
  std::vector<::Window> windows;
  explicit ManyWindows(Screen& s) : dpy(s.x->get()) {
    for (long i = 0; i < 50; ++i) {
      ::Window w = XCreateSimpleWindow(dpy, s.x->root(), static_cast<int>(i * 20),
                                       static_cast<int>(i * 10), 300, 200, 0, 0, 0);
      long pid = 1000 + i % 2;
      XChangeProperty(dpy, w, s.x->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&pid), 1);
      XMapWindow(dpy, w);
      windows.push_back(w);
    }
    XSync(dpy, False);
  }
  ~ManyWindows() {
    for (::Window w : windows)
      XDestroyWindow(dpy, w);
    XSync(dpy, False);
  }
};

// An application's capture as it starts: the whole stack read, each window's owner asked.
void BM_AppMaskFirstRead(benchmark::State& state) {
  Screen* s = openScreen(state);
  if (!s)
    return;
  ManyWindows many(*s);
  for (auto _ : state) {
    X11AppMask mask({1000});
    benchmark::DoNotOptimize(mask.update(*s->x, MonoTime{}));
  }
}
BENCHMARK(BM_AppMaskFirstRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window moves while an application is captured: the round trip that collects the events (a
// tick makes it anyway), following them, and the parts worked out again.
void BM_AppMaskFollowsAMove(benchmark::State& state) {
  Screen* s = openScreen(state);
  if (!s)
    return;
  ManyWindows many(*s);
  Display* dpy = s->x->get();
  XSelectInput(dpy, s->x->root(), X11AppMask::kRootEvents);
  X11AppMask mask({1000});
  mask.update(*s->x, MonoTime{});
  int step = 0;
  for (auto _ : state) {
    XMoveWindow(dpy, many.windows[25], (++step % 2) * 40, 100);
    XSync(dpy, False);
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      mask.apply(event);
    }
    benchmark::DoNotOptimize(mask.update(*s->x, MonoTime{}));
  }
  XSelectInput(dpy, s->x->root(), NoEventMask);
}
BENCHMARK(BM_AppMaskFollowsAMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
