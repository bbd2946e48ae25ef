// Capture on a real X server: displays and windows as the catalogs read them, and the pixels,
// still screens, closed windows and clipped areas of the capture streams.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "XServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;
constexpr base::Duration kTick = std::chrono::duration_cast<base::Duration>(1s) / 60;
constexpr int kWidth = 640, kHeight = 480;

struct Yuv {
  int y, u, v;
};
// BT.601 video range, as the frames carry colour.
constexpr Yuv kRed{82, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128},
    kBlack{16, 128, 128};

Yuv at(const VideoFrame& f, int x, int y) {
  return {f.y()[y * f.strideY + x], f.u()[y / 2 * f.strideUV + x / 2],
          f.v()[y / 2 * f.strideUV + x / 2]};
}

void expectColour(const VideoFrame& f, int x, int y, Yuv want) {
  const Yuv got = at(f, x, y);
  EXPECT_NEAR(got.y, want.y, 3) << "luma at " << x << "," << y;
  EXPECT_NEAR(got.u, want.u, 3) << "Cb at " << x << "," << y;
  EXPECT_NEAR(got.v, want.v, 3) << "Cr at " << x << "," << y;
}

class X11Capture : public ::testing::Test {
 protected:
  // One X server for the suite: starting one per case would be most of the run.
  static void SetUpTestSuite() {
    auto started = testing::XServer::start(
        {.screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"});
    if (started)
      server = std::move(*started);
    else
      startFailure = started.error();
  }
  static void TearDownTestSuite() { server.reset(); }
  static std::unique_ptr<testing::XServer> server;
  static std::string startFailure;

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& captureQueue = loop.makeQueue("capture");
  std::string name = server ? server->display() : "";
  Display* painter = nullptr;  // the test's own client, drawing what is captured
  linux_x11::X11DisplayCatalog displays{name, main};
  linux_x11::X11ScreenCapture capture{name};
  std::vector<FrameRef> frames;
  std::vector<std::optional<base::PlatformError>> stops;

  void SetUp() override {
    if (!server)
      GTEST_SKIP() << startFailure;
    painter = XOpenDisplay(name.c_str());
    ASSERT_NE(painter, nullptr);
    // Everything black to begin with, the pointer out of the way.
    fillRoot(0, 0, kWidth, kHeight, 0x000000);
    XWarpPointer(painter, None, DefaultRootWindow(painter), 0, 0, 0, 0, kWidth - 1, kHeight - 1);
    XSync(painter, False);
  }
  void TearDown() override {
    if (painter)
      XCloseDisplay(painter);
  }

  void fillRoot(int x, int y, int w, int h, unsigned long rgb) {
    fill(DefaultRootWindow(painter), x, y, w, h, rgb);
  }
  void fill(::Window target, int x, int y, int w, int h, unsigned long rgb) {
    GC gc = XCreateGC(painter, target, 0, nullptr);
    XSetSubwindowMode(painter, gc, IncludeInferiors);
    XSetForeground(painter, gc, rgb);
    XFillRectangle(painter, target, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(painter, gc);
    XSync(painter, False);
  }
  // The four quadrants red, green, blue and white.
  void drawQuadrants() {
    fillRoot(0, 0, kWidth / 2, kHeight / 2, 0xFF0000);
    fillRoot(kWidth / 2, 0, kWidth / 2, kHeight / 2, 0x00FF00);
    fillRoot(0, kHeight / 2, kWidth / 2, kHeight / 2, 0x0000FF);
    fillRoot(kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2, 0xFFFFFF);
  }

  std::uint32_t displayId() {
    auto ids = displays.onlineDisplayIds();
    EXPECT_TRUE(ids && ids->size() == 1);
    return ids && !ids->empty() ? ids->front() : 0;
  }

  StreamConfig displayConfig(std::optional<base::RectD> area = std::nullopt) {
    StreamConfig config;
    config.kind = FilterKind::Display;
    config.displayId = displayId();
    config.width = area ? static_cast<int>(area->width) : kWidth;
    config.height = area ? static_cast<int>(area->height) : kHeight;
    config.sourceRect = area;
    config.showCursor = false;
    return config;
  }

  base::Result<std::unique_ptr<CaptureStream>> start(const StreamConfig& config) {
    return capture.start(
        config, captureQueue,
        [this](FrameRef frame, base::MonoTime) { frames.push_back(std::move(frame)); },
        [this](std::optional<base::PlatformError> error) { stops.push_back(std::move(error)); });
  }

  void stop(std::unique_ptr<CaptureStream>& stream) {
    bool done = false;
    stream->stop([&] { done = true; });
    loop.runUntilIdle();
    EXPECT_TRUE(done);
    stream.reset();
  }

  ::Window makeWindow(int x, int y, int w, int h, unsigned long rgb, const char* title, long pid) {
    XSetWindowAttributes attrs;
    attrs.background_pixel = rgb;
    ::Window window =
        XCreateWindow(painter, DefaultRootWindow(painter), x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel, &attrs);
    XStoreName(painter, window, title);
    XChangeProperty(painter, window, XInternAtom(painter, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(painter, window);
    XSync(painter, False);
    return window;
  }
};

std::unique_ptr<testing::XServer> X11Capture::server;
std::string X11Capture::startFailure;

TEST_F(X11Capture, TheScreenIsOneMainDisplay) {
  auto list = displays.activeDisplays(8);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  const DisplayDesc& d = list->front();
  EXPECT_EQ(d.bounds, (base::RectD{0, 0, kWidth, kHeight}));
  EXPECT_EQ(d.visibleFrame, d.bounds);
  EXPECT_TRUE(d.isMain);
  EXPECT_EQ(d.mode, (DisplayMode{kWidth, kHeight, kWidth, kHeight}));
  EXPECT_FALSE(d.localizedName.empty());
  EXPECT_EQ(displays.mainDisplayId(), d.id);
}

TEST_F(X11Capture, WindowListOwnersTitlesAndClosedWindows) {
  linux_x11::X11WindowCatalog windows(name);
  ::Window w = makeWindow(40, 50, 200, 100, 0x0000FF, "Sketch", 4242);
  auto info = windows.window(static_cast<std::uint32_t>(w));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ownerPid, 4242);
  EXPECT_EQ(info->title, "Sketch");
  EXPECT_EQ(info->bounds, (base::RectD{40, 50, 200, 100}));
  EXPECT_EQ(info->onScreen, true);
  EXPECT_EQ(info->layer, 0);
  auto all = windows.list(WindowListScope::OnScreenExcludingDesktop);
  ASSERT_TRUE(all);
  ASSERT_FALSE(all->empty());
  EXPECT_EQ(all->front().windowId, static_cast<std::uint32_t>(w));

  XDestroyWindow(painter, w);
  XSync(painter, False);
  EXPECT_EQ(windows.window(static_cast<std::uint32_t>(w)), std::nullopt);
  EXPECT_EQ(windows.window(0x7FFFFF), std::nullopt);
}

TEST_F(X11Capture, DisplayPixelsAndAStillScreen) {
  drawQuadrants();
  auto stream = start(displayConfig());
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  const VideoFrame& f = *frames[0];
  ASSERT_EQ(f.width, kWidth);
  ASSERT_EQ(f.height, kHeight);
  expectColour(f, 10, 10, kRed);
  expectColour(f, kWidth - 10, 10, kGreen);
  expectColour(f, 10, kHeight - 10, kBlue);
  expectColour(f, kWidth - 10, kHeight - 10, kWhite);

  // Nothing changes: nothing comes.
  loop.advanceBy(20 * kTick);
  EXPECT_EQ(frames.size(), 1u);

  fillRoot(100, 100, 64, 64, 0x00FF00);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 2u);
  expectColour(*frames[1], 120, 120, kGreen);
  loop.advanceBy(5 * kTick);
  EXPECT_EQ(frames.size(), 2u);
  stop(*stream);
  EXPECT_TRUE(stops.empty());
}

// On request: the first frame unasked, then one frame for each request once the picture has
// changed, never less than an interval after the previous grab, and none without a request.
TEST_F(X11Capture, FramesOnRequest) {
  drawQuadrants();
  StreamConfig config = displayConfig();
  config.framesOnRequest = true;
  auto stream = start(config);
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u) << "the first frame comes unasked";
  const base::MonoTime first = frames[0]->grabStarted;
  EXPECT_EQ(first, loop.clock().now());
  EXPECT_GE(frames[0]->converted, frames[0]->grabbed);
  EXPECT_GE(frames[0]->grabbed, first);

  // Asked for at once: the grab still waits for the interval since the previous one.
  fillRoot(100, 100, 64, 64, 0x00FF00);
  (*stream)->requestFrame(loop.clock().now());
  loop.advanceBy(kTick / 2);
  EXPECT_EQ(frames.size(), 1u);
  loop.advanceBy(kTick - kTick / 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1]->grabStarted, first + kTick);
  expectColour(*frames[1], 120, 120, kGreen);

  // A change while no frame is asked for waits for the request.
  fillRoot(100, 100, 64, 64, 0x0000FF);
  loop.advanceBy(10 * kTick);
  EXPECT_EQ(frames.size(), 2u);
  const base::MonoTime readyBy = loop.clock().now() + 5 * kTick;
  (*stream)->requestFrame(readyBy);
  loop.advanceBy(5 * kTick - 1ms);
  EXPECT_EQ(frames.size(), 2u) << "not grabbed before it is wanted";
  loop.advanceBy(1ms);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2]->grabStarted, readyBy);
  expectColour(*frames[2], 120, 120, kBlue);

  // A request on a still screen waits for a change.
  (*stream)->requestFrame(loop.clock().now());
  loop.advanceBy(10 * kTick);
  EXPECT_EQ(frames.size(), 3u);
  fillRoot(100, 100, 64, 64, 0xFFFFFF);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 4u);
  expectColour(*frames[3], 120, 120, kWhite);
  stop(*stream);
}

