// The quick-stamp area without windows: the area under the pointer (clipped, integral), the size
// steps and their bounds, previews at most every 0.05 s from moves and at once from size steps,
// which screen Return stamps on, and the one answer per opening.
#include "sources/QuickRegionController.hpp"

#include <gtest/gtest.h>

#include "RecordingOverlays.hpp"
#include "doubles/platform/RectPrinting.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {
namespace {

using namespace std::chrono_literals;
using base::RectD;
using base::SizeD;
using settings::ScreenArea;
namespace keys = platform::keycodes;

// Two simulated displays side by side: 1 at the origin, 2 to its right from x 1440.
class QuickRegionTest : public ::testing::Test {
 protected:
  QuickRegionTest() {
    desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 1440, 900}));
    desktop.addDisplay(doubles::SimDisplay::make(2, {1440, 0, 1920, 1080}));
  }
  // Opens the stamp at the given size, recording resizes, previews and answers.
  void begin(SizeD size = {960, 720}) {
    stamp.begin(
        size, [this](SizeD resized) { sizes.push_back(resized); },
        [this](const ScreenArea& area) { previews.push_back(area); },
        [this](std::optional<ScreenArea> answer) {
          answers.push_back(answer);
          // How many overlays are still up at the moment of answering; 99 until an answer comes.
          overlaysUpAtAnswer = overlays.up;
        });
  }
  QuickRegionScreen& screen(std::size_t index) { return *stamp.screens().at(index); }
  // False when no key handler is installed, which is how a closed stamp shows; codes go through
  // macKey.
  bool key(std::uint16_t code) { return overlays.input.key && overlays.input.key(macKey(code)); }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  RecordingOverlays overlays;
  QuickRegionController stamp{displays, overlays, loop.clock()};
  std::vector<SizeD> sizes;
  std::vector<ScreenArea> previews;
  std::vector<std::optional<ScreenArea>> answers;
  std::size_t overlaysUpAtAnswer = 99;
};

TEST_F(QuickRegionTest, TheAreaIsTheStampCentredOnThePointerClippedToItsDisplay) {
  begin();
  EXPECT_EQ(stamp.region(screen(0)), std::nullopt) << "no pointer yet";
  screen(0).pointerMoved({100, 100});
  // At (100, 100) the 960 × 720 stamp spans -380…580 and -260…460, clipped to 0, 0, 580, 460.
  EXPECT_EQ(stamp.region(screen(0)), (RectD{0, 0, 580, 460}));
  screen(0).pointerMoved({700.5, 450.25});
  // The origin 220.5, 90.25 rounds down and the far edge 1180.5, 810.25 rounds up, giving 961 ×
  // 721.
  EXPECT_EQ(stamp.region(screen(0)), (RectD{220, 90, 961, 721}));
  key(keys::kEscapeKey);
  begin({200, 150});
  screen(0).pointerMoved({1520, 450});
  // At x 1520 the 200-wide stamp spans 1420…1620 and only 20 points lie on display 1, too few for
  // an area.
  EXPECT_EQ(stamp.region(screen(0)), std::nullopt) << "20 points on the display";
  screen(0).pointerMoved({1440, 450});
  // At 1440 it spans 1340…1540; clipped at 1440 it keeps 100 points.
  EXPECT_EQ(stamp.region(screen(0)), (RectD{1340, 375, 100, 150})) << "nothing of other displays";
}

TEST_F(QuickRegionTest, SizeStepsStayWithinTheirBoundsAndReportTheNewSize) {
  struct Case {
    SizeD before;
    std::uint16_t key;
    SizeD after;
  };
  // Keys step by 40 × 30, then clamp into 200 × 150 … 4000 × 4000: 100 × 50 steps to 140 × 80 and
  // is raised to the minimum.
  const std::vector<Case> cases{
      {{3990, 3990}, keys::kEqualKey, {4000, 4000}},
      {{3990, 3990}, keys::kKeypadPlusKey, {4000, 4000}},
      {{210, 160}, keys::kMinusKey, {200, 150}},
      {{210, 160}, keys::kKeypadMinusKey, {200, 150}},
      {{960, 720}, keys::kEqualKey, {1000, 750}},
      {{100, 50}, keys::kEqualKey, {200, 150}},  // a stored size below the bounds comes inside
  };
  for (const auto& c : cases) {
    begin(c.before);
    EXPECT_EQ(stamp.size(), c.before) << "taken as it is";
    EXPECT_TRUE(key(c.key));
    EXPECT_EQ(stamp.size(), c.after) << c.before.width;
    EXPECT_EQ(sizes.back(), c.after);
    EXPECT_EQ(screen(1).model().state().rectSize, c.after) << "every screen draws the new size";
    key(keys::kEscapeKey);
  }
}

