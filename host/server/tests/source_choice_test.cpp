// What to stream, chosen on this computer through the global shortcuts: the area selector with
// the last region, the quick-stamp area whose previews the stream follows (moving the running
// capture when only the place changes), cancelling back to the source before, and the main
// display whole.
#include <gtest/gtest.h>

#include "TabletWorld.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::server {
namespace {

using platform::DefaultsValue;
using settings::ScreenArea;
using video::CaptureSource;

// The main display's id, which is also the first number stored in "lastRegion".
constexpr std::uint32_t kMain = 7;

class SourceChoiceTest : public ::testing::Test, public server::TabletWorld {
 protected:
  SourceChoiceTest() : TabletWorld(smallMainDisplay) {}
  // Reads "lastRegion" back through settings::loadLastRegion, as the fixture's defaults hold it.
  std::optional<ScreenArea> lastRegion() { return settings::loadLastRegion(*sim.defaults); }
  const CaptureSource& active() { return server->published().state().activeSource; }
};

TEST_F(SourceChoiceTest, TheAreaShortcutOpensTheSelectorWithTheLastRegionAndStreamsTheAnswer) {
  start();
  ASSERT_TRUE(hotKeys.press("region"));
  ASSERT_EQ(regionSelector.shownWith.size(), 1u);
  EXPECT_EQ(regionSelector.shownWith[0], std::nullopt) << "nothing remembered yet";
  // The selector's answer becomes a region source, and is stored as the array [display, x, y,
  // width, height].
  regionSelector.completion(ScreenArea{kMain, {10, 20, 64, 48}});
  loop.runUntilIdle();
  EXPECT_EQ(active(), CaptureSource::region(kMain, {10, 20, 64, 48}));
  EXPECT_EQ(sim.defaults->object("lastRegion"),
            DefaultsValue(DefaultsValue::Array{7.0, 10.0, 20.0, 64.0, 48.0}));

  hotKeys.press("region");
  EXPECT_EQ(regionSelector.shownWith.back(), (ScreenArea{kMain, {10, 20, 64, 48}}));
  server->stream().setActiveSource(CaptureSource::display(kMain));
  // The active source was changed by hand first, so the check shows that a cancel leaves the
  // current source and does not restore an earlier one.
  regionSelector.completion(std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(active(), CaptureSource::display(kMain)) << "a cancelled selector changes nothing";
}

TEST_F(SourceChoiceTest, AnUnusableLastRegionOpensTheSelectorWithNone) {
  using Array = DefaultsValue::Array;
  // Stored display ids: 1e10 and -5.0 are rejected and the selector opens with none; 2.9 is
  // truncated to display 2.
  const std::vector<std::pair<DefaultsValue, std::optional<ScreenArea>>> cases{
      {Array{1e10, 0.0, 0.0, 100.0, 100.0}, std::nullopt},
      {Array{-5.0, 0.0, 0.0, 100.0, 100.0}, std::nullopt},
      {Array{2.9, 10.0, 20.0, 300.0, 200.0}, ScreenArea{2, {10, 20, 300, 200}}},
  };
  start();
  for (const auto& [stored, expected] : cases) {
    sim.defaults->set("lastRegion", stored);
    hotKeys.press("region");
    EXPECT_EQ(regionSelector.shownWith.back(), expected);
  }
}

TEST_F(SourceChoiceTest, TheQuickStampFollowsThePointerAndIsStampedOrCancelled) {
  sim.defaults->set("quickRegionWidth", 200.0);
  sim.defaults->set("quickRegionHeight", 150.0);
  start();
  connectTablet();
  ASSERT_TRUE(server->published().state().isStreaming);
  const auto before = active();
  ASSERT_TRUE(hotKeys.press("quickRegion"));
  // The quick stamp begins with the size stored in the defaults, 200×150.
  ASSERT_EQ(quickRegion.begunWith, (std::vector<base::SizeD>{{200, 150}}));

  quickRegion.onPreview(ScreenArea{kMain, {0, 0, 200, 150}});
  loop.runUntilIdle();
  EXPECT_EQ(active(), CaptureSource::region(kMain, {0, 0, 200, 150}));
  // Counts capture starts so far, to tell a moved capture from a restarted one.
  const auto starts = sim.screenCapture->started().size();
  // The same size on the same display: the running capture moves, nothing restarts.
  quickRegion.onPreview(ScreenArea{kMain, {60, 40, 200, 150}});
  loop.runUntilIdle();
  EXPECT_EQ(sim.screenCapture->started().size(), starts);
  EXPECT_EQ(sim.screenCapture->sourceRectUpdates().back(), (base::RectD{60, 40, 200, 150}));
  EXPECT_EQ(active(), CaptureSource::region(kMain, {0, 0, 200, 150})) << "left as it was";
  // A new size restarts the stream on the new area.
  quickRegion.onResize({240, 180});
  // A resize is published in the state and saved to the defaults at once, without running the
  // loop.
  EXPECT_EQ(server->published().state().quickRegionWidth, 240);
  EXPECT_EQ(sim.defaults->object("quickRegionHeight"), DefaultsValue(180.0));
  // The new preview differs in size from the active area, so the capture restarts and the source
  // changes.
  quickRegion.onPreview(ScreenArea{kMain, {40, 30, 240, 180}});
  loop.runUntilIdle();
  EXPECT_GT(sim.screenCapture->started().size(), starts);
  EXPECT_EQ(active(), CaptureSource::region(kMain, {40, 30, 240, 180}));

  quickRegion.completion(std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(active(), before) << "cancelled: back to what streamed before";
  // A cancelled stamp does not save a region.
  EXPECT_EQ(lastRegion(), std::nullopt);

  hotKeys.press("quickRegion");
  EXPECT_EQ(quickRegion.begunWith.back(), (base::SizeD{240, 180})) << "the size kept";
  quickRegion.completion(ScreenArea{kMain, {8, 9, 240, 180}});
  loop.runUntilIdle();
  EXPECT_EQ(active(), CaptureSource::region(kMain, {8, 9, 240, 180}));
  // A finished stamp becomes the active source and is saved as the last region.
  EXPECT_EQ(lastRegion(), (ScreenArea{kMain, {8, 9, 240, 180}}));
}

TEST_F(SourceChoiceTest, APreviewWhileNothingStreamsSetsTheSourceEvenAtTheSamePlace) {
  start();
  hotKeys.press("quickRegion");
  quickRegion.onPreview(ScreenArea{kMain, {0, 0, 200, 150}});
  quickRegion.onPreview(ScreenArea{kMain, {10, 0, 200, 150}});
  loop.runUntilIdle();
  // With no stream running, no capture is moved; each preview just replaces the source, so the
  // last one wins.
  EXPECT_TRUE(sim.screenCapture->sourceRectUpdates().empty());
  EXPECT_EQ(active(), CaptureSource::region(kMain, {10, 0, 200, 150}));
}

TEST_F(SourceChoiceTest, TheFullDisplayShortcutStreamsTheMainDisplay) {
  start();
  server->stream().setActiveSource(CaptureSource::region(kMain, {0, 0, 64, 64}));
  // The shortcut replaces any region with display kMain as a whole.
  hotKeys.press("fullDisplay");
  loop.runUntilIdle();
  EXPECT_EQ(active(), CaptureSource::display(kMain));
}

}  // namespace
}  // namespace qel::host::server
