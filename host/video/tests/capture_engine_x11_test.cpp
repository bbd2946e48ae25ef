// The engine over the X11 catalogs and capture, on an X server of the test's own.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "XServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "video/CaptureEngine.hpp"

namespace qel::host::video {
namespace {

using namespace std::chrono_literals;
using base::PlatformError;
// One sixtieth of a second, one frame per tick at 60 fps.
constexpr base::Duration kTick = std::chrono::duration_cast<base::Duration>(1s) / 60;

// The X objects live in unique_ptrs, built in SetUp once the test's X server is up and destroyed
// in TearDown before it goes.
class CaptureEngineOnX : public qel::host::testing::XServerTest {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& captureQueue = loop.makeQueue("capture");
  std::unique_ptr<linux_x11::X11DisplayCatalog> displays;
  std::unique_ptr<linux_x11::X11ScreenCapture> capture;
  std::unique_ptr<CaptureEngine> engine;
  int frames = 0;
  std::vector<std::optional<PlatformError>> stops;

  void SetUp() override {
    XServerTest::SetUp();
    // A skipped or failed server setup leaves the pointers null, and nothing else is built.
    if (IsSkipped() || HasFatalFailure())
      return;
    displays = std::make_unique<linux_x11::X11DisplayCatalog>(display(), main);
    capture = std::make_unique<linux_x11::X11ScreenCapture>(display());
    engine = std::make_unique<CaptureEngine>(*capture, *displays, captureQueue);
    engine->onFrame = [this](platform::FrameRef, base::MonoTime) { ++frames; };
    engine->onStopped = [this](std::optional<PlatformError> error) {
      stops.push_back(std::move(error));
    };
  }
  // Destruction runs in reverse of construction, engine first, so nothing still uses the catalog
  // or capture when they go.
  void TearDown() override {
    engine.reset();
    capture.reset();
    displays.reset();
    XServerTest::TearDown();
  }

  std::optional<PlatformError> start(const CaptureSource& source) {
    bool done = false;
    std::optional<PlatformError> result;
    engine->start(source, 0, 60, main, [&](std::optional<PlatformError> error) {
      done = true;
      result = std::move(error);
    });
    loop.runUntilIdle();
    EXPECT_TRUE(done);
    return result;
  }
};

TEST_F(CaptureEngineOnX, DisplayAreaWindowAndAppSources) {
  // The test server's main display is 1920x1080, the size the first capture expects.
  const auto mainId = displays->mainDisplayId();
  ASSERT_EQ(start(CaptureSource::display(mainId)), std::nullopt);
  EXPECT_EQ(engine->captureSize(), (PixelSize{1920, 1080}));
  loop.advanceBy(kTick);
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(engine->hasLastFrame());

  // Partly off the screen: starts, clipped; wholly off: nothing to show.
  ASSERT_EQ(start(CaptureSource::region(mainId, {1800, 1000, 400, 300})), std::nullopt);
  EXPECT_EQ(engine->captureSize(), (PixelSize{400, 300}));
  // A region starting at the right edge lies wholly off the display.
  EXPECT_EQ(start(CaptureSource::region(mainId, {1920, 0, 400, 300}))->description,
            "Capture area is too small");
  EXPECT_EQ(start(CaptureSource::region(mainId, {0, 0, 15.9, 300}))->description,
            "Capture area is too small");
  // mainId + 1 names no display, and the message carries that id.
  EXPECT_EQ(start(CaptureSource::display(mainId + 1))->description,
            "Display " + std::to_string(mainId + 1) + " not found");

  // A second client creates and maps a 300x200 window; XSync ensures the server has it before the
  // engine looks it up.
  Display* dpy = XOpenDisplay(display().c_str());
  ASSERT_NE(dpy, nullptr);
  ::Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 300, 200, 0, 0, 0xFF0000);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_EQ(start(CaptureSource::window({static_cast<std::uint32_t>(w), 0, "", ""})), std::nullopt);
  EXPECT_EQ(engine->captureSize(), (PixelSize{300, 200}));
  // The count is reset so only frames from the window stream are counted.
  frames = 0;
  loop.advanceBy(kTick);
  EXPECT_EQ(frames, 1);
  // The application that owns a window, by its _NET_WM_PID.
  long pid = 2024;
  // Format-32 properties are passed as an array of long in Xlib, so the pid goes in as a long.
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XSync(dpy, False);
  // An app source covers its whole display and filters by the pid read from the window; pid 2025
  // owns no window, so it is refused.
  ASSERT_EQ(start(CaptureSource::app({2024, std::nullopt, "Paint", mainId})), std::nullopt);
  EXPECT_EQ(engine->captureSize(), (PixelSize{1920, 1080}));
  EXPECT_EQ(engine->streamConfig()->pids, std::vector<std::int32_t>{2024});
  EXPECT_EQ(start(CaptureSource::app({2025, std::nullopt, "Paint", mainId}))->description,
            "Paint is not capturable");

  // Destroying the window under a running capture stops it within two ticks with
  // capturedWindowClosed, and a later start on that id reports it gone.
  ASSERT_EQ(start(CaptureSource::window({static_cast<std::uint32_t>(w), 0, "", ""})), std::nullopt);
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
  loop.advanceBy(2 * kTick);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0], platform::capturedWindowClosed());
  EXPECT_FALSE(engine->isRunning());
  EXPECT_EQ(start(CaptureSource::window({static_cast<std::uint32_t>(w), 0, "", ""}))->description,
            "That window is gone");
}

}  // namespace
}  // namespace qel::host::video
