// The headless rule and making a display main on an X server of the test's own, its monitors
// laid out with xrandr --setmonitor as a user would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "XServer.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/standin/MemoryDefaults.hpp"
#include "video/HeadlessSupport.hpp"

namespace qel::host::video {
namespace {

using base::RectD;

// Starts a private X server with one 3840x1440 screen and builds an X11 catalog on it. When xrandr
// or the server is not available, each test is skipped rather than failed.
class HeadlessSupportOnX : public ::testing::Test {
 protected:
  std::unique_ptr<qel::host::testing::XServer> server;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  standin::MemoryDefaults defaults;
  std::unique_ptr<linux_x11::X11DisplayCatalog> catalog;

  // xrandr is checked first, because every layout below is set with it, so a test skips before any
  // server is started.
  void SetUp() override {
    if (std::system("command -v xrandr >/dev/null") != 0)
      GTEST_SKIP() << "xrandr is not installed (scripts/setup installs it)";
    auto started = qel::host::testing::XServer::start({.screen = "3840x1440x24"});
    if (!started)
      GTEST_SKIP() << "no X server for this test: " << started.error();
    server = std::move(*started);
    catalog = std::make_unique<linux_x11::X11DisplayCatalog>(server->display(), main);
  }
  // The catalog is destroyed before the server it is connected to.
  void TearDown() override {
    catalog.reset();
    server.reset();
  }

