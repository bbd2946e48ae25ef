/*
 * Computes a window size that fits the free area of its screen and applies it. fitToScreen finds
 * the area, fittedSize does the arithmetic, and the window's minimum is lowered before the resize.
 */
#include "widgets/ScreenFit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace qel::host::widgets {

QSize fittedSize(QSize wanted, QSize minimum, QRect available) {
  // Without any screen nothing limits the size, so the wanted size is only raised to the minimum.
  if (available.isEmpty())
    return wanted.expandedTo(minimum);
  // A 1366 × 728 free area leaves a room of 1342 × 672. Wanted 800 × 900 with a minimum of 400 ×
  // 700 gives 800 × 672, because the minimum's height is cut to the room.
  const QSize room(available.width() - 2 * kScreenMargin,
                   available.height() - kWindowDecorationHeight - 2 * kScreenMargin);
  const QSize least = minimum.boundedTo(room);
  return wanted.boundedTo(room).expandedTo(least);
}

QRect availableArea(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void fitToScreen(QWidget& window, QSize wanted, QSize minimum) {
  const QRect available = availableArea(window);
  const QSize size = fittedSize(wanted, minimum, available);
  // The minimum is lowered first, because resize never goes below a widget's minimum size.
  window.setMinimumSize(minimum.boundedTo(size));
  window.resize(size);
}

}  // namespace qel::host::widgets