TEST_F(X11Capture, AreaPixelsAndDamageOutsideTheArea) {
  drawQuadrants();
  // Straddles the four quadrants' meeting point.
  auto stream = start(displayConfig(base::RectD{kWidth / 2 - 50, kHeight / 2 - 40, 100, 80}));
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  const VideoFrame& f = *frames[0];
  ASSERT_EQ(f.width, 100);
  expectColour(f, 4, 4, kRed);
  expectColour(f, 95, 4, kGreen);
  expectColour(f, 4, 75, kBlue);
  expectColour(f, 95, 75, kWhite);

  // A change elsewhere on the screen is no change of the area.
  fillRoot(0, 0, 32, 32, 0xFFFFFF);
  loop.advanceBy(3 * kTick);
  EXPECT_EQ(frames.size(), 1u);
  stop(*stream);
}

TEST_F(X11Capture, AreaPartlyOffTheScreenIsClipped) {
  fillRoot(0, 0, kWidth, kHeight, 0xFFFFFF);
  // 100 x 80 at the bottom-right corner: only its top-left 40 x 40 lies on the screen.
  auto stream = start(displayConfig(base::RectD{kWidth - 40, kHeight - 40, 100, 80}));
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  const VideoFrame& f = *frames[0];
  expectColour(f, 10, 10, kWhite);
  expectColour(f, 36, 36, kWhite);
  expectColour(f, 50, 10, kBlack);
  expectColour(f, 10, 50, kBlack);
  expectColour(f, 90, 70, kBlack);

  // Moved wholly off the screen: no frames and no X request outside it (no error either).
  stream.value()->updateSourceRect({kWidth + 10, 0, 100, 80});
  fillRoot(0, 0, kWidth, kHeight, 0x00FF00);
  loop.advanceBy(3 * kTick);
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_TRUE(stops.empty());
  // And back: the moved area shows at once.
  stream.value()->updateSourceRect({0, 0, 100, 80});
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 2u);
  expectColour(*frames[1], 50, 40, kGreen);
  stop(*stream);
}

