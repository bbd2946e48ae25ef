// The notice panel as drawn: the message in at most two lines, the look of errors and of
// information, and a window that takes no focus and no clicks. Pictures in every look.
#include <QWindow>

#include <gtest/gtest.h>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "tests/widgets/WidgetTest.hpp"
#include "ui/widgets/NoticePanel.hpp"
#include "ui/widgets/NoticeView.hpp"

namespace qel::host::ui {
namespace {

using namespace std::chrono_literals;

// Same wiring as the HUD test, but no free area is set on the display, so the panel's expected top
// is 16 below the display's top at 0.
class NoticeViewTest : public testing::WidgetTest {
 protected:
  NoticeViewTest() { desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 1440, 900})); }
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  NoticeHUD hud{main, displays};
};

TEST_F(NoticeViewTest, AShortMessageIsOneLineAndALongOneIsCutAfterTheSecond) {
  NoticeView view(hud.model());
  hud.show("No video from the display", true);
  EXPECT_EQ(view.visibleLines(), QStringList{"No video from the display"});
  // Every look the widget test base defines is pictured, each against the desktop backdrop.
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "error", look, testing::Backdrop::desktop);

  // A long message with curly quotes and dashes must wrap to exactly two lines, and the second
  // must end in the ellipsis character U+2026.
  hud.show(
      "Couldn’t stream “Untitled — a very long document name that goes on and on” — "
      "showing the full display instead, and this sentence runs well past two lines",
      true);
  const auto lines = view.visibleLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("Couldn’t stream")));
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "long", look, testing::Backdrop::desktop);

  // The information look is pictured only in the default look and the dark one.
  hud.show("The display Qelhost was streaming is gone — showing the main display", false);
  snapshot(view, "information", {}, testing::Backdrop::desktop);
  snapshot(view, "information", {.dark = true}, testing::Backdrop::desktop);
}

TEST_F(NoticeViewTest, ThePanelFollowsTheModelWithoutTakingFocusOrClicks) {
  NoticePanel panel(hud.model());
  EXPECT_FALSE(panel.isVisible());
  // These flags and the attribute let the panel appear without taking focus or clicks from the
  // window beneath.
  EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(panel.windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
  hud.show("Capture area is too small", true);
  // The panel follows the model through queued Qt events, so they are processed before its
  // visibility or geometry is read.
  processEvents();
  EXPECT_TRUE(panel.isVisible());
  // 510 = (1440 − 420) / 2 across, and 16 = 0 + 16 down.
  EXPECT_EQ(panel.geometry(), QRect(510, 16, 420, 60));
  loop.advanceBy(4s);
  processEvents();
  EXPECT_FALSE(panel.isVisible());
}

TEST_F(NoticeViewTest, WithoutACompositorThePanelIsShapedAndOpaque) {
  bool composites = false;
  // The second argument tells the panel whether a compositor runs. The lambda reads a captured
  // flag, so the test can change the answer between showings.
  NoticePanel panel(hud.model(), [&] { return composites; });
  hud.show("Capture area is too small", true);
  processEvents();
  ASSERT_TRUE(panel.isVisible());
  // The rounded panel alone: the corners show the desktop, not black.
  EXPECT_FALSE(panel.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(panel.mask().contains(QPoint(210, 30)));
  EXPECT_TRUE(panel.view().opaque());
  snapshot(panel.view(), "opaque", {}, testing::Backdrop::desktop);
  // The first showing ends after 4 s before the flag flips. Shown again with a compositor, the
  // panel has no mask and is not drawn opaque.
  loop.advanceBy(4s);
  composites = true;
  hud.show("Capture area is too small", true);
  processEvents();
  EXPECT_TRUE(panel.mask().isEmpty());
  EXPECT_FALSE(panel.view().opaque());
}

}  // namespace
}  // namespace qel::host::ui
