// The area selector without windows: the hit test and the drag modes of one screen, the
// selections of several screens, the keys, confirming (clipped to the display, integral, at
// least 32 x 32) and the one answer per opening.
#include "sources/RegionSelectorController.hpp"

#include <gtest/gtest.h>

#include "RecordingOverlays.hpp"
#include "doubles/platform/RectPrinting.hpp"
#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/KeyCodes.hpp"

namespace qel::host::sources {
namespace {

using base::PointD;
using base::RectD;
using settings::ScreenArea;
namespace keys = platform::keycodes;

// A press within just under 14 points of a handle grabs it: 13.9 right of the top-left corner
// resizes, while 14 right of it, still on the rectangle, moves. Each ResizeDrag carries the point
// that stays put, such as the opposite corner {300, 200} for topLeft. Each MoveDrag carries the
// press and the selection's origin. A press on an edge away from its handles, as at {300, 114},
// starts a new selection.
TEST(RegionDrag, APressNearAHandleResizesInsideMovesOutsideCreates) {
  const RectD s{100, 100, 200, 100};
  struct Case {
    PointD start;
    DragMode mode;
  };
  const std::vector<Case> cases{
      {{100 + 13.9, 100}, ResizeDrag{RegionHandle::topLeft, {300, 200}}},
      {{114, 100}, MoveDrag{{114, 100}, {100, 100}}},
      {{200, 92}, ResizeDrag{RegionHandle::top, {100, 200}}},
      {{300, 150}, ResizeDrag{RegionHandle::right, {100, 100}}},
      {{295, 205}, ResizeDrag{RegionHandle::bottomRight, {100, 100}}},
      {{100, 200}, ResizeDrag{RegionHandle::bottomLeft, {300, 100}}},
      {{200, 150}, MoveDrag{{200, 150}, {100, 100}}},
      {{400, 150}, CreateDrag{{400, 150}}},
      {{300, 114}, CreateDrag{{300, 114}}},  // beside the right edge, 14 from any handle
  };
  for (const auto& c : cases)
    EXPECT_EQ(hitTestHandle(s, c.start), c.mode) << c.start.x << "," << c.start.y;
  // With no selection there is nothing to grab, so any press creates.
  EXPECT_EQ(hitTestHandle(std::nullopt, {5, 5}), DragMode(CreateDrag{{5, 5}}));
  // On a tiny selection the handles overlap: the first in order wins.
  EXPECT_EQ(hitTestHandle(RectD{50, 50, 6, 6}, {53, 53}),
            DragMode(ResizeDrag{RegionHandle::topLeft, {56, 56}}));
}

TEST(RegionDrag, EachModeShapesTheSelectionWithoutClampingOrRounding) {
  const RectD s{100, 100, 200, 100};
  // A create drag spans its start and the pointer in whichever direction: from {50, 60} to {10.5,
  // 200} gives x 10.5, width 50 − 10.5 = 39.5 and height 200 − 60 = 140, the fraction kept.
  EXPECT_EQ(applyDrag(CreateDrag{{50, 60}}, s, {10.5, 200}), (RectD{10.5, 60, 39.5, 140}));
  // A move keeps the size and shifts the origin by the pointer's travel, −200 and +10, which
  // leaves it at x −100, off the screen.
  EXPECT_EQ(applyDrag(MoveDrag{{150, 150}, {100, 100}}, s, {-50, 160}),
            (RectD{-100, 110, 200, 100}));
  // The right handle dragged past the left edge flips the selection over it.
  EXPECT_EQ(applyDrag(ResizeDrag{RegionHandle::right, {100, 100}}, s, {40, 999}),
            (RectD{40, 100, 60, 100}));
  // An edge handle changes one axis only: the x of 999 is ignored, and y runs from the fixed 200
  // to 250.
  EXPECT_EQ(applyDrag(ResizeDrag{RegionHandle::top, {100, 200}}, s, {999, 250}),
            (RectD{100, 200, 200, 50}));
  // Past its fixed corner on both axes, the top-left handle flips the selection to span 300..350
  // by 200..250.
  EXPECT_EQ(applyDrag(ResizeDrag{RegionHandle::topLeft, {300, 200}}, s, {350, 250}),
            (RectD{300, 200, 50, 50}));
  EXPECT_EQ(applyDrag(MoveDrag{{0, 0}, {0, 0}}, std::nullopt, {5, 5}), std::nullopt);
}

// Two simulated displays sit side by side, ids 1 and 2. Selections and answers are in each
// display's own coordinates, as the clipping to 1440 × 900 and the remembered area on display 2
// show.
class RegionSelectorTest : public ::testing::Test {
 protected:
  RegionSelectorTest() {
    desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 1440, 900}));
    desktop.addDisplay(doubles::SimDisplay::make(2, {1440, 0, 1920, 1080}));
  }
  void open(std::optional<ScreenArea> remembered = std::nullopt) {
    // Each answer is recorded together with how many overlays were still up when it arrived.
    selector.show(remembered, [this](std::optional<ScreenArea> answer) {
      answers.push_back(answer);
      overlaysUpAtAnswer = overlays.up;
    });
  }
  RegionScreen& screen(std::size_t index) { return *selector.screens().at(index); }
  // A drag from `from` to `to` on a screen, as the overlay reports it.
  void drag(RegionScreen& on, PointD from, PointD to) {
    on.dragChanged(from, from);
    on.dragChanged(from, to);
    on.dragEnded();
  }
  // Returns false while no key handler is installed, so a key sent to a closed selector counts as
  // not consumed.
  bool key(std::uint16_t code, std::uint8_t modifiers = 0) {
    return overlays.input.key && overlays.input.key(macKey(code, modifiers));
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  RecordingOverlays overlays;
  RegionSelectorController selector{displays, overlays};
  std::vector<std::optional<ScreenArea>> answers;
  // Starts at 99 so that a recorded 0 can only come from an answer.
  std::size_t overlaysUpAtAnswer = 99;
};