TEST_F(QuickRegionTest, TheWheelGrowsOrShrinksInSmallerStepsAndGoesOn) {
  begin({960, 720});
  // The wheel steps 20 × 15 per call whatever the amount; only the sign counts, and 0 does
  // nothing.
  stamp.handleScroll(3);
  EXPECT_EQ(stamp.size(), (SizeD{980, 735}));
  stamp.handleScroll(0);
  stamp.handleScroll(-1);
  EXPECT_EQ(stamp.size(), (SizeD{940, 705}));
  EXPECT_EQ(sizes.size(), 3u);
  overlays.input.scroll(1);
  EXPECT_EQ(stamp.size(), (SizeD{960, 720})) << "the overlays' wheel reaches it";
}

TEST_F(QuickRegionTest, MovesPreviewAtMostEveryFiftyMillisecondsSizeStepsAtOnce) {
  begin();
  screen(0).pointerMoved({500, 400});
  loop.advanceBy(30ms);
  screen(0).pointerMoved({510, 400});
  // The first move previews at once: (500, 400) puts the stamp's origin at 20, 40.
  EXPECT_EQ(previews, (std::vector<ScreenArea>{{1, {20, 40, 960, 720}}}));
  loop.advanceBy(20ms);
  screen(0).pointerMoved({520, 400});
  EXPECT_EQ(previews.size(), 1u) << "exactly 0.05 s is not more than 0.05 s";
  loop.advanceBy(1ms);
  screen(0).pointerMoved({530, 400});
  EXPECT_EQ(previews.size(), 2u);
  key(keys::kEqualKey);
  EXPECT_EQ(previews.size(), 3u) << "right after a move";
  // The step previews at the last pointer, (530, 400), with 1000 × 750.
  EXPECT_EQ(previews.back(), (ScreenArea{1, {30, 25, 1000, 750}}));
  screen(1).pointerMoved({0, 0});
  EXPECT_EQ(previews.size(), 3u) << "the step left the time of the last move alone";
}

TEST_F(QuickRegionTest, AClickStampsWhereItIsReleasedAndAnswersOnce) {
  begin();
  screen(1).dragChanged({400, 300});
  screen(1).dragChanged({900, 600});
  screen(1).dragEnded({960, 540});
  // Screen 1's points are its own: (960, 540) centres 960 × 720 at 480, 180 on display 2.
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{ScreenArea{2, {480, 180, 960, 720}}}));
  EXPECT_EQ(overlaysUpAtAnswer, 0u);
  EXPECT_FALSE(stamp.isOpen());
  EXPECT_FALSE(key(keys::kEscapeKey)) << "no input once closed";
}

TEST_F(QuickRegionTest, AClickWhereTooLittleOfTheStampIsOnTheDisplayDoesNothing) {
  begin({200, 150});
  // At x -90 the 200-wide stamp covers -190…10, only 10 points of display 1, so the click is
  // dropped and the stamp stays open.
  screen(0).dragEnded({-90, 10});
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(stamp.isOpen());
}

TEST_F(QuickRegionTest, ReturnStampsOnTheScreenUnderThePointerElseTheFirstWithOne) {
  begin();
  // Return is consumed even when there is nowhere to stamp yet.
  EXPECT_TRUE(key(keys::kReturnKey));
  EXPECT_TRUE(answers.empty()) << "the pointer has not come over any overlay yet";
  screen(0).pointerMoved({700, 450});
  screen(0).pointerLeft();
  screen(1).pointerMoved({960, 540});
  EXPECT_EQ(screen(0).cursor(), (base::PointD{700, 450})) << "kept where it left";
  EXPECT_TRUE(key(keys::kKeypadEnterKey));
  EXPECT_EQ(answers.back(), (ScreenArea{2, {480, 180, 960, 720}})) << "the hovered screen";

  // Both screens left: Return falls back to screen 0, the first with a cursor.
  begin();
  screen(0).pointerMoved({700, 450});
  screen(1).pointerMoved({960, 540});
  screen(1).pointerLeft();
  screen(0).pointerLeft();
  key(keys::kReturnKey);
  EXPECT_EQ(answers.back(), (ScreenArea{1, {220, 90, 960, 720}})) << "none hovered: the first";
}

TEST_F(QuickRegionTest, ASecondOpeningWhileOpenIsIgnoredAndEscapeAnswersNone) {
  begin();
  bool secondAnswered = false;
  // A second begin while open is dropped whole: its size, callbacks and answer.
  stamp.begin({300, 300}, {}, {}, [&](auto) { secondAnswered = true; });
  EXPECT_EQ(stamp.size(), (SizeD{960, 720})) << "none of its arguments is kept";
  EXPECT_TRUE(key(keys::kEscapeKey));
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{std::nullopt}));
  EXPECT_FALSE(secondAnswered);
  EXPECT_FALSE(key(0)) << "closed: other keys were never consumed either";
}

}  // namespace
}  // namespace qel::host::sources
