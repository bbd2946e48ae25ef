// Window fitting over the scripted desktop: the fitted frame and the requests that make it, which
// window of an application is found by title, and which window stands for an application.
#include "sources/WindowFitting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doubles/platform/RectPrinting.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimWindowControl.hpp"
#include "doubles/platform/TestLoop.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using doubles::SimDisplay;
using platform::WindowInfo;
using Request = doubles::SimWindowControl::Request;
using Kind = Request::Kind;

// The application whose windows the tests look for. Windows under kPid + 1 or other offsets belong
// to other applications and must be passed over.
constexpr std::int32_t kPid = 501;

// One scripted desktop is shared by the catalogs and the window control. A request sent through
// control therefore shows in desktop.window(...)->bounds and in what the catalogs list.
struct Desk {
  doubles::TestLoop loop;
  // Declared after loop and before displays: members start in declaration order, so the queue
  // exists before the display catalog is handed it.
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  doubles::SimWindowCatalog catalog{desktop};
  doubles::SimWindowControl control{desktop};

  // A 1440 x 900 main display with a 25-point menu bar and, right of it, a second display.
  Desk() {
    SimDisplay laptop = SimDisplay::make(1, {0, 0, 1440, 900});
    laptop.visibleFrame = RectD{0, 25, 1440, 875};
    desktop.addDisplay(laptop);
    // Its visible area stops 40 points short of its bottom edge, so a fit on this display is
    // capped at 1040 high.
    SimDisplay side = SimDisplay::make(2, {1440, 0, 1920, 1080});
    side.visibleFrame = RectD{1440, 0, 1920, 1040};
    desktop.addDisplay(side);
  }
  // Layer 0 and the owner name are fixed here; tests that need a missing member call
  // desktop.addWindow directly.
  void addWindow(std::uint32_t id, RectD bounds, std::optional<std::string> title = "Doc",
                 std::int32_t pid = kPid, bool onScreen = true) {
    desktop.addWindow({id, pid, "Sketch", 0, bounds, onScreen, std::move(title)});
  }
};

// The frame's width sets the height through the aspect, both are shrunk into the visible area, and
// then the frame is moved back inside it. On the second display, 1000 wide at 3/4 asks 1333 high,
// which is over 1040, so it becomes 1040 high and 780 wide; y 500 + 1040 passes 1040, so y goes to
// 0.
TEST(WindowFitting, FitsToTheAspectInsideTheVisibleArea) {
  struct Case {
    const char* what;
    RectD frame;
    double aspect;
    RectD want;
  } cases[] = {
      // 1440 wide asks 1080 high, more than the 875 there are: 875 high, 1166.67 -> 1167 wide.
      {"too wide and too high", {100, 40, 2000, 500}, 4.0 / 3, {100, 25, 1167, 875}},
      {"keeps its place and width; its own height plays no part",
       {200, 300, 800, 100},
       16.0 / 9,
       {200, 300, 800, 450}},
      {"above the visible area: moved down to it", {50, 0, 400, 300}, 4.0 / 3, {50, 25, 400, 300}},
      {"sticking out on the right: pushed back",
       {1200, 100, 400, 300},
       4.0 / 3,
       {1040, 100, 400, 300}},
      {"sticking out at the bottom: pushed up", {10, 700, 400, 400}, 1, {10, 500, 400, 400}},
      {"halves round away from zero", {10.5, 30.5, 301, 200}, 2, {11, 31, 301, 151}},
      {"on the second display: its own visible area",
       {2000, 500, 1000, 900},
       3.0 / 4,
       {2000, 0, 780, 1040}},
      {"centre on no display: the main display's area",
       {-3000, -3000, 600, 300},
       2,
       {0, 25, 600, 300}},
  };
  // A fresh desk per case keeps each case's request log to its own single call.
  for (const auto& c : cases) {
    Desk desk;
    desk.addWindow(7, c.frame);
    EXPECT_EQ(fitWindow(desk.control, desk.displays, 7, c.frame, c.aspect), c.want) << c.what;
    // Sizes travel as a rectangle at the origin and positions as a zero-size rectangle; the
    // expected log is size, then position, then size again, in that order.
    const RectD size{0, 0, c.want.width, c.want.height}, place{c.want.x, c.want.y, 0, 0};
    EXPECT_EQ(desk.control.requests(),
              (std::vector<Request>{
                  {Kind::Size, 7, size}, {Kind::Position, 7, place}, {Kind::Size, 7, size}}))
        << c.what;
    // The scripted desktop applies each request, so the window ends at the returned frame.
    EXPECT_EQ(desk.desktop.window(7)->bounds, c.want) << c.what;
  }
}

TEST(WindowFitting, ChangesNothingWithoutADisplayOrAShape) {
  Desk desk;
  desk.addWindow(7, {100, 100, 400, 300});
  // Zero, negative, NaN and infinite aspects each give no shape to fit to.
  for (double aspect : {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()})
    EXPECT_EQ(fitWindow(desk.control, desk.displays, 7, {100, 100, 400, 300}, aspect), std::nullopt)
        << aspect;
  // With both displays gone there is no visible area, not even the main display's fallback.
  desk.desktop.removeDisplay(1);
  desk.desktop.removeDisplay(2);
  EXPECT_EQ(fitWindow(desk.control, desk.displays, 7, {100, 100, 400, 300}, 1.5), std::nullopt);
  // None of the five calls above sent a request.
  EXPECT_TRUE(desk.control.requests().empty());
  EXPECT_EQ(desk.desktop.window(7)->bounds, (RectD{100, 100, 400, 300}));
}

