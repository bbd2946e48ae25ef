/*
 * Stores each styled label's text style, weight and tone as dynamic properties on the label, so
 * its font and colour can be worked out again later. setTextStyle records them and applies them at
 * once when the label has a parent. restyle() reapplies them, from a chosen root's font and
 * palette, to every marked label under that root. ElidedLabel paints its own text, cut with an
 * ellipsis to fit its width.
 */
#include "profiles/widgets/StyledText.hpp"

#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace qel::host::profiles {
namespace {

// A label counts as styled when it carries the kStyle property.
constexpr char kStyle[] = "qelTextStyle";
constexpr char kWeight[] = "qelTextWeight";
constexpr char kTone[] = "qelTextTone";

// The font comes from the root through styledFont. The palette is copied from the root, and the
// secondary tone replaces its WindowText with the reduced-alpha colour.
void apply(QLabel& label, const QWidget& root) {
  const auto style = static_cast<widgets::TextStyle>(label.property(kStyle).toInt());
  const auto weight = static_cast<QFont::Weight>(label.property(kWeight).toInt());
  label.setFont(widgets::styledFont(root, style, weight));
  QPalette palette = root.palette();
  if (static_cast<TextTone>(label.property(kTone).toInt()) == TextTone::secondary)
    palette.setColor(QPalette::WindowText, secondaryText(root.palette()));
  label.setPalette(palette);
}

}  // namespace

// The window text colour at 60% alpha.
QColor secondaryText(const QPalette& palette) {
  QColor colour = palette.color(QPalette::WindowText);
  colour.setAlphaF(0.6f);
  return colour;
}

void setTextStyle(QLabel& label, widgets::TextStyle style, QFont::Weight weight, TextTone tone) {
  label.setProperty(kStyle, static_cast<int>(style));
  label.setProperty(kWeight, static_cast<int>(weight));
  label.setProperty(kTone, static_cast<int>(tone));
  label.setTextFormat(Qt::PlainText);
  // A label that has no parent yet keeps its default font until restyle reaches it.
  if (auto* parent = label.parentWidget())
    apply(label, *parent);
}

QLabel* styledLabel(const QString& text, widgets::TextStyle style, QWidget* parent,
                    QFont::Weight weight, TextTone tone) {
  auto* label = new QLabel(text, parent);
  setTextStyle(*label, style, weight, tone);
  return label;
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  // The minimum width fits "W…" plus the horizontal margins; the height is the one QLabel would
  // ask for.
  return {fontMetrics().horizontalAdvance(QStringLiteral("W…")) + margins.left() + margins.right(),
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  // visualAlignment mirrors leading and trailing alignment in right-to-left layouts, and
  // elidedText cuts the text to the width of the contents rect.
  style()->drawItemText(
      &painter, room,
      static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()).toInt()), palette(),
      isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
      foregroundRole());
}

// findChildren searches recursively, so nested labels are reached too; labels without kStyle are
// left alone.
void restyle(QWidget& root) {
  for (auto* label : root.findChildren<QLabel*>())
    if (label->property(kStyle).isValid())
      apply(*label, root);
}

}  // namespace qel::host::profiles
