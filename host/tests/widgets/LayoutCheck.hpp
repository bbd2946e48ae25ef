// The layout check: the faults a person sees in a window as it is laid out now and that a test
// can find without looking at a picture. A text cut short (a label, a button, a check box, a
// picker narrower than its text, a wrapped text lower than its lines), a control squeezed below
// its smallest size, a part that reaches past a widget holding it (cut at an edge), a window
// larger than the screen's free area, and a scroll area that scrolls sideways, or at all when its
// content fits. Each fault is a line naming the widget (its class and its text or object name).
//
//   EXPECT_EQ(testing::layoutFaults(window, kSmallScreen.available).join('\n').toStdString(), "");
//
// Widgets that shorten their text on purpose (with "…") say so with a horizontal size policy of
// Ignored and are not held to their text's width. Main thread.
#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace qel::host::testing {

// One line per fault under `root`; empty when there is none. `screen`: the free area of the
// screen the window `root` is shown on; none to leave its size unchecked.
QStringList layoutFaults(const QWidget& root, std::optional<QRect> screen = {});

// The free areas of the two screens every window is pictured on: 1366 x 768 and 1920 x 1080,
// each less a panel of 28 pixels at the top.
struct ScreenSize {
  const char* name;  // "1366x768"
  QRect available;
};
inline const ScreenSize kSmallScreen{"1366x768", QRect(0, 28, 1366, 740)};
inline const ScreenSize kLargeScreen{"1920x1080", QRect(0, 28, 1920, 1052)};
inline const ScreenSize kScreenSizes[] = {kSmallScreen, kLargeScreen};

}  // namespace qel::host::testing
