// The notice panel's state and timing on the fake clock: the latest message shown for 4 seconds
// from its arrival, placed near the top of the main display's free area as it is at that moment.
#include "ui/NoticeHUD.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/TestLoop.hpp"

namespace qel::host::ui {
namespace {

using namespace std::chrono_literals;

// Each test builds its own fake loop and one simulated display whose free area starts 25 down and
// is 800 high, so the panel's place can be checked against fixed numbers.
class NoticeHUDTest : public ::testing::Test {
 protected:
  NoticeHUDTest() {
    auto display = doubles::SimDisplay::make(1, {0, 0, 1440, 900});
    display.visibleFrame = base::RectD{0, 25, 1440, 800};
    desktop.addDisplay(display);
  }
  bool shown() const { return hud.model().state().shown; }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  NoticeHUD hud{main, displays};
};

TEST_F(NoticeHUDTest, AMessageShowsForFourSecondsInTheLookAskedFor) {
  EXPECT_FALSE(shown());
  hud.show("Capture failed: the display is gone", true);
  EXPECT_TRUE(shown());
  EXPECT_EQ(hud.model().state().message, "Capture failed: the display is gone");
  EXPECT_TRUE(hud.model().state().isError);
  // The hide is due exactly 4000 ms after show: still up at 3999 ms, down one millisecond later.
  loop.advanceBy(3999ms);
  EXPECT_TRUE(shown());
  loop.advanceBy(1ms);
  EXPECT_FALSE(shown());
  EXPECT_EQ(hud.model().state().message, "Capture failed: the display is gone")
      << "kept for the next showing";
  hud.show("Streaming to the tablet", false);
  EXPECT_FALSE(hud.model().state().isError);
}

TEST_F(NoticeHUDTest, ANewerMessageReplacesTheShownOneAndRestartsTheWait) {
  // Both a different and an identical second message must restart the wait. Shown at 0 s and again
  // at 3 s, the panel is still up at 6.5 s and gone at 7 s. Each round ends hidden, so the next
  // one starts the same way.
  for (const std::string second : {"Another message", "The same message"}) {
    hud.show("The same message", true);
    loop.advanceBy(3s);
    hud.show(second, true);
    EXPECT_EQ(hud.model().state().message, second);
    loop.advanceBy(3500ms);
    EXPECT_TRUE(shown()) << "the first message's hide never fires: " << second;
    loop.advanceBy(500ms);
    EXPECT_FALSE(shown());
  }
}

TEST_F(NoticeHUDTest, ThePanelSitsAtTheTopOfTheMainDisplaysFreeAreaAsItIsNow) {
  hud.show("one", true);
  // The panel is 420 by 60 and centred across: x = (1440 − 420) / 2 = 510. Its top is the free
  // area's top plus 16: 25 + 16 = 41.
  EXPECT_EQ(hud.model().state().frame, (base::RectD{510, 41, 420, 60}));
  auto second = doubles::SimDisplay::make(2, {1440, -200, 1920, 1080});
  desktop.addDisplay(second);
  desktop.setMainDisplay(2);
  hud.show("two", true);
  // The frame is worked out again at each show from the main display at that moment: (1920 − 420)
  // / 2 = 750 across, and 16 below that display's top at −200.
  EXPECT_EQ(hud.model().state().frame, (base::RectD{1440 + 750, -200 + 16, 420, 60}));
  // Without a main display the panel keeps its place.
  desktop.removeDisplay(1);
  desktop.removeDisplay(2);
  hud.show("three", true);
  EXPECT_EQ(hud.model().state().frame, (base::RectD{1440 + 750, -200 + 16, 420, 60}));
  EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace qel::host::ui