TEST_F(X11Capture, AreaWhollyOffTheScreenIsRefused) {
  auto stream = start(displayConfig(base::RectD{kWidth, 0, 100, 80}));
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().description, "The capture area lies outside the screen");
}

TEST_F(X11Capture, WindowPixelsAndAClosedWindowStopsTheStream) {
  ::Window w = makeWindow(100, 100, 200, 100, 0x0000FF, "Blue", 1);
  fill(w, 0, 0, 100, 100, 0xFF0000);  // left half red
  StreamConfig config;
  config.kind = FilterKind::Window;
  config.windowId = static_cast<std::uint32_t>(w);
  config.width = 400;
  config.height = 400;
  config.scaleToFit = true;
  config.showCursor = false;
  auto stream = start(config);
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  const VideoFrame& f = *frames[0];
  // 200 x 100 fitted into 400 x 400: 400 x 200, centred, black above and below.
  expectColour(f, 20, 110, kRed);
  expectColour(f, 380, 290, kBlue);
  expectColour(f, 200, 20, kBlack);
  expectColour(f, 200, 380, kBlack);

  // The capture does not see what covers the window.
  ::Window cover = makeWindow(0, 0, kWidth, kHeight, 0xFFFFFF, "Cover", 2);
  fill(w, 100, 0, 100, 100, 0x00FF00);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 2u);
  expectColour(*frames[1], 20, 110, kRed);
  expectColour(*frames[1], 380, 290, kGreen);
  XDestroyWindow(painter, cover);

  XDestroyWindow(painter, w);
  XSync(painter, False);
  loop.advanceBy(3 * kTick);
  EXPECT_EQ(frames.size(), 2u);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], capturedWindowClosed());
  stop(*stream);  // after stopping by itself, a stop only calls back
  EXPECT_EQ(stops.size(), 1u);
}

