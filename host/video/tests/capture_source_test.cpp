// Source texts, equality, the fallback rule and the two platform queries.
#include "video/CaptureSource.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/FakeClock.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::video {
namespace {

using base::RectD;
using Window = CaptureSource::WindowTarget;
using App = CaptureSource::AppTarget;

// Each case pairs a source with the exact text description() must return. Window text adds " —
// title" only when the title is non-empty, and keeps the separator and spaces even when the app
// name is empty. Region text prints each extent as a whole number from its absolute value, with
// the fraction cut off: 1279.6×719.4 gives 1279×719, a width of -800 gives 800, 0.5 gives 0, and
// 3e9 prints in full as 3000000000.
TEST(CaptureSourceText, EveryCase) {
  struct Case {
    CaptureSource source;
    const char* text;
  } cases[] = {
      {CaptureSource::display(1), "Display"},
      {CaptureSource::display(0xFFFFFFFF), "Display"},
      {CaptureSource::window({7, 42, "notes.txt", "Editor"}),
       "Window \u00B7 Editor \u2014 notes.txt"},
      {CaptureSource::window({7, 42, "", "Editor"}), "Window \u00B7 Editor"},
      {CaptureSource::window({7, 0, "", ""}), "Window \u00B7 "},
      {CaptureSource::window({7, 0, "Untitled", ""}), "Window \u00B7  \u2014 Untitled"},
      {CaptureSource::app({42, "org.kde.krita", "Krita", 1}), "App \u00B7 Krita"},
      {CaptureSource::region(1, {10, 20, 1279.6, 719.4}), "Area \u00B7 1279\u00D7719"},
      {CaptureSource::region(1, {0, 0, -800, 600}), "Area \u00B7 800\u00D7600"},
      {CaptureSource::region(1, {0, 0, 0.5, 3e9}), "Area \u00B7 0\u00D73000000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.source.description(), c.text);
}

// A NaN width and a height of 1e300 both print as a question mark, while 3e9 above still prints as
// a number.
TEST(CaptureSourceText, AreaThatHasNoWholeNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(CaptureSource::region(1, {0, 0, nan, 1e300}).description(), "Area \u00B7 ?\u00D7?");
}

// Equality covers the display id, the window title, the app target's optional second field
// (nullopt differs from a value) and the kind of source.
TEST(CaptureSourceEquality, MembersThatCount) {
  EXPECT_EQ(CaptureSource::display(1), CaptureSource::display(1));
  EXPECT_NE(CaptureSource::display(1), CaptureSource::display(2));
  EXPECT_NE(CaptureSource::window({7, 42, "a", "Ed"}), CaptureSource::window({7, 42, "b", "Ed"}));
  EXPECT_NE(CaptureSource::app({42, std::nullopt, "Krita", 1}),
            CaptureSource::app({42, "org.kde.krita", "Krita", 1}));
  EXPECT_EQ(CaptureSource::app({42, "k", "Krita", 1}), CaptureSource::app({42, "k", "Krita", 1}));
  // Sharing display 1 does not make a whole display equal to a region on it.
  EXPECT_NE(CaptureSource::display(1), CaptureSource::region(1, {0, 0, 100, 100}));
  // A rectangle with negative extents equals its standardised form.
  EXPECT_EQ(CaptureSource::region(1, {100, 100, -50, -40}),
            CaptureSource::region(1, {50, 60, 50, 40}));
  // Regions with the same rectangle but different displays differ.
  EXPECT_NE(CaptureSource::region(1, {0, 0, 50, 40}), CaptureSource::region(2, {0, 0, 50, 40}));
}

// fallbackIfDisplayGone(online, 1) gives nullopt while the source's display is in the online set,
// and the source for display 1 when it is not. For example, display 3 with {1, 2} online yields
// display(1).
TEST(CaptureSourceFallback, ByCase) {
  const std::set<DisplayId> online{1, 2};
  const auto main = CaptureSource::display(1);
  EXPECT_EQ(CaptureSource::display(2).fallbackIfDisplayGone(online, 1), std::nullopt);
  EXPECT_EQ(CaptureSource::display(3).fallbackIfDisplayGone(online, 1), main);
  // A region on a missing display falls back to the whole fallback display, not to a region of it.
  EXPECT_EQ(CaptureSource::region(3, {0, 0, 100, 100}).fallbackIfDisplayGone(online, 1), main);
  EXPECT_EQ(CaptureSource::region(2, {0, 0, 100, 100}).fallbackIfDisplayGone(online, 1),
            std::nullopt);
  // An application source looks only at its display, whatever its process.
  EXPECT_EQ(CaptureSource::app({999999, std::nullopt, "Gone", 2}).fallbackIfDisplayGone(online, 1),
            std::nullopt);
  // Process 42 is unchanged, yet display 3 is offline, so the source falls back.
  EXPECT_EQ(CaptureSource::app({42, std::nullopt, "Krita", 3}).fallbackIfDisplayGone(online, 1),
            main);
  // A window never falls back, even when no display is online.
  EXPECT_EQ(CaptureSource::window({7, 42, "", "Ed"}).fallbackIfDisplayGone({}, 1), std::nullopt);
  // With no display online even the fallback display's own source falls back, to itself.
  EXPECT_EQ(main.fallbackIfDisplayGone({}, 1), main);
}

// Both free functions read through catalogs over one SimDesktop. The display catalog also takes a
// manual serial queue on a fake clock, so nothing posted to it runs unless the test drains it.
TEST(CaptureSourceQueries, OnlineDisplaysAndWindowBounds) {
  doubles::FakeClock clock;
  runtime::SerialQueue main("main", clock, runtime::SerialQueue::Mode::Manual);
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays(desktop, main);
  doubles::SimWindowCatalog windows(desktop);
  desktop.addDisplay(doubles::SimDisplay::make(5, {0, 0, 1920, 1080}));
  desktop.addDisplay(doubles::SimDisplay::make(9, {1920, 0, 1280, 1024}));
  EXPECT_EQ(onlineDisplayIDs(displays), (std::set<DisplayId>{5, 9}));
  // When display queries fail, onlineDisplayIDs returns an empty set rather than an error.
  desktop.failDisplayQueries(base::PlatformError{"x", 1, "no"});
  EXPECT_TRUE(onlineDisplayIDs(displays).empty());

  platform::WindowInfo w;
  w.windowId = 77;
  w.bounds = RectD{10, 20, 300, 200};
  desktop.addWindow(w);
  w.windowId = 78;
  // Window 78 is listed without bounds. windowBounds returns nullopt for it, just as it does for
  // window 77 once that window is closed.
  w.bounds.reset();
  desktop.addWindow(w);
  EXPECT_EQ(windowBounds(windows, 77), (RectD{10, 20, 300, 200}));
  EXPECT_EQ(windowBounds(windows, 78), std::nullopt);
  desktop.closeWindow(77);
  EXPECT_EQ(windowBounds(windows, 77), std::nullopt);
}

}  // namespace
}  // namespace qel::host::video
