// Virtual displays made with RandR on Xorg's dummy driver, whose spare outputs have no monitor:
// the display joins the catalog where it was placed, shows what is moved onto it, and leaves the
// screen exactly as it was found, also when the server refuses a step.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <sstream>

#include "XServer.hpp"
#include "XorgDummyServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/x11/RandrVirtualDisplays.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;

// Each case gives the pixel clock in hertz, then the horizontal and vertical sync start, sync end
// and total, and compares them whole with reducedBlankingTimings at 60 Hz.
TEST(ReducedBlankingTimings, AreThoseOfCvt) {
  // cvt -r: "1920x1080R" 138.50 1920 1968 2000 2080 1080 1083 1088 1111 +hsync -vsync, and so on.
  const linux_x11::ModeTimings cases[] = {
      {1920, 1080, 138'500'000, 1968, 2000, 2080, 1083, 1088, 1111},
      {2560, 1600, 268'500'000, 2608, 2640, 2720, 1603, 1609, 1646},
      {1280, 800, 71'000'000, 1328, 1360, 1440, 803, 809, 823},
      // Not one of CVT's aspect ratios: the widest vertical sync.
      {2732, 2048, 365'500'000, 2780, 2812, 2892, 2051, 2061, 2107},
  };
  for (const auto& c : cases)
    EXPECT_EQ(linux_x11::reducedBlankingTimings(c.width, c.height, 60.0), c)
        << c.width << "x" << c.height;
}

// Everything RandR says about the screen, as text a failure shows.
std::vector<std::string> randrState(const std::string& display) {
  // Opens a connection of its own for each call and closes it before returning.
  Display* dpy = XOpenDisplay(display.c_str());
  // A single line makes any comparison with the snapshot fail readably, instead of crashing on a
  // null display.
  if (!dpy)
    return {"no display"};
  const int screen = DefaultScreen(dpy);
  std::vector<std::string> lines;
  std::ostringstream size;
  size << "screen " << DisplayWidth(dpy, screen) << "x" << DisplayHeight(dpy, screen) << " "
       << DisplayWidthMM(dpy, screen) << "mm x " << DisplayHeightMM(dpy, screen) << "mm";
  lines.push_back(size.str());
  const ::Window root = DefaultRootWindow(dpy);
  // XRRGetScreenResourcesCurrent reports the server's current configuration without making it
  // probe the outputs, so reading the state changes nothing.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
  const RROutput primary = XRRGetOutputPrimary(dpy, root);
  std::string modes = "modes";
  // RandR mode names are not NUL-terminated, so each is cut to its nameLength.
  for (int i = 0; i < resources->nmode; ++i)
    modes += " " + std::string(resources->modes[i].name, resources->modes[i].nameLength);
  lines.push_back(modes);
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(dpy, resources, resources->outputs[i]);
    std::ostringstream line;
    // Each output line gives the output's name, marks the primary, lists its mode ids and, when it
    // drives a CRTC, that CRTC's size and position. Comparing these lines before and after is how
    // the tests check that the screen was left as found.
    line << output->name << (resources->outputs[i] == primary ? " primary" : "") << " modes";
    for (int m = 0; m < output->nmode; ++m)
      line << " " << output->modes[m];
    if (output->crtc) {
      XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, output->crtc);
      line << " on " << crtc->width << "x" << crtc->height << "+" << crtc->x << "+" << crtc->y;
      XRRFreeCrtcInfo(crtc);
    }
    lines.push_back(line.str());
    XRRFreeOutputInfo(output);
  }
  // Everything XRandR allocated is freed before the connection closes.
  XRRFreeScreenResources(resources);
  XCloseDisplay(dpy);
  return lines;
}

VirtualDisplaySettings tabletModes(std::uint32_t width, std::uint32_t height) {
  // The second mode is half size each way by integer division: 2732x2048 gives 1366x1024, and
  // 2560x1920 gives 1280x960.
  return {{{width, height, 60.0}, {width / 2, height / 2, 60.0}}, true};
}

// Every test uses this one descriptor, so the modes a display adds carry its name, "Qel Display".
const VirtualDisplayDescriptor kDescriptor{
    "Qel Display", 2732, 2048, {286, 214}, 1, 0x5154, 0x2955, "qelhost.virtualdisplay"};