TEST_F(X11Capture, ApplicationShowsOnlyItsWindowsInSight) {
  fillRoot(0, 0, kWidth, kHeight, 0xFFFFFF);  // the desktop is no application's
  ::Window mine = makeWindow(40, 40, 240, 160, 0xFF0000, "Mine", 500);
  ::Window other = makeWindow(200, 120, 200, 160, 0x00FF00, "Other", 600);  // over mine
  ::Window second = makeWindow(420, 300, 160, 120, 0x0000FF, "Mine too", 500);
  StreamConfig config = displayConfig();
  config.kind = FilterKind::DisplayWithApps;
  config.pids = {500};
  auto stream = start(config);
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  expectColour(*frames[0], 60, 60, kRed);
  expectColour(*frames[0], 250, 100, kRed);    // mine, above the other's top edge
  expectColour(*frames[0], 250, 150, kBlack);  // where the other app covers mine
  expectColour(*frames[0], 350, 250, kBlack);  // the other app alone
  expectColour(*frames[0], 500, 350, kBlue);
  expectColour(*frames[0], 10, 10, kBlack);  // the desktop
  expectColour(*frames[0], 600, 20, kBlack);

  // What the other app or the desktop draws is no change.
  fill(other, 0, 0, 200, 160, 0xFFFFFF);
  fillRoot(0, 0, 32, 32, 0xFF0000);
  loop.advanceBy(3 * kTick);
  EXPECT_EQ(frames.size(), 1u);

  // Mine raised over the other shows whole; lowered under it again, the overlap is black.
  XRaiseWindow(painter, mine);
  XSync(painter, False);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 2u);
  expectColour(*frames[1], 250, 150, kRed);
  expectColour(*frames[1], 350, 250, kBlack);
  XLowerWindow(painter, mine);
  XSync(painter, False);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 3u);
  expectColour(*frames[2], 250, 150, kBlack);

  // The other app moves away: mine shows whole, the other stays black where it went.
  XMoveWindow(painter, other, 400, 20);
  XSync(painter, False);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 4u);
  expectColour(*frames[3], 250, 150, kRed);
  expectColour(*frames[3], 500, 100, kBlack);

  // A window of mine that goes leaves black behind; one that comes shows.
  XUnmapWindow(painter, second);
  ::Window third = makeWindow(40, 300, 100, 100, 0x00FF00, "Mine as well", 500);
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 5u);
  expectColour(*frames[4], 500, 350, kBlack);
  expectColour(*frames[4], 60, 60, kRed);
  expectColour(*frames[4], 90, 350, kGreen);
  XDestroyWindow(painter, third);
  stop(*stream);
  EXPECT_TRUE(stops.empty());
  for (::Window w : {mine, other, second})
    XDestroyWindow(painter, w);
  XSync(painter, False);
}

