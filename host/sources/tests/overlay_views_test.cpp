// The area tools as drawn and driven by the mouse and keys: the selector's overlay (drags, the
// double click, the button, hovering), the quick-stamp overlay, and the overlay windows that
// come and go with the tools. Pictures of both overlays in every look.
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include "doubles/platform/SimDesktop.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/KeyCodes.hpp"
#include "sources/QuickRegionController.hpp"
#include "sources/RegionSelectorController.hpp"
#include "sources/widgets/OverlayWindows.hpp"
#include "sources/widgets/QuickRegionView.hpp"
#include "sources/widgets/RegionSelectView.hpp"
#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using settings::ScreenArea;

// Sends one mouse event straight to the widget. button is the button that changed, held the
// buttons down after the event.
void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons held,
           Qt::MouseButton button = Qt::LeftButton) {
  // The global position comes from the widget's own mapping, so local and global points agree.
  QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &event);
}

// Builds selector screens whose confirmations are counted in confirmed.
class OverlayViewsTest : public testing::WidgetTest {
 protected:
  // A screen for display 1, with or without a starting selection; other screens' clearing is not
  // listened to.
  std::shared_ptr<RegionScreen> regionScreen(std::optional<RectD> selection = std::nullopt) {
    return std::make_shared<RegionScreen>(
        1, selection,
        RegionScreen::Callbacks{.onOtherScreensClear = {}, .onConfirm = [this] { ++confirmed; }});
  }
  int confirmed = 0;
};

TEST_F(OverlayViewsTest, TheSelectorsMouseDragsOutConfirmsAndHovers) {
  RegionSelectView view(regionScreen());
  view.resize(960, 600);
  // A move with no button down only sets the hover point: no selection, no stream button.
  mouse(view, QEvent::MouseMove, {300, 200}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(view.screen().model().state().hoverPoint, (base::PointD{300, 200}));
  EXPECT_FALSE(view.streamButton().isVisible());
  mouse(view, QEvent::MouseButtonPress, {120, 90}, Qt::LeftButton);
  mouse(view, QEvent::MouseMove, {300, 200}, Qt::LeftButton);
  mouse(view, QEvent::MouseMove, {520.5, 330}, Qt::LeftButton);
  mouse(view, QEvent::MouseButtonRelease, {520.5, 330}, Qt::NoButton);
  // Press at (120, 90), release at (520.5, 330): width 400.5, height 240, kept unrounded.
  EXPECT_EQ(view.screen().selection(), (RectD{120, 90, 400.5, 240}));
  // The size text shows whole points, 400 for the 400.5 wide selection.
  EXPECT_EQ(view.sizeText(), QString::fromUtf8("400 × 240"));
  EXPECT_TRUE(view.streamButton().isVisibleTo(&view));
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "selection", look, testing::Backdrop::desktop);

  view.streamButton().click();
  EXPECT_EQ(confirmed, 1);
  // A double click confirms too, even at (10, 10), outside the selection.
  mouse(view, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
  EXPECT_EQ(confirmed, 2);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&view, &leave);
  EXPECT_EQ(view.screen().model().state().hoverPoint, std::nullopt);
}

// With no selection the selector has no size text to show.
TEST_F(OverlayViewsTest, WithoutASelectionTheSelectorPromptsAndGuides) {
  RegionSelectView view(regionScreen());
  view.resize(960, 600);
  // Hover set on the screen directly, so the picture draws the guides at a known point.
  view.screen().hover(base::PointD{610, 250});
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "prompt", look, testing::Backdrop::desktop);
  EXPECT_TRUE(view.sizeText().isEmpty());
}

