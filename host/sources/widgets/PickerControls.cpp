/*
 * Paints the picker's own controls: colour helpers, a capsule-shaped button with an optional
 * symbol, and a bar of key hints. CapsuleButton sizes itself from its label font plus padding and
 * paints a rounded capsule, then the symbol at its leading edge, then the centred text, mirrored
 * for right-to-left layouts. PickerHintBar draws one static hint list as key caps followed by
 * labels. Its pen moves right or left with the layout direction, and its accessible name is built
 * from the same list.
 */
#include "sources/widgets/PickerControls.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <array>
#include <utility>

#include <qel/modifiers.hpp>

#include "input/KeyCombinations.hpp"

namespace qel::host::sources {
namespace {

// Padding between the capsule's edge and its content, and the gap between symbol and label.
constexpr QMarginsF kCapsulePadding(12, 5, 12, 5);
constexpr double kSymbolGap = 5;

// Padding around the whole hint bar and inside each key cap. Spacing comes after each hint and
// between a cap and its label.
constexpr QMarginsF kHintBarPadding(16, 10, 16, 10);
constexpr QMarginsF kKeyCapPadding(5, 2, 5, 2);
constexpr double kHintSpacing = 14, kKeyLabelSpacing = 4;

}  // namespace

QColor secondaryColour(const QPalette& palette) {
  QColor colour = palette.color(QPalette::WindowText);
  // The text colour at 60% opacity, for secondary text such as hint labels and the quiet Fit
  // label.
  colour.setAlphaF(0.6f);
  return colour;
}

QColor accentColour(const QPalette& palette, double opacity) {
  QColor colour = palette.color(QPalette::Highlight);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

CapsuleButton::CapsuleButton(const QString& text, std::optional<PickerSymbol> symbol,
                             QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol) {
  setText(text);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

// A change of weight changes the label's width, so layouts are told to ask sizeHint again.
void CapsuleButton::setLook(QColor fill, bool bold) {
  m_fill = fill;
  m_bold = bold;
  updateGeometry();
  update();
}

QFont CapsuleButton::labelFont() const {
  return widgets::styledFont(*this, widgets::TextStyle::callout,
                             m_bold ? QFont::DemiBold : QFont::Normal);
}

// Example: a 40-point label 16 high with a symbol gives 40 + 24 + 16 + 5 = 85 by 16 + 10 = 26.
// toSize rounds that, and one pixel is added at each side: 87 x 26.
QSize CapsuleButton::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  double width =
      metrics.horizontalAdvance(text()) + kCapsulePadding.left() + kCapsulePadding.right();
  // The symbol is a square as tall as a line of text.
  if (m_symbol)
    width += metrics.height() + kSymbolGap;
  return QSizeF(width, metrics.height() + kCapsulePadding.top() + kCapsulePadding.bottom())
      .toSize()
      .grownBy({1, 0, 1, 0});
}

void CapsuleButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_fill);
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  QRectF content = capsule.marginsRemoved(kCapsulePadding);
  const QColor ink = palette().color(QPalette::WindowText);
  // A square one line high is centred on the content's leading edge and drawn one pixel inside it.
  // The content then loses that side plus the gap from that edge, so the text centres in what is
  // left.
  if (m_symbol) {
    const double side = metrics.height();
    QRectF symbolBox(0, 0, side, side);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    symbolBox.moveCenter(
        {rtl ? content.right() - side / 2 : content.left() + side / 2, content.center().y()});
    paintPickerSymbol(painter, *m_symbol, symbolBox.adjusted(1, 1, -1, -1), ink);
    if (rtl)
      content.setRight(content.right() - side - kSymbolGap);
    else
      content.setLeft(content.left() + side + kSymbolGap);
  }
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
}

PickerHintBar::PickerHintBar(QWidget* parent) : QWidget(parent) {
  // Reads each hint as its keys, a space and its label, joined by commas, e.g. "Enter stream, Tab
  // section".
  QStringList spoken;
  for (const auto& hint : hints())
    spoken << hint.keys + QLatin1Char(' ') + hint.label;
  setAccessibleName(spoken.join(QStringLiteral(", ")));
}

// Built once, on the first call, and shared by the accessible name and the painting.
const std::vector<PickerHintBar::Hint>& PickerHintBar::hints() {
  // The area key is the picker's own command-option-control-R, pressed here as the label says.
  static const std::vector<Hint> list{
      {QStringLiteral("↑↓"), QStringLiteral("navigate")},
      {QStringLiteral("Enter"), QStringLiteral("stream")},
      {QStringLiteral("Tab"), QStringLiteral("section")},
      {QString::fromStdString(input::combinationLabel(
           modifiers::kCommand | modifiers::kOption | modifiers::kControl, "R")),
       QStringLiteral("area")},
      {QStringLiteral("Esc"), QStringLiteral("close")}};
  return list;
}

QSize PickerHintBar::sizeHint() const {
  const QFont font = widgets::styledFont(*this, widgets::TextStyle::caption);
  const QFontMetricsF metrics(font);
  // The width is fixed at 200. The height is a caption line plus 4 of cap padding plus 20 of bar
  // padding; adding 0.5 before the int cast rounds to the nearest.
  return QSize(200,
               static_cast<int>(metrics.height() + kKeyCapPadding.top() + kKeyCapPadding.bottom() +
                                kHintBarPadding.top() + kHintBarPadding.bottom() + 0.5));
}

void PickerHintBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont keyFont =
      widgets::styledFont(*this, widgets::TextStyle::caption, QFont::DemiBold, true);
  const QFont labelFont = widgets::styledFont(*this, widgets::TextStyle::caption);
  const QFontMetricsF keyMetrics(keyFont), labelMetrics(labelFont);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double centreY = height() / 2.0;
  const double capHeight = keyMetrics.height() + kKeyCapPadding.top() + kKeyCapPadding.bottom();
  // The pen starts just inside the leading padding: the left edge, or the right edge for
  // right-to-left.
  double x = rtl ? width() - kHintBarPadding.right() : kHintBarPadding.left();
  // Places a piece of `w` points at the pen and moves the pen on, either way round.
  auto place = [&](double w) {
    // Left to right, returns the pen and then advances it. Right to left, it first steps back and
    // returns the new pen: x 184 and w 30 give a left of 154, and the pen moves to 154.
    const double left = rtl ? x - w : x;
    x = rtl ? x - w : x + w;
    return left;
  };
  QColor capFill = palette().color(QPalette::WindowText);
  capFill.setAlphaF(0.1f);
  // Each hint lays out, in reading order, its key cap, a 4-point gap, its label and 14 points of
  // spacing.
  for (const auto& [keys, label] : hints()) {
    const double capWidth =
        keyMetrics.horizontalAdvance(keys) + kKeyCapPadding.left() + kKeyCapPadding.right();
    const QRectF cap(place(capWidth), centreY - capHeight / 2, capWidth, capHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(capFill);
    painter.drawRoundedRect(cap, 4, 4);
    painter.setFont(keyFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(cap, Qt::AlignCenter, keys);
    place(kKeyLabelSpacing);
    // One extra point keeps the label from clipping at fractional advances.
    const double labelWidth = labelMetrics.horizontalAdvance(label) + 1;
    const QRectF text(place(labelWidth), 0, labelWidth, height());
    painter.setFont(labelFont);
    painter.setPen(secondaryColour(palette()));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, label);
    place(kHintSpacing);
  }
}

}  // namespace qel::host::sources