TEST_F(X11Capture, CursorIsDrawnWhereThePointerIs) {
  StreamConfig config = displayConfig();
  config.showCursor = true;
  XWarpPointer(painter, None, DefaultRootWindow(painter), 0, 0, 0, 0, 300, 200);
  XSync(painter, False);
  auto stream = start(config);
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  int lit = 0;
  for (int y = 180; y < 220; ++y)
    for (int x = 280; x < 320; ++x)
      lit += at(*frames[0], x, y).y > 100;
  EXPECT_GT(lit, 10);
  // Moving the pointer is a change even when nothing is drawn.
  XWarpPointer(painter, None, DefaultRootWindow(painter), 0, 0, 0, 0, 400, 300);
  XSync(painter, False);
  loop.advanceBy(kTick);
  EXPECT_EQ(frames.size(), 2u);
  stop(*stream);
}

}  // namespace
}  // namespace qel::host::platform

namespace qel::host::platform {
namespace {

// Under a window manager: windows in frames, listed by the manager, captured with their frame.
class X11CaptureUnderWindowManager : public qel::host::testing::XServerTest {
 protected:
  X11CaptureUnderWindowManager() : XServerTest(true) {}
};

// Whether `property` (32-bit items) of `owner` holds `count` items, or holds `item` when given.
bool propertyHas(Display* dpy, ::Window owner, const char* property, unsigned long count,
                 long item = 0) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, owner, XInternAtom(dpy, property, False), 0, 4096, False, AnyPropertyType,
                     &type, &format, &n, &after, &data);
  bool has = false;
  if (data && format == 32) {
    const auto* items = reinterpret_cast<const long*>(data);
    has = item ? std::find(items, items + n, item) != items + n : n == count;
  }
  if (data)
    XFree(data);
  return has;
}

// Waits (bounded) until the window manager has taken `w` on: framed (_NET_FRAME_EXTENTS), in its
// stacking list, and shown.
bool waitUntilManaged(Display* dpy, ::Window w) {
  XSelectInput(dpy, w, PropertyChangeMask | StructureNotifyMask);
  XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    XWindowAttributes attrs;
    if (propertyHas(dpy, w, "_NET_FRAME_EXTENTS", 4) &&
        propertyHas(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING", 0,
                    static_cast<long>(w)) &&
        XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable)
      return true;
    // Block until the next event, or a slice of the deadline: no fixed sleep. A window mapped
    // while the manager was still starting can be missed by it; mapped again, it asks once more.
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    if (XPending(dpy) == 0 && poll(&fd, 1, 200) == 0 &&
        !propertyHas(dpy, w, "_NET_FRAME_EXTENTS", 4)) {
      XUnmapWindow(dpy, w);
      XMapWindow(dpy, w);
      XSync(dpy, False);
    }
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
    }
  }
  return false;
}