TEST_F(OverlayViewsTest, TheQuickStampFollowsThePointerAndStampsOnRelease) {
  int clicks = 0;
  // A stamp of 480 x 300 on display 1 that counts its clicks; its moves are not listened to.
  auto screen = std::make_shared<QuickRegionScreen>(
      1, base::SizeD{480, 300},
      QuickRegionScreen::Callbacks{.onMove = {}, .onClick = [&](QuickRegionScreen&) { ++clicks; }});
  QuickRegionView view(screen);
  view.resize(960, 600);
  // A plain move over the view starts the hover and shows the stamp's fixed size.
  mouse(view, QEvent::MouseMove, {430, 310}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(screen->hovering());
  EXPECT_EQ(view.sizeText(), QString::fromUtf8("480 × 300"));
  for (const auto& look : testing::kEveryLook)
    snapshot(view, "stamp", look, testing::Backdrop::desktop);
  mouse(view, QEvent::MouseButtonPress, {500, 300}, Qt::LeftButton);
  mouse(view, QEvent::MouseMove, {520, 320}, Qt::LeftButton);
  // The press and the drag do not stamp; the release does, once, and leaves the cursor at the
  // release point, near the view's corner.
  mouse(view, QEvent::MouseButtonRelease, {900, 580}, Qt::NoButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(screen->cursor(), (base::PointD{900, 580}));
  snapshot(view, "stamp-at-the-edge", {}, testing::Backdrop::desktop);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&view, &leave);
  EXPECT_FALSE(screen->hovering());
  EXPECT_EQ(screen->cursor(), (base::PointD{900, 580})) << "kept where it left";
}

// Two displays side by side, the second 640 x 480 from x 800, and a key translator for the keys
// the tools read.
class OverlayWindowsTest : public testing::WidgetTest {
 protected:
  OverlayWindowsTest() {
    desktop.addDisplay(doubles::SimDisplay::make(1, {0, 0, 800, 600}));
    desktop.addDisplay(doubles::SimDisplay::make(2, {800, 0, 640, 480}));
    // Scan codes 9 and 36, with no modifiers, translate to the Escape and Return key events.
    translator.define(9, 0, key(platform::keycodes::kEscapeKey));
    translator.define(36, 0, key(platform::keycodes::kReturnKey));
  }
  static platform::MacKeyEvent key(std::uint16_t code) {
    platform::MacKeyEvent press;
    press.keyCode = code;
    return press;
  }
  // A press as the desktop delivers it: to the window that has the keyboard.
  void press(QWidget& window, std::uint32_t scanCode) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, scanCode, 0, 0);
    // Sent to the widget's QWindow, not to the widget itself.
    QCoreApplication::sendEvent(window.windowHandle(), &event);
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimDesktop desktop;
  doubles::SimDisplayCatalog displays{desktop, main};
  doubles::SimKeyTranslator translator;
  // Its second argument answers true here; the last test builds another that answers false.
  OverlayWindows windows{translator, [] { return true; }};
};

TEST_F(OverlayWindowsTest, TheSelectorsWindowsCoverEachDisplayAndGoWithEscape) {
  RegionSelectorController selector(displays, windows);
  std::vector<std::optional<ScreenArea>> answers;
  selector.show(std::nullopt, [&](auto answer) { answers.push_back(answer); });
  processEvents();
  auto up = windows.windows();
  ASSERT_EQ(up.size(), 2u);
  // One frameless, stay-on-top window per display, each matching that display's bounds.
  EXPECT_EQ(up[0]->geometry(), QRect(0, 0, 800, 600));
  EXPECT_EQ(up[1]->geometry(), QRect(800, 0, 640, 480));
  EXPECT_TRUE(up[0]->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(up[0]->windowFlags() & Qt::FramelessWindowHint);
  // The cross cursor is set while the selector is up and cleared once it ends.
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // Escape pressed on the second display's window ends the selector for both displays with no
  // area.
  press(*up[1], 9);
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{std::nullopt}));
  EXPECT_TRUE(windows.windows().empty()) << "taken down before the answer";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  processEvents();
}