// With resizing refused the window keeps 400 x 300, yet fitWindow still returns the frame it
// computed: 400 wide at aspect 2 is 200 high.
TEST(WindowFitting, AnswersTheFrameAskedForWhenTheWindowRefuses) {
  Desk desk;
  desk.addWindow(7, {100, 100, 400, 300});
  desk.control.refuseResize(7, true);
  EXPECT_EQ(fitWindow(desk.control, desk.displays, 7, {100, 100, 400, 300}, 2),
            (RectD{100, 100, 400, 200}));
  EXPECT_EQ(desk.desktop.window(7)->bounds, (RectD{100, 100, 400, 300}));
}

TEST(WindowFitting, ScreenContainingGoesByTheCentre) {
  Desk desk;
  // Mostly on the main display, but centred on the second one.
  EXPECT_EQ(screenContaining(desk.displays, {1000, 0, 1000, 100})->id, 2u);
  // Centre at (1400, 50), inside the main display, whose right edge is at 1440.
  EXPECT_EQ(screenContaining(desk.displays, {1000, 0, 800, 100})->id, 1u);
  // Right and bottom edges belong to the next display or to none.
  EXPECT_EQ(screenContaining(desk.displays, {1430, 0, 20, 20})->id, 2u);
  // Centre (5, 5005) lies on no display, so the main display is answered.
  EXPECT_EQ(screenContaining(desk.displays, {0, 5000, 10, 10})->id, 1u);
  desk.desktop.failDisplayQueries(base::PlatformError{"sim", 1, "no displays"});
  // When display queries fail there is no main display to fall back to either.
  EXPECT_EQ(screenContaining(desk.displays, {0, 0, 10, 10}), std::nullopt);
}

TEST(WindowFitting, TopLeftRectMeasuresFromThePrimaryScreen) {
  const RectD primary{0, 0, 1440, 900}, above{0, 900, 1920, 1080};
  // The primary is listed second: the screen at the origin is the reference, not the first one
  // listed.
  const RectD screens[] = {above, primary};
  // 100 points above the primary's bottom edge, 200 high: its top is 600 down from the top.
  EXPECT_EQ(topLeftRect({10, 100, 300, 200}, screens), (RectD{10, 600, 300, 200}));
  // 900 - (900 + 1080) = -1080, so a screen above the primary gets a negative top.
  EXPECT_EQ(topLeftRect(above, screens), (RectD{0, -1080, 1920, 1080}));
  // Without a screen at the origin the rectangle is its own reference.
  const RectD elsewhere[] = {above};
  EXPECT_EQ(topLeftRect({10, 100, 300, 200}, elsewhere), (RectD{10, 0, 300, 200}));
}

TEST(WindowFitting, FindAXWindowFallsBackStepByStep) {
  Desk desk;
  desk.addWindow(1, {0, 0, 500, 400}, "Sketch 1");
  desk.addWindow(2, {0, 0, 500, 400}, "Sketch 2");
  desk.addWindow(3, {0, 0, 500, 400}, std::nullopt);
  desk.addWindow(4, {0, 0, 500, 400}, "Sketch 2", kPid + 1);  // another application's
  auto& control = desk.control;
  // Only kPid's windows are searched, and a title must match whole and with the same case.
  auto find = [&](std::string_view title) { return findAXWindow(control, kPid, title); };

  // The desktop lists front to back: 3, 2, 1 for this application.
  EXPECT_EQ(find(""), 3u) << "no focused window, no main window, several: the first";
  control.setFocusedWindow(kPid, 1);
  EXPECT_EQ(find(""), 1u) << "an empty title takes the focused window";
  EXPECT_EQ(find("Sketch 1"), 1u) << "the focused window by its title";
  EXPECT_EQ(find("Sketch 2"), 2u) << "another window by its title; others' windows not looked at";
  EXPECT_EQ(find("sketch 2"), 1u) << "case counts: no match, so the focused window";
  EXPECT_EQ(find("Sketch"), 1u) << "no prefix match";
  control.setMainWindow(kPid, 2);
  // With both set, an unmatched title goes to the main window ahead of the focused one, whereas an
  // empty title went to the focused one.
  EXPECT_EQ(find("Nothing"), 2u) << "no match: the main window";
  control.setMainWindow(kPid, std::nullopt);
  control.setFocusedWindow(kPid, std::nullopt);
  EXPECT_EQ(find("Nothing"), 3u) << "no match, no focus, no main: the first";

  desk.desktop.closeWindow(3);
  desk.desktop.closeWindow(2);
  EXPECT_EQ(find("Nothing"), 1u) << "one window, no focus: the first";

  control.setFocusedWindow(kPid, 1);
  control.failWindowList(kPid, true);
  // With no window list no title can match, so the focused window is the only answer left.
  EXPECT_EQ(find("Nothing"), 1u) << "no window list: the focused window";
  control.setFocusedWindow(kPid, std::nullopt);
  EXPECT_EQ(find("Nothing"), std::nullopt);
  EXPECT_EQ(findAXWindow(control, kPid + 7, ""), std::nullopt) << "an application without windows";
}

