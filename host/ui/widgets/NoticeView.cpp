/*
 * Draws one notice: a rounded panel inset from the widget's edges, a symbol chosen by the model's
 * error flag, and the model's message, at most kMaxLines lines of it, beside the symbol. shape(),
 * messageBox() and paintEvent() each inset rect() by kOuterPadding in the same way, so the
 * outline, the text area and the drawing agree, and changing one inset means changing all three.
 * visibleLines() breaks the text at messageBox()'s width, which paintEvent() also draws into, so
 * the lines drawn are the lines measured. Right-to-left layouts swap the symbol and the text.
 */
#include "ui/widgets/NoticeView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "widgets/Fonts.hpp"
#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

using namespace host::widgets;

constexpr double kOuterPadding = 4;
constexpr double kCornerRadius = 14;
constexpr double kHorizontalPadding = 16, kVerticalPadding = 12;
constexpr double kSpacing = 10;
constexpr int kMaxLines = 2;

QColor symbolColour(bool isError) {
  return isError ? QColor(0xff, 0x95, 0x00) : QColor(0x0a, 0x84, 0xff);
}

}  // namespace

NoticeView::NoticeView(const NoticeModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
  setAttribute(Qt::WA_TranslucentBackground);
  resize(static_cast<int>(NoticeHUD::kPanelSize.width),
         static_cast<int>(NoticeHUD::kPanelSize.height));
}

QPainterPath NoticeView::shape() const {
  const QRectF panel =
      QRectF(rect()).adjusted(kOuterPadding, kOuterPadding, -kOuterPadding, -kOuterPadding);
  QPainterPath shape;
  shape.addRoundedRect(panel, kCornerRadius, kCornerRadius);
  return shape;
}

// Returning early on an unchanged value spares a repaint.
void NoticeView::setOpaque(bool opaque) {
  if (m_opaque == opaque)
    return;
  m_opaque = opaque;
  update();
}

QRectF NoticeView::messageBox() const {
  const QRectF panel =
      QRectF(rect()).adjusted(kOuterPadding, kOuterPadding, -kOuterPadding, -kOuterPadding);
  // The symbol's side is 1.15 times the callout font's line height; the message starts after the
  // horizontal padding, that side and kSpacing.
  const double symbolSide = QFontMetricsF(styledFont(*this, TextStyle::callout)).height() * 1.15;
  return panel.adjusted(kHorizontalPadding + symbolSide + kSpacing, kVerticalPadding,
                        -kHorizontalPadding, -kVerticalPadding);
}

QStringList NoticeView::visibleLines() const {
  const QFont font = styledFont(*this, TextStyle::callout, QFont::Medium);
  const QString message = text(m_model.state().message);
  const double width = messageBox().width();
  QTextLayout layout(message, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(width);
    // Once kMaxLines - 1 lines are taken, this line gets the whole remaining text from its start,
    // whitespace simplified and elided at the width, and the loop ends; a message that would wrap
    // to four lines gives its first line and then the rest cut short.
    if (lines.size() == kMaxLines - 1) {
      // The last line takes the rest of the message, cut short where it does not fit.
      const QString rest = message.mid(line.textStart()).simplified();
      lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << message.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

void NoticeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF panel =
      QRectF(rect()).adjusted(kOuterPadding, kOuterPadding, -kOuterPadding, -kOuterPadding);
  const QPainterPath shape = this->shape();
  QColor fill = materialColour(palette());
  // Opaque drawing replaces the material colour's alpha with full opacity, for the masked window
  // that has no compositor.
  if (m_opaque)
    fill.setAlphaF(1);
  painter.fillPath(shape, fill);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
  painter.drawPath(shape);

  const QFont font = styledFont(*this, TextStyle::callout, QFont::Medium);
  const QStringList lines = visibleLines();
  const QFontMetricsF metrics(font);
  const QRectF box = messageBox();
  // The text block is one font line height per visible line; it is centred vertically on the panel
  // further down.
  const double textHeight = metrics.height() * static_cast<double>(lines.size());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double symbolSide = metrics.height() * 1.15;
  // In right-to-left the symbol sits against the panel's right padding, otherwise against its
  // left.
  const double symbolX =
      rtl ? panel.right() - kHorizontalPadding - symbolSide : panel.left() + kHorizontalPadding;
  paintSymbol(painter, m_model.state().isError ? Symbol::warningTriangle : Symbol::infoCircle,
              QRectF(symbolX, panel.center().y() - symbolSide / 2, symbolSide, symbolSide),
              symbolColour(m_model.state().isError));

  QRectF textBox = box;
  // The message box leaves room for the symbol on the left; in right-to-left the box keeps its
  // width but moves to the left padding, so the symbol's room is on the right.
  if (rtl)
    textBox.moveLeft(panel.left() + kHorizontalPadding);
  double y = panel.center().y() - textHeight / 2;
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  const Qt::Alignment alignment = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  for (const auto& line : lines) {
    painter.drawText(QRectF(textBox.left(), y, textBox.width(), metrics.height()), line,
                     QTextOption(alignment));
    y += metrics.height();
  }
}

}  // namespace qel::host::ui