class RandrOnXorgDummy : public testing::XorgDummyTest {
 protected:
  // The options go on to the dummy server; the small subclass uses them to limit video memory.
  explicit RandrOnXorgDummy(testing::XorgDummyServer::Options options = {})
      : XorgDummyTest(options) {}

  void SetUp() override {
    XorgDummyTest::SetUp();
    // The base SetUp can skip or fail. Either way there is no server to open, so the rest is left
    // out.
    if (IsSkipped() || HasFatalFailure())
      return;
    // The snapshot is taken before the facility opens; each test compares the state against it
    // after its displays are gone.
    found = randrState(display());
    auto opened = linux_x11::RandrVirtualDisplays::open(
        display(), runtime::Logger(logs, runtime::kHostSubsystem, "session"));
    ASSERT_TRUE(opened) << opened.error();
    facility = std::move(*opened);
    catalog = std::make_unique<linux_x11::X11DisplayCatalog>(display(), main);
  }
  // The facility and catalog are dropped before the base TearDown, so the server outlives both.
  void TearDown() override {
    facility.reset();
    catalog.reset();
    XorgDummyTest::TearDown();
  }

  std::vector<DisplayDesc> displays() {
    // A failed listing fails the test and yields an empty list, so the size checks that follow
    // fail instead of indexing nothing.
    auto list = catalog->activeDisplays(8);
    EXPECT_TRUE(list) << list.error().description;
    return list ? *list : std::vector<DisplayDesc>{};
  }
  // The messages of all log records: printed when a step fails, and compared whole in the refusal
  // test.
  std::vector<std::string> errorLines() const {
    std::vector<std::string> lines;
    for (const auto& record : logs.records())
      lines.push_back(record.message);
    return lines;
  }