  // Runs xrandr against this test's server. A non-zero exit status records a fatal failure.
  // Because ASSERT_EQ sits in a void helper, it only returns from the helper, not from the test.
  void xrandr(const std::string& arguments) {
    const std::string command = "xrandr --display " + server->display() + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Name -> (bounds, main) of every display, the main one first.
  std::vector<std::pair<std::string, RectD>> layout() {
    std::vector<std::pair<std::string, RectD>> out;
    // Asks the catalog for at most 16 displays. If the list fails, a failure is recorded and an
    // empty layout is returned, so the comparison that follows fails too.
    auto displays = catalog->activeDisplays(16);
    EXPECT_TRUE(displays);
    if (displays)
      for (const auto& d : *displays)
        out.emplace_back(d.localizedName, d.bounds);
    return out;
  }

  // Looks a display up by its localized name. If no display has that name, a failure is recorded
  // and 0 is returned.
  std::uint32_t idOf(const std::string& name) {
    auto displays = catalog->activeDisplays(16);
    if (displays)
      for (const auto& d : *displays)
        if (d.localizedName == name)
          return d.id;
    ADD_FAILURE() << "no display " << name;
    return 0;
  }
};

// The server's framebuffer screen reports as a real screen, so the machine is not headless unless
// that screen is excluded or forceHeadless is set.
TEST_F(HeadlessSupportOnX, TheVirtualFramebufferCountsAsARealScreen) {
  const auto screen = catalog->mainDisplayId();
  ASSERT_NE(screen, 0u);
  EXPECT_FALSE(HeadlessSupport::isHeadless(*catalog, defaults, std::nullopt));
  EXPECT_TRUE(HeadlessSupport::isHeadless(*catalog, defaults, screen))
      << "with its only screen left out the machine has none";
  defaults.set("forceHeadless", true);
  EXPECT_TRUE(HeadlessSupport::isHeadless(*catalog, defaults, std::nullopt));

  // A catalog on a display name with no server cannot list displays. Unforced, that failure counts
  // as having a screen.
  linux_x11::X11DisplayCatalog unreachable(":the-test-has-none", main);
  defaults.set("forceHeadless", false);
  EXPECT_FALSE(HeadlessSupport::isHeadless(unreachable, defaults, std::nullopt));
}

TEST_F(HeadlessSupportOnX, ARegionToTheRightBecomesMainInPlace) {
  // In xrandr --setmonitor, a leading '*' makes the monitor primary, sizes are given as
  // pixels/millimetres, +x+y is the origin, and the last argument names the output, or none.
  xrandr("--setmonitor '*Left' 2560/677x1440/381+0+0 screen");
  xrandr("--setmonitor Right 1280/339x960/254+2560+0 none");
  ASSERT_EQ(layout(), (std::vector<std::pair<std::string, RectD>>{
                          {"Left", {0, 0, 2560, 1440}}, {"Right", {2560, 0, 1280, 960}}}));

  // Monitors defined this way carry no mode of their own, so each listed display's mode is
  // nullopt.
  const auto regions = catalog->activeDisplays(16);
  ASSERT_TRUE(regions);
  for (const auto& d : *regions)
    EXPECT_EQ(d.mode, std::nullopt) << d.localizedName << ": the output's mode is not the region's";

  HeadlessSupport::makeMainDisplay(*catalog, idOf("Left"));  // the main display already
  EXPECT_EQ(catalog->mainDisplayId(), idOf("Left"));

  // Asked for: Right at the origin and Left at (-2560, 0). X has no room left of the origin, so
  // the arrangement keeps its place and Right becomes the primary monitor.
  int changes = 0;
  // The subscription counts change notifications. runUntilIdle lets anything posted to the main
  // queue run before the count is checked.
  auto subscription = catalog->onChanged([&] { ++changes; });
  HeadlessSupport::makeMainDisplay(*catalog, idOf("Right"));
  loop.runUntilIdle();
  EXPECT_GE(changes, 1) << "X reports no change of regions; the catalog tells its watchers";
  // The layout lists the main display first. Right becomes primary but keeps its place at (2560,
  // 0), and Left stays at the origin.
  EXPECT_EQ(layout(), (std::vector<std::pair<std::string, RectD>>{{"Right", {2560, 0, 1280, 960}},
                                                                  {"Left", {0, 0, 2560, 1440}}}));
  // Excluding the new main display still leaves Left, which counts as a real screen.
  EXPECT_FALSE(HeadlessSupport::isHeadless(*catalog, defaults, idOf("Right")));
}

// Wide starts at x=640. Putting Tablet at the origin would place Wide at 640 - 1920 = -1280, which
// X cannot hold, so both move right by 1280. Tablet lands at 1280 and Wide at 0, still side by
// side.
TEST_F(HeadlessSupportOnX, MonitorsMoveTogetherWhenTheArrangementStartsRightOfTheOrigin) {
  xrandr("--setmonitor '*Wide' 1280/339x1440/381+640+0 screen");
  xrandr("--setmonitor Tablet 1280/339x720/190+1920+0 none");
  HeadlessSupport::makeMainDisplay(*catalog, idOf("Tablet"));
  EXPECT_EQ(layout(), (std::vector<std::pair<std::string, RectD>>{{"Tablet", {1280, 0, 1280, 720}},
                                                                  {"Wide", {0, 0, 1280, 1440}}}));

  // Back again: Wide is asked for at the origin and gets it.
  HeadlessSupport::makeMainDisplay(*catalog, idOf("Wide"));
  // Wide is already at the origin, so nothing moves and only the primary role changes back.
  EXPECT_EQ(layout(), (std::vector<std::pair<std::string, RectD>>{
                          {"Wide", {0, 0, 1280, 1440}}, {"Tablet", {1280, 0, 1280, 720}}}));
}

// Two 1920-wide monitors fill the 3840-wide screen. Putting Right at x=3000 would need 4920
// pixels, and setOrigins refuses without moving either monitor.
TEST_F(HeadlessSupportOnX, AnArrangementTheScreenCannotHoldMovesNothing) {
  xrandr("--setmonitor '*Left' 1920/508x1440/381+0+0 screen");
  xrandr("--setmonitor Right 1920/508x1440/381+1920+0 none");
  const auto before = layout();
  const std::pair<std::uint32_t, base::PointD> tooFar[] = {{idOf("Left"), {0, 0}},
                                                           {idOf("Right"), {3000, 0}}};
  EXPECT_FALSE(catalog->setOrigins(tooFar)) << "Xvfb's screen cannot grow";
  EXPECT_EQ(layout(), before);
  const std::pair<std::uint32_t, base::PointD> unknown[] = {{idOf("Right"), {0, 0}},
                                                            {12345, {1920, 0}}};
  // An unknown id fails the whole request, so Right is not moved to the origin either.
  EXPECT_FALSE(catalog->setOrigins(unknown));
  EXPECT_EQ(layout(), before);
}

// Besides the primary Region on output none, the catalog lists a display named screen that covers
// the whole 3840x1440. Making screen main needs no move, since it already sits at the origin, so
// only the primary role changes.
TEST_F(HeadlessSupportOnX, TheScreensOwnMonitorTakesBackTheMainRoleAndTheChangeIsReported) {
  xrandr("--setmonitor '*Region' 1280/339x720/190+2560+0 none");
  const auto screen = idOf("screen");
  ASSERT_NE(catalog->mainDisplayId(), screen);
  int changes = 0;
  auto subscription = catalog->onChanged([&] { ++changes; });

  HeadlessSupport::makeMainDisplay(*catalog, screen);
  EXPECT_EQ(layout(), (std::vector<std::pair<std::string, RectD>>{
                          {"screen", {0, 0, 3840, 1440}}, {"Region", {2560, 0, 1280, 720}}}));
  // The change reaches the watchers asynchronously, so the loop runs until a notification arrives
  // or five seconds pass.
  EXPECT_TRUE(loop.runUntil([&] { return changes > 0; }, std::chrono::seconds(5)))
      << "the rearrangement reaches the catalog's watchers on the main queue";
}

}  // namespace
}  // namespace qel::host::video

#include "XorgDummyServer.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/VirtualDisplays.hpp"
#include "platform/linux/x11/RandrVirtualDisplays.hpp"

namespace qel::host::video {
namespace {

// On Xorg with the dummy driver: a screen with every output off lists no display at all and
// has no screen; a display switched on on an output with nothing connected is a virtual one, and
// does not give the machine a screen either; the output that shows the main display does.
class HeadlessSupportOnXorg : public qel::host::testing::XorgDummyTest {
 protected:
  // The same xrandr helper as in the fixture above, aimed at the dummy-driver server.
  void xrandr(const std::string& arguments) {
    const std::string command = "xrandr --display " + display() + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  standin::MemoryDefaults defaults;
  doubles::RecordingLogSink logs;
};

// First, the single output shows the main display with a non-virtual vendor, so the machine is not
// headless. With DUMMY0 off, the list succeeds but is empty, the main id is 0, and the machine is
// headless. A virtual display then added through RandrVirtualDisplays carries the virtual vendor
// and model and leaves the machine headless.
TEST_F(HeadlessSupportOnXorg, NoMonitorOrOnlyVirtualOnesIsNoScreen) {
  linux_x11::X11DisplayCatalog catalog(display(), main);
  auto shown = catalog.activeDisplays(16);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->size(), 1u);
  EXPECT_NE(shown->front().vendor, platform::kVirtualDisplayVendor) << "the main display's output";
  EXPECT_FALSE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt));

