/*
 * Turns each text style into a font sized relative to the widget's own font. styledFont measures
 * the pixel size the widget's font actually resolves to and scales the style's reference size by
 * it against kBodyPixelSize. If the body resolves to twice kBodyPixelSize, title1's 22 becomes 44.
 */
#include "widgets/Fonts.hpp"

#include <QFontInfo>
#include <QWidget>
#include <cmath>

#include "widgets/Look.hpp"

namespace qel::host::widgets {
namespace {

// Pixel sizes at the reference body size of 13.
double referenceSize(TextStyle style) {
  switch (style) {
    case TextStyle::title1:
      return 22;
    case TextStyle::title2:
      return 17;
    case TextStyle::title3:
      return 15;
    case TextStyle::headline:
    case TextStyle::body:
      return 13;
    case TextStyle::callout:
      return 12;
    case TextStyle::subheadline:
      return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
      return 10;
  }
  // Reached only for a value outside the listed enumerators; it falls back to the body size.
  return 13;
}

}  // namespace

QFont styledFont(const QWidget& widget, TextStyle style, QFont::Weight weight, bool monospaced) {
  QFont font = widget.font();
  // QFontInfo gives the resolved pixel size even when the widget's font was set in points.
  const double body = QFontInfo(font).pixelSize();
  font.setPixelSize(
      std::max(1, static_cast<int>(std::lround(referenceSize(style) * body / kBodyPixelSize))));
  // Headline is never lighter than DemiBold; heavier requested weights pass through unchanged.
  font.setWeight(style == TextStyle::headline ? std::max(weight, QFont::DemiBold) : weight);
  if (monospaced) {
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
  }
  return font;
}

}  // namespace qel::host::widgets