TEST_F(RegionSelectorTest, OpensAnOverlayPerDisplayAndAnswersOnceAfterTheyAreGone) {
  open();
  // One overlay per display in display order, then key input.
  EXPECT_EQ(overlays.log, (std::vector<std::string>{"show 1", "show 2", "input"}));
  EXPECT_TRUE(selector.isOpen());
  bool secondCalled = false;
  selector.show(std::nullopt, [&](auto) { secondCalled = true; });
  EXPECT_EQ(overlays.log.size(), 3u) << "a second opening does nothing";
  EXPECT_TRUE(key(keys::kEscapeKey));
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{std::nullopt}));
  // The answer runs only after both overlays are taken down and key input has ended.
  EXPECT_EQ(overlaysUpAtAnswer, 0u);
  EXPECT_EQ(overlays.log, (std::vector<std::string>{"show 1", "show 2", "input", "end input",
                                                    "take down 1", "take down 2"}));
  EXPECT_FALSE(selector.isOpen());
  EXPECT_FALSE(secondCalled);
}

TEST_F(RegionSelectorTest, ADragThatStartsOnOneScreenClearsTheOthers) {
  open();
  drag(screen(0), {10, 10}, {200, 150});
  ASSERT_EQ(screen(0).selection(), (RectD{10, 10, 190, 140}));
  // The first report of a drag on the second screen starts it there, and that alone clears the
  // first screen.
  screen(1).dragChanged({50, 50}, {50, 50});
  EXPECT_EQ(screen(0).selection(), std::nullopt) << "cleared as the drag starts";
  EXPECT_EQ(screen(1).selection(), (RectD{50, 50, 0, 0}));
  screen(1).dragEnded();
  EXPECT_EQ(screen(1).selection(), std::nullopt) << "a click leaves no selection";
  // The height of 250 does not save it: a width of 7.9 is enough to drop the selection when the
  // drag ends.
  drag(screen(1), {50, 50}, {57.9, 300});
  EXPECT_EQ(screen(1).selection(), std::nullopt) << "under 8 points wide";
  EXPECT_EQ(screen(1).dragMode(), std::nullopt);
}