TEST_F(OverlayWindowsTest, TheStampsWindowsTakeTheirMouseAndKeys) {
  // Global (1000, 100) lies on the second display, which spans x 800 to 1440.
  QCursor::setPos(1000, 100);  // over the second display
  QuickRegionController stamp(displays, windows, loop.clock());
  std::vector<std::optional<ScreenArea>> answers;
  stamp.begin({200, 150}, {}, {}, [&](auto answer) { answers.push_back(answer); });
  processEvents();
  auto up = windows.windows();
  ASSERT_EQ(up.size(), 2u);
  // The pointer comes over the second display, then Return stamps there.
  auto* view = up[1]->findChild<QuickRegionView*>();
  ASSERT_NE(view, nullptr);
  // Example: the pointer at (320, 240) on the second display centres the 200 x 150 stamp at (220,
  // 165).
  mouse(*view, QEvent::MouseMove, {320, 240}, Qt::NoButton, Qt::NoButton);
  // Return reaches the first display's window, yet the stamp lands on the second, where the
  // pointer is.
  press(*up[0], 36);
  // The answer is in the second display's own coordinates, and every overlay window is gone by
  // then.
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{ScreenArea{2, {220, 165, 200, 150}}}));
  EXPECT_TRUE(windows.windows().empty());
  processEvents();
}

// The stamp stands under the pointer as soon as the overlays are up, before the hand moves; and
// Return stamps it there.
TEST_F(OverlayWindowsTest, TheStampShowsWhereThePointerRestsWhenItOpens) {
  QCursor::setPos(1000, 100);
  // The same setup as above, but with a preview callback and no mouse move.
  QuickRegionController stamp(displays, windows, loop.clock());
  std::vector<ScreenArea> previews;
  std::vector<std::optional<ScreenArea>> answers;
  stamp.begin(
      {200, 150}, {}, [&](ScreenArea area) { previews.push_back(area); },
      [&](auto answer) { answers.push_back(answer); });
  processEvents();
  auto up = windows.windows();
  ASSERT_EQ(up.size(), 2u);
  auto* first = up[0]->findChild<QuickRegionView*>();
  auto* second = up[1]->findChild<QuickRegionView*>();
  ASSERT_TRUE(first && second);
  // Only the display under the pointer gets a cursor; the first one has none.
  EXPECT_EQ(first->screen().cursor(), std::nullopt);
  // Example: global (1000, 100) is (200, 100) on the display from x 800, so the stamp's area is
  // 200 - 100 = 100 across and 100 - 75 = 25 down.
  EXPECT_EQ(second->screen().cursor(), (base::PointD{200, 100}));
  EXPECT_TRUE(second->screen().hovering());
  EXPECT_EQ(previews, (std::vector<ScreenArea>{ScreenArea{2, {100, 25, 200, 150}}}))
      << "the tablet shows the area at once too";
  snapshot(*up[1], "stamp-at-open", {}, testing::Backdrop::desktop);
  // Return stamps where the pointer rested, giving the same area as the preview.
  press(*up[1], 36);
  EXPECT_EQ(answers, (std::vector<std::optional<ScreenArea>>{ScreenArea{2, {100, 25, 200, 150}}}));
  processEvents();
}

// An overlay set whose second argument answers false gives windows without a translucent
// background.
TEST_F(OverlayWindowsTest, WithoutACompositorTheOverlaysShowTheDisplaysPicture) {
  OverlayWindows opaque(translator, [] { return false; });
  RegionSelectorController selector(displays, opaque);
  selector.show(std::nullopt, [](auto) {});
  processEvents();
  ASSERT_EQ(opaque.windows().size(), 2u);
  EXPECT_FALSE(opaque.windows()[0]->testAttribute(Qt::WA_TranslucentBackground));
  // The fixture's own overlay set stays empty: each OverlayWindows keeps its own windows.
  EXPECT_TRUE(windows.windows().empty());
  // Escape through handleKey ends the selector without any key event being sent.
  selector.handleKey(key(platform::keycodes::kEscapeKey));
  processEvents();
}

}  // namespace
}  // namespace qel::host::sources
