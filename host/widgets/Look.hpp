// How the windows look besides their content: the light or dark palette, the writing direction
// and the text size. The program takes the desktop's; the preview and the window tests choose one,
// so that every window can be seen dark, right to left and with large text.
#pragma once

#include <QFont>
#include <QPalette>
#include <string>

class QWidget;

namespace qel::host::widgets {

struct Look {
  bool dark = false;
  bool rightToLeft = false;
  bool largeText = false;
  bool operator==(const Look&) const = default;

  // "light", or the variants joined: "dark-rtl-large".
  std::string name() const;
};

// Text sizes are those of the desktop's body text (13 pixels on the reference desktop) scaled by
// this for large text.
inline constexpr double kLargeTextScale = 1.5;
inline constexpr int kBodyPixelSize = 13;

QPalette lightPalette();
QPalette darkPalette();

// The palette, direction and font of `look` on `widget` (a window) and everything in it.
void applyLook(QWidget& widget, const Look& look);
// The same for every window of the program made from now on (the preview).
void applyLookToApplication(const Look& look);

}  // namespace qel::host::widgets
