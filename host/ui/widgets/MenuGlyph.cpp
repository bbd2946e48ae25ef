/*
 * Draws eleven one-colour symbols with QPainter in a unit square scaled to the widget, so they
 * follow the palette and text size. MenuGlyphView is a fixed-size widget that ignores the mouse.
 * Its size hint grows with the font, and it paints the chosen glyph centred in its largest square,
 * in an explicit colour or else the palette's highlight.
 */
#include "ui/widgets/MenuGlyph.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/Look.hpp"

namespace qel::host::ui {
namespace {

// The glyph in a unit square (0..1 on both axes), stroked or filled by `painter` as set.
void drawGlyph(QPainter& painter, MenuGlyph glyph, const QColor& colour, double s) {
  // Map unit coordinates to pixels. With s = 20, p(0.5, 0.8) is (10, 16).
  const auto p = [s](double x, double y) { return QPointF(x * s, y * s); };
  const auto r = [s](double x, double y, double w, double h) {
    return QRectF(x * s, y * s, w * s, h * s);
  };
  // Width is 9% of the side but at least 1.2 px: s = 20 gives 1.8, and s = 10 gives 1.2.
  QPen line(colour, std::max(1.2, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(line);
  // Every case starts with an outline and no fill. Cases that fill set the brush midway, so only
  // the shapes after that are filled; the tablet is filled but the computer is not.
  painter.setBrush(Qt::NoBrush);
  switch (glyph) {
    case MenuGlyph::tabletAndComputer:
      painter.drawRoundedRect(r(0.05, 0.22, 0.58, 0.46), s * 0.06, s * 0.06);
      painter.drawLine(p(0.0, 0.78), p(0.68, 0.78));
      painter.setBrush(colour);
      painter.drawRoundedRect(r(0.62, 0.36, 0.34, 0.48), s * 0.07, s * 0.07);
      break;
    case MenuGlyph::cable:
      painter.drawRoundedRect(r(0.3, 0.1, 0.4, 0.38), s * 0.06, s * 0.06);
      painter.drawLine(p(0.42, 0.1), p(0.42, 0.0));
      painter.drawLine(p(0.58, 0.1), p(0.58, 0.0));
      painter.drawLine(p(0.5, 0.48), p(0.5, 1.0));
      break;
    case MenuGlyph::wifi:
      // Angles are in sixteenths of a degree: arcs from 45° to 135°, the upper quarter of circles
      // centred on the dot at (0.5, 0.8).
      for (double radius : {0.45, 0.3})
        painter.drawArc(QRectF(p(0.5 - radius, 0.8 - radius), p(0.5 + radius, 0.8 + radius)),
                        45 * 16, 90 * 16);
      painter.setBrush(colour);
      painter.drawEllipse(p(0.5, 0.8), s * 0.06, s * 0.06);
      break;
    case MenuGlyph::network:
      painter.drawEllipse(r(0.08, 0.08, 0.84, 0.84));
      painter.drawEllipse(r(0.3, 0.08, 0.4, 0.84));
      painter.drawLine(p(0.08, 0.5), p(0.92, 0.5));
      break;
    case MenuGlyph::closeCircle:
      // A disc without an outline, with a white cross of 11% width over it.
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(r(0.0, 0.0, 1.0, 1.0));
      painter.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(p(0.33, 0.33), p(0.67, 0.67));
      painter.drawLine(p(0.67, 0.33), p(0.33, 0.67));
      break;
    case MenuGlyph::display:
      painter.drawRoundedRect(r(0.05, 0.12, 0.9, 0.6), s * 0.06, s * 0.06);
      painter.drawLine(p(0.5, 0.72), p(0.5, 0.88));
      painter.drawLine(p(0.3, 0.9), p(0.7, 0.9));
      break;
    case MenuGlyph::window:
      painter.drawRoundedRect(r(0.05, 0.12, 0.9, 0.76), s * 0.08, s * 0.08);
      painter.drawLine(p(0.05, 0.32), p(0.95, 0.32));
      break;
    case MenuGlyph::app:
      painter.drawRoundedRect(r(0.08, 0.12, 0.78, 0.78), s * 0.18, s * 0.18);
      painter.setBrush(colour);
      painter.drawEllipse(p(0.82, 0.18), s * 0.14, s * 0.14);
      break;
    case MenuGlyph::area: {
      // Dash lengths are in units of the pen width. Flat caps keep the dashes from running into
      // one another.
      QPen dashed = line;
      dashed.setDashPattern({2.0, 2.0});
      dashed.setCapStyle(Qt::FlatCap);
      painter.setPen(dashed);
      painter.drawRoundedRect(r(0.06, 0.16, 0.88, 0.68), s * 0.04, s * 0.04);
      break;
    }
    case MenuGlyph::sources:
      painter.drawRoundedRect(r(0.05, 0.3, 0.66, 0.6), s * 0.06, s * 0.06);
      // The rear window's outline runs from the front one's top edge round to its right edge.
      painter.drawPolyline(
          QPolygonF({p(0.25, 0.3), p(0.25, 0.1), p(0.95, 0.1), p(0.95, 0.7), p(0.71, 0.7)}));
      break;
    case MenuGlyph::cursorRays: {
      QPainterPath arrow;
      arrow.moveTo(p(0.4, 0.4));
      arrow.lineTo(p(0.92, 0.6));
      arrow.lineTo(p(0.66, 0.68));
      arrow.lineTo(p(0.58, 0.94));
      arrow.closeSubpath();
      // The arrow is filled and outlined with the line pen. The three rays follow as plain lines.
      painter.setBrush(colour);
      painter.drawPath(arrow);
      painter.drawLine(p(0.25, 0.25), p(0.12, 0.12));
      painter.drawLine(p(0.4, 0.2), p(0.4, 0.04));
      painter.drawLine(p(0.2, 0.4), p(0.04, 0.4));
      break;
    }
  }
}

}  // namespace

MenuGlyphView::MenuGlyphView(MenuGlyph glyph, int size, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_size(size) {
  // Clicks pass through to the widget underneath. With a fixed policy the layout keeps to
  // sizeHint.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MenuGlyphView::setGlyph(MenuGlyph glyph) {
  m_glyph = glyph;
  update();
}

void MenuGlyphView::setColour(QColor colour) {
  m_colour = colour;
  update();
}

QColor MenuGlyphView::colour() const {
  return m_colour.isValid() ? m_colour : palette().color(QPalette::Highlight);
}

// Example: m_size 16 with text at 1.5 times the body size gives 24. With smaller text the max
// keeps 16.
QSize MenuGlyphView::sizeHint() const {
  // Grows with the window's text size, as the text beside it does.
  const int side = m_size * QFontInfo(font()).pixelSize() / widgets::kBodyPixelSize;
  return {std::max(side, m_size), std::max(side, m_size)};
}

void MenuGlyphView::changeEvent(QEvent* event) {
  // A font change inherited from the parent makes the layout ask for sizeHint again.
  if (event->type() == QEvent::FontChange)
    updateGeometry();
  QWidget::changeEvent(event);
}

void MenuGlyphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The largest centred square, so a glyph is never stretched in a widget that is not square.
  const double side = std::min(width(), height());
  painter.translate((width() - side) / 2, (height() - side) / 2);
  drawGlyph(painter, m_glyph, colour(), side);
}

}  // namespace qel::host::ui
