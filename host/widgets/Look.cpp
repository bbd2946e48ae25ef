/*
 * Turns a Look into Qt settings: a palette chosen by the dark flag, a layout direction by the
 * right-to-left flag, and a font whose pixel size is the body size, scaled for large text.
 * applyLook sets these on one widget and applyLookToApplication sets them as the application's
 * defaults. Both use the same palette builders and lookFont, so a window and the application agree
 * for the same Look.
 */
#include "widgets/Look.hpp"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <cmath>

namespace qel::host::widgets {
namespace {

// Copies the base font and replaces only its pixel size. That is 13 for normal text, and lround(13
// × 1.5) = lround(19.5) = 20 for large text.
QFont lookFont(const QFont& base, const Look& look) {
  QFont font = base;
  font.setPixelSize(
      static_cast<int>(std::lround(kBodyPixelSize * (look.largeText ? kLargeTextScale : 1.0))));
  return font;
}

}  // namespace

// Appends each set flag's part in the fixed order dark, rtl, large, with a hyphen only between
// parts, so {dark, largeText} gives "dark-large". With no flag set the string stays empty and
// "light" is returned.
std::string Look::name() const {
  std::string joined;
  for (const auto& [on, part] :
       {std::pair{dark, "dark"}, std::pair{rightToLeft, "rtl"}, std::pair{largeText, "large"}})
    if (on)
      joined += (joined.empty() ? "" : "-") + std::string(part);
  return joined.empty() ? "light" : joined;
}

// Starts from the style's standard palette and overrides only the highlight, with the same colour
// the dark palette uses, so selections look alike in both.
QPalette lightPalette() {
  QPalette palette = QApplication::style()->standardPalette();
  palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
  return palette;
}

// Colours set without a group apply to every group, so the loop at the end overrides only the
// disabled text roles, turning them grey.
QPalette darkPalette() {
  QPalette palette;
  const QColor window(0x1e, 0x1e, 0x1e), base(0x2a, 0x2a, 0x2a), text(0xf2, 0xf2, 0xf2);
  const QColor disabled(0x80, 0x80, 0x80);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, disabled);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
  palette.setColor(QPalette::Midlight, QColor(0x3e, 0x3e, 0x3e));
  palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
  palette.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, disabled);
  return palette;
}

void applyLook(QWidget& widget, const Look& look) {
  widget.setPalette(look.dark ? darkPalette() : lightPalette());
  widget.setLayoutDirection(look.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  widget.setFont(lookFont(widget.font(), look));
}

// The font is derived from the application's current font, so its family is kept and only the size
// follows the Look.
void applyLookToApplication(const Look& look) {
  QApplication::setPalette(look.dark ? darkPalette() : lightPalette());
  QApplication::setLayoutDirection(look.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  QApplication::setFont(lookFont(QApplication::font(), look));
}

}  // namespace qel::host::widgets