  xrandr("--output DUMMY0 --off");
  shown = catalog.activeDisplays(16);
  ASSERT_TRUE(shown) << shown.error().description;
  EXPECT_TRUE(shown->empty());
  EXPECT_EQ(catalog.mainDisplayId(), 0u);
  EXPECT_TRUE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt));

  auto made =
      linux_x11::RandrVirtualDisplays::open(display(), runtime::Logger(logs, "test", "displays"));
  ASSERT_TRUE(made) << made.error();
  // The descriptor caps the virtual display at 1280x960, and the settings offer a single 1280x960
  // mode at 60.
  platform::VirtualDisplayDescriptor descriptor;
  descriptor.name = "Tablet";
  descriptor.maxPixelsWide = 1280;
  descriptor.maxPixelsHigh = 960;
  platform::VirtualDisplaySettings settings;
  settings.modes = {{1280, 960, 60}};
  const auto id = (*made)->create(descriptor, settings);
  ASSERT_TRUE(id);
  shown = catalog.activeDisplays(16);
  ASSERT_TRUE(shown && shown->size() == 1u);
  EXPECT_EQ(shown->front().id, *id);
  EXPECT_EQ(shown->front().vendor, platform::kVirtualDisplayVendor);
  EXPECT_EQ(shown->front().model, platform::kVirtualDisplayModel);
  EXPECT_TRUE(HeadlessSupport::isHeadless(catalog, defaults, std::nullopt))
      << "a display nobody looks at is no screen";
  (*made)->release(*id);
}

// Like the unreachable catalog above, the failing list counts as a screen. With a logger passed
// in, the failure is also logged once, with a message that starts with the quoted prefix.
TEST(HeadlessSupportWithoutX, AFailingDisplayListIsLoggedAndCountsAsAScreen) {
  doubles::TestLoop loop;
  standin::MemoryDefaults defaults;
  doubles::RecordingLogSink logs;
  linux_x11::X11DisplayCatalog unreachable(":the-test-has-none", loop.makeQueue("main"));
  const runtime::Logger log(logs, "com.vosk.qelhost", "session");
  EXPECT_FALSE(HeadlessSupport::isHeadless(unreachable, defaults, std::nullopt, &log));
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_TRUE(logs.records()[0].message.starts_with("headless: the displays could not be listed ("))
      << logs.records()[0].message;
}

}  // namespace
}  // namespace qel::host::video