  // One picture of display `id` (2732 x 2048) is red inside `area` and not left of it.
  void expectPictureShowsRed(std::uint32_t id, base::RectD area) {
    linux_x11::X11ScreenCapture capture(display());
    std::vector<FrameRef> frames;
    StreamConfig config;
    config.displayId = id;
    config.width = 2732;
    config.height = 2048;
    // Capture runs at the display's full size and without the cursor, so the frame's pixels are
    // the display's own.
    config.showCursor = false;
    auto stream = capture.start(
        config, loop.makeQueue("capture"),
        [&](FrameRef frame, base::MonoTime) { frames.push_back(std::move(frame)); },
        [](std::optional<base::PlatformError>) {});
    ASSERT_TRUE(stream) << stream.error().description;
    // One sixtieth of a second on the test loop leaves room for exactly one frame, which the count
    // below checks.
    loop.advanceBy(std::chrono::duration_cast<base::Duration>(1s) / 60);
    if (!frames.empty()) {
      const VideoFrame& frame = *frames.front();
      EXPECT_EQ(frame.width, 2732);
      EXPECT_EQ(frame.height, 2048);
      // Red in BT.601 video range: luma 82, Cr 240.
      const auto luma = [&](double x, double y) {
        // The Y plane is read at row y and column x through its stride.
        return frame.y()[static_cast<int>(y) * frame.strideY + static_cast<int>(x)];
      };
      const auto cr = [&](double x, double y) {
        // The chroma plane is half size both ways, so pixel (x, y) reads entry (x/2, y/2).
        return frame.v()[static_cast<int>(y) / 2 * frame.strideUV + static_cast<int>(x) / 2];
      };
      // For area {500, 600, 400, 300} the points are (510, 610), (700, 750) and (890, 890): 10
      // pixels inside two opposite corners, and the centre.
      for (const auto& [x, y] : {std::pair{area.x + 10, area.y + 10},
                                 std::pair{area.x + area.width / 2, area.y + area.height / 2},
                                 std::pair{area.x + area.width - 10, area.y + area.height - 10}}) {
        EXPECT_NEAR(luma(x, y), 82, 3) << x << "," << y;
        EXPECT_NEAR(cr(x, y), 240, 3) << x << "," << y;
      }
      // x = 400 lies left of the window, where Cr must differ from red's 240 by more than 20.
      EXPECT_GT(std::abs(cr(area.x - 100, area.y) - 240), 20) << "nothing red left of the window";
    }
    EXPECT_EQ(frames.size(), 1u);
    frames.clear();
    bool stopped = false;
    (*stream)->stop([&] { stopped = true; });
    // The stop callback is expected to have run once the loop has drained.
    loop.runUntilIdle();
    EXPECT_TRUE(stopped);
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::RecordingLogSink logs;
  std::vector<std::string> found;
  std::unique_ptr<linux_x11::RandrVirtualDisplays> facility;
  std::unique_ptr<linux_x11::X11DisplayCatalog> catalog;
};

TEST_F(RandrOnXorgDummy, ADisplayBesideTheMainOneIsListedShowsItsWindowsAndGoesWithoutATrace) {
  // The facility takes the first spare output, which the catalog then lists by the same name.
  EXPECT_EQ(facility->firstOutputName(), "DUMMY1");
  const auto id = facility->create(kDescriptor, tabletModes(2732, 2048));
  ASSERT_TRUE(id) << ::testing::PrintToString(errorLines());

  const auto list = displays();
  ASSERT_EQ(list.size(), 2u);
  // The main display stays at the origin, and the new one is placed to its right at x 1920.
  EXPECT_EQ(list[0].bounds, (base::RectD{0, 0, 1920, 1080}));
  EXPECT_TRUE(list[0].isMain);
  EXPECT_EQ(list[1].id, *id);
  EXPECT_EQ(list[1].localizedName, "DUMMY1");
  EXPECT_EQ(list[1].bounds, (base::RectD{1920, 0, 2732, 2048}));
  EXPECT_EQ(list[1].mode, (DisplayMode{2732, 2048, 2732, 2048}));
  EXPECT_FALSE(list[1].isMain);
  const auto state = randrState(display());
  // 4652 is 1920 + 2732, and 2048 is the taller of 1080 and 2048.
  EXPECT_EQ(state[0], "screen 4652x2048 1231mm x 540mm") << "grown at the same density";
  EXPECT_NE(state[1].find(" Qel Display 2732x2048 Qel Display 1366x1024"), std::string::npos)
      << state[1];

  // A window moved onto the new display is in its pictures, where it was put.
  const std::unique_ptr<Display, int (*)(Display*)> painter(XOpenDisplay(display().c_str()),
                                                            XCloseDisplay);
  ASSERT_NE(painter, nullptr);
  XSetWindowAttributes attributes;
  // The window is filled with its background pixel, and the capture must read it as red.
  // override_redirect keeps a window manager from moving it.
  attributes.background_pixel = 0xFF0000;
  attributes.override_redirect = True;
  const ::Window window = XCreateWindow(painter.get(), DefaultRootWindow(painter.get()), 100, 100,
                                        400, 300, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
  XMapWindow(painter.get(), window);
  // On the root window x 2420 is 500 past the new display's left edge at 1920, so on that display
  // the window sits at 500, 600, the area checked below.
  XMoveWindow(painter.get(), window, 1920 + 500, 600);
  XSync(painter.get(), False);
  expectPictureShowsRed(*id, {500, 600, 400, 300});
  XDestroyWindow(painter.get(), window);
  XSync(painter.get(), False);

  facility->release(*id);
  // After release, the RandR state is compared line by line with the snapshot: screen size, mode
  // list, outputs and CRTCs.
  EXPECT_EQ(randrState(display()), found);
  EXPECT_EQ(displays().size(), 1u);
  // No log record means no step was refused.
  EXPECT_TRUE(logs.records().empty()) << ::testing::PrintToString(errorLines());
}

TEST_F(RandrOnXorgDummy, MadeMainItGivesTheMainDisplayItsPlaceBack) {
  const auto id = facility->create(kDescriptor, tabletModes(2560, 1920));
  ASSERT_TRUE(id);
  // The main display's id is kept to check that it is main again after release.
  const auto mainID = catalog->mainDisplayId();
  // As a machine without a screen makes it main: at the origin, the others to its right.
  ASSERT_TRUE(catalog->setOrigins(
      std::vector<std::pair<std::uint32_t, base::PointD>>{{*id, {0, 0}}, {mainID, {-1920, 0}}}));
  auto list = displays();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, *id);
  EXPECT_EQ(list[1].bounds, (base::RectD{0, 0, 1920, 1080}));
  ASSERT_TRUE(catalog->setOrigins(
      std::vector<std::pair<std::uint32_t, base::PointD>>{{*id, {0, 0}}, {mainID, {2560, 0}}}));
  list = displays();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, *id);
  // Moving the main display to 2560 puts it just right of the new 2560-wide display.
  EXPECT_EQ(list[1].bounds, (base::RectD{2560, 0, 1920, 1080}));