TEST(WindowFitting, FindAXWindowMatchesCanonicallyEquivalentTitles) {
  Desk desk;
  desk.addWindow(1, {0, 0, 500, 400}, "Caf\u00e9 menu");  // precomposed é
  desk.addWindow(2, {0, 0, 500, 400}, "Other");
  // The decomposed spelling still finds window 1: titles compare by canonical equivalence, not
  // byte by byte.
  EXPECT_EQ(findAXWindow(desk.control, kPid, "Cafe\u0301 menu"), 1u);  // e + combining acute
  // Window 2 was added last, so it lists first and is the fallback.
  EXPECT_EQ(findAXWindow(desk.control, kPid, "Cafe menu"), 2u) << "accents count: the first";
}

TEST(WindowFitting, FindAXWindowAnswersNothingWithoutControl) {
  Desk desk;
  desk.addWindow(1, {0, 0, 500, 400}, "A");
  desk.control.setFocusedWindow(kPid, 1);
  // Without trust, neither the focused window nor a matching title is answered.
  desk.control.setTrusted(false);
  EXPECT_EQ(findAXWindow(desk.control, kPid, ""), std::nullopt);
  EXPECT_EQ(findAXWindow(desk.control, kPid, "A"), std::nullopt);
}

TEST(WindowFitting, PrimaryWindowPrefersOnScreenThenLarger) {
  Desk desk;
  // Being off screen ranks it below every on-screen window, whatever its size.
  desk.addWindow(1, {0, 0, 1600, 1000}, "Big, other Space", kPid, false);
  desk.addWindow(2, {0, 0, 300, 200}, "Small", kPid, true);
  // Below 100 wide or 60 high a window is passed over; 100 x 60 itself still counts, as the next
  // test shows.
  desk.addWindow(3, {0, 0, 99, 800}, "Too narrow", kPid, true);
  desk.addWindow(4, {0, 0, 800, 59}, "Too low", kPid, true);
  // Another application's window is ignored, however large.
  desk.addWindow(5, {0, 0, 2000, 2000}, "Someone else's", kPid + 1, true);
  EXPECT_EQ(primaryWindow(desk.catalog, kPid), (PrimaryWindow{2, "Small"}));

  desk.addWindow(6, {0, 0, 400, 300}, std::nullopt, kPid, true);
  // 400 x 300 = 120000 beats 300 x 200 = 60000, and an untitled window answers with an empty
  // title.
  EXPECT_EQ(primaryWindow(desk.catalog, kPid), (PrimaryWindow{6, ""})) << "larger, untitled";
  desk.addWindow(7, {0, 0, 300, 400}, "Same area, later", kPid, true);
  desk.desktop.closeWindow(6);
  // Re-added, window 6 now lists ahead of window 7, so the tie at 120000 goes to 6.
  desk.addWindow(6, {0, 0, 400, 300}, "Same area, first", kPid, true);
  EXPECT_EQ(primaryWindow(desk.catalog, kPid), (PrimaryWindow{6, "Same area, first"}))
      << "ties keep the earlier window";
  EXPECT_EQ(primaryWindow(desk.catalog, kPid + 9), std::nullopt);
}

TEST(WindowFitting, PrimaryWindowPassesOverWindowsMissingMembers) {
  Desk desk;
  desk.desktop.addWindow(
      {1, kPid, "Sketch", std::nullopt, RectD{0, 0, 900, 900}, true, "No layer"});
  desk.desktop.addWindow({2, kPid, "Sketch", 0, std::nullopt, true, "No bounds"});
  desk.desktop.addWindow({3, kPid, "Sketch", 3, RectD{0, 0, 900, 900}, true, "A panel"});
  desk.desktop.addWindow({4, std::nullopt, "Sketch", 0, RectD{0, 0, 900, 900}, true, "No owner"});
  desk.desktop.addWindow({5, kPid, "Sketch", 0, RectD{0, 0, 200, 200}, std::nullopt, "No flag"});
  // Windows 1 to 4 lack a layer, bounds or owner, or sit on layer 3, so only window 5 is left,
  // despite its missing on-screen flag.
  EXPECT_EQ(primaryWindow(desk.catalog, kPid), (PrimaryWindow{5, "No flag"}));
  // At exactly 100 x 60 and on screen, it outranks the larger window 5.
  desk.desktop.addWindow({6, kPid, "Sketch", 0, RectD{0, 0, 100, 60}, true, "Smallest allowed"});
  EXPECT_EQ(primaryWindow(desk.catalog, kPid), (PrimaryWindow{6, "Smallest allowed"}))
      << "on screen beats a window whose flag is missing";
}

}  // namespace
}  // namespace qel::host::sources