TEST_F(X11CaptureUnderWindowManager, FramedWindowListedAndCaptured) {
  Display* dpy = XOpenDisplay(display().c_str());
  ASSERT_NE(dpy, nullptr);
  ::Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 300, 200, 200, 100, 0, 0, 0x0000FF);
  XStoreName(dpy, w, "Framed");
  long pid = 31337;
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(waitUntilManaged(dpy, w));

  linux_x11::X11WindowCatalog windows(display());
  auto listed = windows.list(WindowListScope::OnScreenExcludingDesktop);
  ASSERT_TRUE(listed);
  auto it = std::find_if(listed->begin(), listed->end(), [&](const WindowInfo& i) {
    return i.windowId == static_cast<std::uint32_t>(w);
  });
  ASSERT_NE(it, listed->end());
  EXPECT_EQ(it->ownerPid, 31337);
  EXPECT_EQ(it->title, "Framed");
  EXPECT_EQ(it->layer, 0);
  ASSERT_TRUE(it->bounds);
  // The frame adds to the client's 200 x 100.
  EXPECT_GT(it->bounds->width, 200);
  EXPECT_GT(it->bounds->height, 100);

  doubles::TestLoop loop;
  runtime::SerialQueue& captureQueue = loop.makeQueue("capture");
  linux_x11::X11ScreenCapture capture(display());
  StreamConfig config;
  config.kind = FilterKind::Window;
  config.windowId = static_cast<std::uint32_t>(w);
  config.width = static_cast<int>(it->bounds->width) & ~1;
  config.height = static_cast<int>(it->bounds->height) & ~1;
  config.scaleToFit = true;
  config.showCursor = false;
  std::vector<FrameRef> frames;
  std::vector<std::optional<base::PlatformError>> stops;
  auto stream = capture.start(
      config, captureQueue, [&](FrameRef f, base::MonoTime) { frames.push_back(std::move(f)); },
      [&](std::optional<base::PlatformError> e) { stops.push_back(std::move(e)); });
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  // The client's blue in the middle of the frame's picture.
  expectColour(*frames[0], config.width / 2, config.height / 2 + 5, kBlue);

  XDestroyWindow(dpy, w);
  XSync(dpy, False);
  loop.advanceBy(3 * kTick);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], capturedWindowClosed());
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace qel::host::platform

namespace qel::host::platform {
namespace {

TEST_F(X11CaptureUnderWindowManager, ApplicationKeepsTheFramesOfItsWindows) {
  Display* dpy = XOpenDisplay(display().c_str());
  ASSERT_NE(dpy, nullptr);
  ::Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 300, 200, 200, 100, 0, 0, 0x0000FF);
  long pid = 4711;
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(waitUntilManaged(dpy, w));
  auto info = linux_x11::X11WindowCatalog(display()).window(static_cast<std::uint32_t>(w));
  ASSERT_TRUE(info && info->bounds);
  const base::RectD framed = *info->bounds;

  doubles::TestLoop loop;
  runtime::SerialQueue& captureQueue = loop.makeQueue("capture");
  linux_x11::X11ScreenCapture capture(display());
  const auto ids =
      linux_x11::X11DisplayCatalog(display(), loop.makeQueue("main")).onlineDisplayIds();
  ASSERT_TRUE(ids && !ids->empty());
  StreamConfig config;
  config.kind = FilterKind::DisplayWithApps;
  config.displayId = ids->front();
  config.pids = {static_cast<std::int32_t>(pid)};
  config.width = 1920;
  config.height = 1080;
  config.showCursor = false;
  std::vector<FrameRef> frames;
  auto stream =
      capture.start(config, captureQueue,
                    [&](FrameRef f, base::MonoTime) { frames.push_back(std::move(f)); }, {});
  ASSERT_TRUE(stream) << stream.error().description;
  loop.advanceBy(kTick);
  ASSERT_EQ(frames.size(), 1u);
  const VideoFrame& f = *frames[0];
  const int cx = static_cast<int>(framed.x + framed.width / 2);
  // The client inside its frame, the title bar above it (drawn in the theme's colours), and the
  // desktop around it black.
  expectColour(f, cx, static_cast<int>(framed.y + framed.height) - 30, kBlue);
  int lit = 0;
  for (int x = cx - 40; x < cx + 40; ++x)
    lit += at(f, x, static_cast<int>(framed.y) + 4).y > kBlack.y + 8;
  EXPECT_GT(lit, 40);
  expectColour(f, static_cast<int>(framed.x) - 10, static_cast<int>(framed.y) + 10, kBlack);
  expectColour(f, 10, 10, kBlack);
  bool stopped = false;
  stream.value()->stop([&] { stopped = true; });
  loop.runUntilIdle();
  EXPECT_TRUE(stopped);
  XCloseDisplay(dpy);
}

}  // namespace
}  // namespace qel::host::platform
