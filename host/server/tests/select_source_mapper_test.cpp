// The tablet's source choice: members checked, regions mapped through the content rectangle onto
// the display that holds their centre.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "server/SelectSourceMapper.hpp"

namespace qel::host::server {
namespace {

using base::RectD;
using Kind = protocol::SelectSourceMessage::Kind;
using M = SelectSourceMapper;

// Display id used as the main display; map() passes it as the fallback for a centre that lies on
// no display.
constexpr std::uint32_t kMain = 1;
constexpr std::uint32_t kSide = 2;
// The main display spans 0..1920 by 0..1080 and the side display sits to its right from x = 1920,
// so a point belongs to at most one of them.
const M::DisplayBounds kDisplays[] = {{kMain, {0, 0, 1920, 1080}}, {kSide, {1920, 0, 1440, 900}}};
// Content that covers the main display exactly, so region fractions scale by 1920 across and 1080
// down.
const RectD kContent{0, 0, 1920, 1080};

// Builds a region choice with all four fractions set; a test can reset one member afterwards to
// see a missing value refused.
protocol::SelectSourceMessage region(double x, double y, double w, double h) {
  protocol::SelectSourceMessage m;
  m.kind = Kind::region;
  m.x = x;
  m.y = y;
  m.w = w;
  m.h = h;
  return m;
}

// Every case maps against the same two displays with kMain as the fallback; only the content
// rectangle varies.
M::Action map(const protocol::SelectSourceMessage& m, RectD content = kContent) {
  return M::map(m, content, kDisplays, kMain);
}

// Worked cases: the middle quarter is 0.25 * 1920 = 480, 0.25 * 1080 = 270, 0.5 * 1920 = 960 and
// 0.5 * 1080 = 540. Outward rounding takes 0.1001 * 1920 = 192.19 down to 192 and the right edge
// 0.4001 * 1920 = 768.19 up to 769, giving width 577. The clipped case starts at 1728, 972 and
// keeps only the 192 x 108 left before the main display's edge. A region on the side display comes
// back in that display's own coordinates. Below some minimum size, 19.2 or 29.5 points, a region
// is ignored, while 33.75 points round out to 34.
TEST(SelectSourceMapper_Region, MapsFractionsOntoTheDisplayHoldingTheCentre) {
  struct Case {
    const char* what;
    protocol::SelectSourceMessage message;
    RectD content;
    M::Action expected;
  };
  const Case cases[] = {
      {"the middle quarter", region(0.25, 0.25, 0.5, 0.5), kContent,
       M::StreamRegion{kMain, {480, 270, 960, 540}}},
      {"content on the side display: local to it",
       region(0, 0, 0.5, 0.5),
       {1920, 0, 1440, 900},
       M::StreamRegion{kSide, {0, 0, 720, 450}}},
      {"clipped by its display's edge", region(0.9, 0.9, 0.2, 0.2), kContent,
       M::StreamRegion{kMain, {1728, 972, 192, 108}}},
      {"made integral outward", region(0.1001, 0.1001, 0.3, 0.3), kContent,
       M::StreamRegion{kMain, {192, 108, 577, 325}}},
      {"centre on no display: the main display",
       region(0, 0, 1, 1),
       {0, 2000, 400, 400},
       M::Ignore{}},  // clipped to nothing on the main display
      {"w of 0.01", region(0.2, 0.2, 0.01, 0.5), kContent, M::Ignore{}},
      {"h of 0", region(0.2, 0.2, 0.5, 0), kContent, M::Ignore{}},
      // Centres below every display: the main display, clipped at its bottom edge.
      {"clips to 29.5 points", region(0.1, 0.97265625, 0.5, 0.0625), kContent, M::Ignore{}},
      {"clips to 33.75 points", region(0.1, 0.96875, 0.5, 0.0625), kContent,
       M::StreamRegion{kMain, {192, 1046, 960, 34}}},
      {"NaN width", region(0, 0, std::nan(""), 0.5), kContent, M::Ignore{}},
      {"infinite origin", region(std::numeric_limits<double>::infinity(), 0, 0.5, 0.5), kContent,
       M::Ignore{}},
      {"huge size overflows", region(0, 0, 1e308, 1e308), kContent, M::Ignore{}},
  };
  // The case name is streamed with each failure so the row that broke is named.
  for (const auto& c : cases)
    EXPECT_EQ(map(c.message, c.content), c.expected) << c.what;

  auto missing = region(0.25, 0.25, 0.5, 0.5);
  // Resetting h leaves one of the four members absent, which is refused even though the other
  // three are valid.
  missing.h.reset();
  EXPECT_EQ(map(missing), M::Action(M::Ignore{}));
}

TEST(SelectSourceMapper_Members, RequiredMembersAndRangesAreChecked) {
  // Sets the kind and then lets `fill` set only the members a case names; every other member stays
  // unset.
  auto message = [](Kind kind, auto fill) {
    protocol::SelectSourceMessage m;
    m.kind = kind;
    fill(m);
    return m;
  };
  // Leaves every member unset, for kinds that need none or to show a required member missing.
  auto none = [](protocol::SelectSourceMessage&) {};
  struct Case {
    const char* what;
    protocol::SelectSourceMessage message;
    M::Action expected;
  };
  const Case cases[] = {
      {"full display", message(Kind::fullDisplay, none), M::SetDisplay{kMain}},
      {"display", message(Kind::display, [](auto& m) { m.displayID = kSide; }),
       M::SetDisplay{kSide}},
      {"display without id", message(Kind::display, none), M::SetDisplay{kMain}},
      {"app",
       message(Kind::app,
               [](auto& m) {
                 m.pid = 40;
                 m.bundleID = "org.kde.krita";
                 m.name = "Krita";
               }),
       M::StreamApp{40, "org.kde.krita", "Krita"}},
      {"app without name", message(Kind::app, [](auto& m) { m.pid = 40; }),
       M::StreamApp{40, std::nullopt, "App"}},
      {"app without pid", message(Kind::app, [](auto& m) { m.name = "Krita"; }), M::Ignore{}},
      {"app pid 0", message(Kind::app, [](auto& m) { m.pid = 0; }), M::Ignore{}},
      {"app pid -1", message(Kind::app, [](auto& m) { m.pid = -1; }), M::Ignore{}},
      {"window",
       message(Kind::window,
               [](auto& m) {
                 m.windowID = 7;
                 m.pid = 40;
                 m.title = "Canvas";
                 m.name = "Sketch";
               }),
       M::PickWindow{{7, 40, "Canvas", "Sketch"}}},
      {"window, only its id", message(Kind::window, [](auto& m) { m.windowID = 7; }),
       M::PickWindow{{7, 0, "", ""}}},
      {"window without id", message(Kind::window, [](auto& m) { m.pid = 40; }), M::Ignore{}},
      {"window id 0", message(Kind::window, [](auto& m) { m.windowID = 0; }), M::Ignore{}},
      {"window owner negative",
       message(Kind::window,
               [](auto& m) {
                 m.windowID = 7;
                 m.pid = -5;
               }),
       M::Ignore{}},
  };
  // Each row checks one member rule. A display without an id falls back to kMain. An app needs a
  // positive pid and is named "App" without a name. A window needs a nonzero id and a pid that is
  // not negative, with its other members defaulting to 0 or empty.
  for (const auto& c : cases)
    EXPECT_EQ(map(c.message), c.expected) << c.what;
}

}  // namespace
}  // namespace qel::host::server