  facility->release(*id);
  EXPECT_EQ(randrState(display()), found);
  // Release restores the original main display along with the layout.
  EXPECT_EQ(catalog->mainDisplayId(), mainID);
}

TEST_F(RandrOnXorgDummy, TheFacilitysEndTakesItsDisplaysWithIt) {
  ASSERT_TRUE(facility->create(kDescriptor, tabletModes(1280, 800)));
  // An id the facility never made is ignored, and its one display stays listed.
  facility->release(12345);  // not one of its displays: nothing happens
  EXPECT_EQ(displays().size(), 2u);
  // Destroying the facility without a release is expected to remove its display and restore the
  // screen exactly.
  facility.reset();
  EXPECT_EQ(randrState(display()), found);
}

// Video memory for the 1920x1080 screen and a little more, not for a tablet beside it.
class RandrOnSmallXorgDummy : public RandrOnXorgDummy {
 protected:
  // 16 MiB of video memory. A 4652x2048 screen has over four times the pixels of 1920x1080, and
  // the server refuses it.
  RandrOnSmallXorgDummy() : RandrOnXorgDummy({.videoRamKiB = 16 * 1024}) {}
};

TEST_F(RandrOnSmallXorgDummy, ARefusedStepPutsEverythingBack) {
  struct Case {
    std::uint32_t width, height;
    std::string refusal;
  };
  // In the second case the screen would be 1920 + 31000 = 32920 wide, while its height stays 1080
  // because 100 is less. That is beyond the 32767 limit the message names.
  const Case cases[] = {
      {2732, 2048,
       "virtual display: the X server refused growing the screen to 4652x2048: BadMatch (invalid "
       "parameter attributes); everything is put back"},
      {31000, 100,
       "virtual display: the X server refused growing the screen to 32920x1080 (it can be at most "
       "32767x32767): refused; everything is put back"},
  };
  for (const auto& c : cases) {
    // The log is cleared for each case, so exactly one refusal line is expected per failed create.
    logs.clear();
    // create returns nullopt when refused, and the screen must still match the snapshot.
    EXPECT_EQ(facility->create(kDescriptor, tabletModes(c.width, c.height)), std::nullopt);
    EXPECT_EQ(randrState(display()), found) << c.width << "x" << c.height;
    EXPECT_EQ(errorLines(), std::vector<std::string>{c.refusal});
  }
  // Nothing was left in the way: a display the memory holds is made, under the same names.
  const auto id = facility->create(kDescriptor, tabletModes(600, 400));
  ASSERT_TRUE(id) << ::testing::PrintToString(errorLines());
  EXPECT_NE(randrState(display())[1].find(" Qel Display 600x400 Qel Display 300x200"),
            std::string::npos);
  facility->release(*id);
  EXPECT_EQ(randrState(display()), found);
}

TEST(RandrVirtualDisplaysWithoutAnOutput, SayWhyThereAreNone) {
  doubles::RecordingLogSink logs;
  auto none =
      linux_x11::RandrVirtualDisplays::open(":the-test-has-none", runtime::Logger(logs, "s", "c"));
  ASSERT_FALSE(none);
  // A display name that cannot be opened gives this error.
  EXPECT_EQ(none.error(), "no X display at start-up");

  // Xvfb's one output shows the screen.
  auto server = testing::XServer::start({});
  // The test is skipped when the X server cannot be started.
  if (!server)
    GTEST_SKIP() << server.error();
  auto taken =
      linux_x11::RandrVirtualDisplays::open((*server)->display(), runtime::Logger(logs, "s", "c"));
  ASSERT_FALSE(taken);
  // The one output of that server already shows the screen, so no spare output is left for a
  // virtual display.
  EXPECT_EQ(taken.error(), "every output of the X server has a monitor or is in use");
}

}  // namespace
}  // namespace qel::host::platform
