/*
 * Strokes each picker symbol as a few lines and shapes inside the largest square that fits the
 * box, centred, with every coordinate a fraction of the square's side s, so all sizes scale alike.
 * The painter state is saved first and restored at the end, so the caller's pen, brush and render
 * hints come back unchanged.
 */
#include "sources/widgets/PickerSymbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qel::host::sources {

void paintPickerSymbol(QPainter& painter, PickerSymbol symbol, const QRectF& box,
                       const QColor& colour) {
  // A 28 × 24 box gives s = 24, with the square centred horizontally.
  const double s = std::min(box.width(), box.height());
  QRectF square(0, 0, s, s);
  square.moveCenter(box.center());
  const double x = square.left(), y = square.top();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The stroke is 9% of the side but never under 1: 2.16 at s = 24, and 1 for any s up to about
  // 11.
  QPen pen(colour, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  switch (symbol) {
    case PickerSymbol::magnifier:
      painter.drawEllipse(QRectF(x + s * 0.08, y + s * 0.08, s * 0.6, s * 0.6));
      painter.drawLine(QPointF(x + s * 0.6, y + s * 0.6), QPointF(x + s * 0.92, y + s * 0.92));
      break;
    case PickerSymbol::display:
      painter.drawRoundedRect(QRectF(x + s * 0.06, y + s * 0.14, s * 0.88, s * 0.56), s * 0.06,
                              s * 0.06);
      painter.drawLine(QPointF(x + s * 0.5, y + s * 0.7), QPointF(x + s * 0.5, y + s * 0.84));
      painter.drawLine(QPointF(x + s * 0.3, y + s * 0.86), QPointF(x + s * 0.7, y + s * 0.86));
      break;
    case PickerSymbol::app:
      painter.drawRoundedRect(square.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), s * 0.2,
                              s * 0.2);
      break;
    case PickerSymbol::window:
      painter.drawRoundedRect(QRectF(x + s * 0.06, y + s * 0.16, s * 0.88, s * 0.68), s * 0.08,
                              s * 0.08);
      painter.drawLine(QPointF(x + s * 0.06, y + s * 0.34), QPointF(x + s * 0.94, y + s * 0.34));
      break;
    case PickerSymbol::returnKey: {
      // Two subpaths: the bent stem first, then the arrowhead whose tip meets the stem's left end.
      QPainterPath path;
      path.moveTo(x + s * 0.82, y + s * 0.2);
      path.lineTo(x + s * 0.82, y + s * 0.62);
      path.lineTo(x + s * 0.18, y + s * 0.62);
      path.moveTo(x + s * 0.38, y + s * 0.42);
      path.lineTo(x + s * 0.18, y + s * 0.62);
      path.lineTo(x + s * 0.38, y + s * 0.82);
      painter.drawPath(path);
      break;
    }
    case PickerSymbol::dashedRectangle:
      // Only this symbol changes the pen; flat caps keep round caps from lengthening each dash.
      pen.setStyle(Qt::DashLine);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawRect(QRectF(x + s * 0.08, y + s * 0.2, s * 0.84, s * 0.6));
      break;
    case PickerSymbol::tablet:
      painter.drawRoundedRect(QRectF(x + s * 0.18, y + s * 0.06, s * 0.64, s * 0.88), s * 0.1,
                              s * 0.1);
      // A single point, which the round-capped pen draws as a dot.
      painter.drawPoint(QPointF(x + s * 0.5, y + s * 0.84));
      break;
  }
  painter.restore();
}

}  // namespace qel::host::sources
