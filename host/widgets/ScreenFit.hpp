// Windows sized to their content and to the screen they open on: at 1366 x 768 as at 1920 x 1080
// nothing of a window runs off the screen, and a window whose content is taller than the screen
// allows scrolls instead.
//
// Main thread.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace qel::host::widgets {

// The room a window leaves around itself on the screen's free area: the window manager's title
// bar above it and a margin on every side.
inline constexpr int kWindowDecorationHeight = 32, kScreenMargin = 12;

// `wanted` (what the content asks for) made to fit the free area `available` with the room
// above; at least `minimum` where the screen has room for that much.
QSize fittedSize(QSize wanted, QSize minimum, QRect available);

// The free area of the screen the widget is on (the primary screen when it is on none); an
// empty rectangle without any screen.
QRect availableArea(const QWidget& widget);

// Resizes the window to fittedSize on its screen, and lowers its minimum size to what fits.
void fitToScreen(QWidget& window, QSize wanted, QSize minimum);

}  // namespace qel::host::widgets