TEST_F(RegionSelectorTest, ArrowsNudgeTheFirstSelectionAndAreAlwaysConsumed) {
  open();
  EXPECT_TRUE(key(keys::kUpArrowKey)) << "no selection: consumed, nothing moves";
  drag(screen(1), {100, 100}, {300, 200});
  // Modifier bit 1 makes an arrow step 10 points instead of 1, so y goes from 100 to 90.
  EXPECT_TRUE(key(keys::kUpArrowKey, 1));
  EXPECT_EQ(screen(1).selection(), (RectD{100, 90, 200, 100}));
  EXPECT_TRUE(key(keys::kLeftArrowKey));
  EXPECT_TRUE(key(keys::kDownArrowKey));
  EXPECT_TRUE(key(keys::kRightArrowKey, 1));
  // Left 1, down 1, right 10: x 100 − 1 + 10 = 109 and y 90 + 1 = 91, with the size unchanged.
  EXPECT_EQ(screen(1).selection(), (RectD{109, 91, 200, 100}));
  EXPECT_FALSE(key(0)) << "other keys go on";
  EXPECT_FALSE(key(keys::kEqualKey, 8));
}

TEST_F(RegionSelectorTest, ConfirmingNeedsThirtyTwoPointsAndAnswersTheIntegralArea) {
  open();
  drag(screen(0), {0, 0}, {31, 200});
  // Return is consumed even when the selection is refused.
  EXPECT_TRUE(key(keys::kReturnKey));
  EXPECT_TRUE(answers.empty()) << "31 x 200 is too small";
  screen(0).setSelection(RectD{10.4, 20.6, 100.2, 50.1});
  EXPECT_TRUE(key(keys::kKeypadEnterKey, 8));
  // The area is rounded outward: 10.4 and 20.6 go down to 10 and 20, and the far edges 110.6 and
  // 70.7 go up to 111 and 71, so the size is 101 × 51.
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{ScreenArea{1, {10, 20, 101, 51}}}));
}

TEST_F(RegionSelectorTest, OnlyWhatLiesOnTheDisplayIsStreamed) {
  open();
  // Dragged off the bottom-right corner of the first display.
  drag(screen(0), {1400, 850}, {1600, 1000});
  screen(0).confirm();
  // Clipped to the 1440 × 900 display, the drag keeps 1400..1440 by 850..900. That is 40 × 50, at
  // least 32 each way, so it is answered.
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{ScreenArea{1, {1400, 850, 40, 50}}}));
  open();
  drag(screen(0), {1420, 100}, {1700, 400});  // 20 points on the display
  // Clipped to 1420..1440 it is only 20 wide, so confirm neither answers nor closes.
  screen(0).confirm();
  drag(screen(0), {-300, -300}, {-10, -10});  // none of it
  screen(0).confirm();
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(selector.isOpen());
}

TEST_F(RegionSelectorTest, TheRememberedAreaIsShownOnItsDisplayAndCanBeConfirmedAtOnce) {
  open(ScreenArea{2, {10, 20, 300, 200}});
  EXPECT_EQ(screen(0).selection(), std::nullopt);
  // The remembered area appears unchanged on the screen of display 2, and Return confirms it as it
  // is.
  EXPECT_EQ(screen(1).selection(), (RectD{10, 20, 300, 200}));
  EXPECT_TRUE(key(keys::kReturnKey));
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{ScreenArea{2, {10, 20, 300, 200}}}));
  // Display 9 is not among the two, so no screen takes the area.
  open(ScreenArea{9, {10, 20, 300, 200}});
  EXPECT_EQ(screen(0).selection(), std::nullopt) << "a display that is not there shows nothing";
  EXPECT_EQ(screen(1).selection(), std::nullopt);
}

TEST_F(RegionSelectorTest, TheAnswerMayOpenTheSelectorAgain) {
  selector.show(std::nullopt, [this](std::optional<ScreenArea> answer) {
    answers.push_back(answer);
    open();
  });
  key(keys::kEscapeKey);
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(selector.isOpen()) << "ready for the next opening before the answer runs";
  // Two overlays are up again after the old ones went down: the reopening inside the answer built
  // a new set.
  EXPECT_EQ(overlays.up, 2u);
}

}  // namespace
}  // namespace qel::host::sources
