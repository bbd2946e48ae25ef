/*
 * Implements the shared drawing helpers: colour builders for the accent red, faint fills and
 * translucent material, a window shaper, capsule labels and filled path symbols. The helpers that
 * take a QPainter save and restore its state around their work, so callers keep their pen, brush
 * and hints. Those that take a widget open their own painter on it, so they belong inside that
 * widget's paintEvent.
 */
#include "widgets/Painting.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>

namespace qel::host::widgets {

// Components are floats in 0..1, and `opacity` is the alpha in the same range, so accentRed(0.45)
// gives a red that is 45 % opaque.
QColor accentRed(double opacity) {
  return QColor::fromRgbF(1.0f, 0.23f, 0.19f, static_cast<float>(opacity));
}

QColor faintFill(const QPalette& palette) {
  QColor fill = palette.color(QPalette::WindowText);
  fill.setAlphaF(0.05f);
  return fill;
}

void paintRoundedFill(QWidget& widget, const QColor& fill, qreal radius) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}

QColor materialColour(const QPalette& palette) {
  QColor colour = palette.color(QPalette::Window);
  // An alpha of 0.92 keeps the material mostly opaque, letting only a little of what lies behind
  // show through where the desktop composites.
  colour.setAlphaF(0.92f);
  return colour;
}

void shapeWindow(QWidget& window, const QPainterPath& shape, bool desktopComposites) {
  // With a compositor the window's own transparency draws the rounded corners, so any mask is
  // removed.
  if (desktopComposites) {
    window.clearMask();
    return;
  }
  // The path is flattened to a polygon of integer points, so the mask's curved corners are stepped
  // pixels, not antialiased.
  window.setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

QSizeF capsuleLabelSize(const QString& text, const QFont& font, QMarginsF padding) {
  const QFontMetricsF metrics(font);
  // The width is the text's advance plus the left and right padding, and the height is the font's
  // line height plus the top and bottom padding. A 60 px text in a 16 px-high font with 8 px side
  // and 2 px vertical padding gives 76 × 20.
  return {metrics.horizontalAdvance(text) + padding.left() + padding.right(),
          metrics.height() + padding.top() + padding.bottom()};
}

QRectF paintCapsuleLabel(QPainter& painter, const QString& text, const QFont& font, QPointF centre,
                         QColor textColour, QColor fill, QMarginsF padding) {
  const QSizeF size = capsuleLabelSize(text, font, padding);
  // The capsule is sized by capsuleLabelSize, so a caller that laid out with that size gets the
  // same rectangle here, centred on `centre`.
  QRectF capsule(QPointF(), size);
  capsule.moveCenter(centre);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  // A corner radius of half the height makes both ends full semicircles whatever the width.
  painter.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
  painter.setFont(font);
  painter.setPen(textColour);
  // The text is drawn in the capsule less its padding, which is exactly the measured text size,
  // centred on one line.
  painter.drawText(capsule.marginsRemoved(padding), Qt::AlignCenter | Qt::TextSingleLine, text);
  painter.restore();
  return capsule;
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour) {
  // Every symbol is drawn in a square of the box's shorter side, centred in the box, with
  // coordinates as fractions of that side. In a 40 × 20 box the square is 20 × 20, with its left
  // edge 10 px in.
  const double side = std::min(box.width(), box.height());
  QRectF square(0, 0, side, side);
  square.moveCenter(box.center());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double x = square.left(), y = square.top(), s = side;
  switch (symbol) {
    case Symbol::warningTriangle: {
      QPainterPath triangle;
      triangle.moveTo(x + s / 2, y + s * 0.06);
      triangle.lineTo(x + s * 0.98, y + s * 0.92);
      triangle.lineTo(x + s * 0.02, y + s * 0.92);
      triangle.closeSubpath();
      QPainterPath mark;
      mark.addRoundedRect(QRectF(x + s * 0.455, y + s * 0.34, s * 0.09, s * 0.32), s * 0.04,
                          s * 0.04);
      mark.addEllipse(QPointF(x + s / 2, y + s * 0.78), s * 0.055, s * 0.055);
      // The mark is subtracted from the triangle, so the exclamation shows as a hole through to
      // the background, not as a second colour.
      painter.fillPath(triangle.subtracted(mark), colour);
      break;
    }
    case Symbol::infoCircle: {
      QPainterPath circle;
      // The circle is inset by 2 % of the side on each edge, so its antialiased rim stays inside
      // the square.
      circle.addEllipse(square.adjusted(s * 0.02, s * 0.02, -s * 0.02, -s * 0.02));
      QPainterPath mark;
      mark.addEllipse(QPointF(x + s / 2, y + s * 0.28), s * 0.065, s * 0.065);
      mark.addRoundedRect(QRectF(x + s * 0.45, y + s * 0.42, s * 0.1, s * 0.34), s * 0.04,
                          s * 0.04);
      painter.fillPath(circle.subtracted(mark), colour);
      break;
    }
    case Symbol::play: {
      QPainterPath play;
      play.moveTo(x + s * 0.2, y + s * 0.08);
      play.lineTo(x + s * 0.9, y + s * 0.5);
      play.lineTo(x + s * 0.2, y + s * 0.92);
      play.closeSubpath();
      painter.fillPath(play, colour);
      break;
    }
  }
  painter.restore();
}

}  // namespace qel::host::widgets
