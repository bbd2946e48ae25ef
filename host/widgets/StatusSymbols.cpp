/*
 * Implements the checklist's small widgets and the styling helpers the windows share. StatusDot
 * and StatusSymbolView keep a colour or symbol, repaint on change and draw their shapes with
 * QPainter. StyledLabel keeps its text style, weight, secondary flag and tint, so restyleLabels
 * can recompute its font and palette from the root window when the look changes; buttons carry
 * their style in a dynamic property for the same pass. Button colours go through style sheets:
 * tintButton writes a fixed fill, and makeLinkButton attaches a LinkColour that rewrites the sheet
 * whenever the palette around the button changes.
 */
#include "widgets/StatusSymbols.hpp"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "widgets/Painting.hpp"

namespace qel::host::widgets {

// Fixed colours, the same on light and dark palettes.
QColor systemGreen() {
  return QColor(0x34, 0xc7, 0x59);
}

QColor systemOrange() {
  return QColor(0xff, 0x95, 0x00);
}

StatusDot::StatusDot(int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), m_colour(colour) {
  // Fixing the size at the diameter keeps the ellipse filling its rect a circle, never an oval
  // stretched by a layout.
  setFixedSize(diameter, diameter);
}

void StatusDot::setColour(QColor colour) {
  m_colour = colour;
  // update() only schedules a repaint, and Qt merges several calls before the next paint.
  update();
}

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_colour);
  painter.drawEllipse(QRectF(rect()));
}

StatusSymbolView::StatusSymbolView(QWidget* parent) : QWidget(parent) {
  // Fixed at 30 × 30 so that layouts cannot stretch it; paintEvent relies on that size when it
  // draws in a 26 px box inset by 2.
  setFixedSize(30, 30);
}

void StatusSymbolView::setSymbol(StatusSymbol symbol, QColor circle, const QString& spokenLabel) {
  m_symbol = symbol;
  m_circle = circle;
  // The label becomes the accessible name, so a screen reader says the state the symbol shows.
  setAccessibleName(spokenLabel);
  update();
}

void StatusSymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The symbol at 26 px, centred in its 30 px frame.
  const QRectF box(2, 2, 26, 26);
  // The coordinates below are fractions of s = 26 from the box's corner: 0.5 of the side is the
  // centre, at 2 + 13 = 15.
  const double s = box.width(), x = box.left(), y = box.top();
  QColor secondary = palette().color(QPalette::WindowText);
  // Plain symbols use the text colour at 55 % alpha, so they read as secondary on both light and
  // dark palettes.
  secondary.setAlphaF(0.55f);
  switch (m_symbol) {
    case StatusSymbol::checkmark:
    case StatusSymbol::exclamation:
    case StatusSymbol::clockwiseArrow: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(m_circle);
      painter.drawEllipse(box);
      // Marks are white strokes 11 % of the side wide, about 2.9 px, with round caps and joins so
      // the ends of the tick and the bar are rounded.
      QPen mark(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      painter.setPen(mark);
      painter.setBrush(Qt::NoBrush);
      if (m_symbol == StatusSymbol::checkmark) {
        QPainterPath tick;
        tick.moveTo(x + s * 0.28, y + s * 0.52);
        tick.lineTo(x + s * 0.44, y + s * 0.68);
        tick.lineTo(x + s * 0.73, y + s * 0.35);
        painter.drawPath(tick);
      } else if (m_symbol == StatusSymbol::exclamation) {
        painter.drawLine(QPointF(x + s / 2, y + s * 0.25), QPointF(x + s / 2, y + s * 0.56));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The dot is filled with the pen off, so its radius stays 6.5 % of the side instead of
        // growing by the stroke width.
        painter.drawEllipse(QPointF(x + s / 2, y + s * 0.73), s * 0.065, s * 0.065);
      } else {
        const QRectF arc(x + s * 0.27, y + s * 0.27, s * 0.46, s * 0.46);
        // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // starts at 60° and runs 290°, leaving a 70° gap at the upper right where the arrowhead is
        // drawn.
        painter.drawArc(arc, 60 * 16, 290 * 16);
        QPainterPath head;
        head.moveTo(x + s * 0.60, y + s * 0.17);
        head.lineTo(x + s * 0.74, y + s * 0.33);
        head.lineTo(x + s * 0.54, y + s * 0.36);
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(head);
      }
      break;
    }
    case StatusSymbol::cable: {
      // A plug: its body, two pins, and the cable leaving downwards.
      painter.setPen(Qt::NoPen);
      painter.setBrush(secondary);
      painter.drawRoundedRect(QRectF(x + s * 0.3, y + s * 0.3, s * 0.4, s * 0.32), s * 0.05,
                              s * 0.05);
      // The two pins rise from y 0.12 down to the body's top edge at 0.3 of the side.
      painter.drawRect(QRectF(x + s * 0.37, y + s * 0.12, s * 0.07, s * 0.18));
      painter.drawRect(QRectF(x + s * 0.56, y + s * 0.12, s * 0.07, s * 0.18));
      painter.setPen(QPen(secondary, s * 0.09, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(x + s / 2, y + s * 0.62), QPointF(x + s / 2, y + s * 0.9));
      break;
    }
    case StatusSymbol::spinner: {
      // The small indeterminate indicator, drawn still: twelve spokes fading round.
      const QPointF centre = box.center();
      for (int i = 0; i < 12; ++i) {
        QColor spoke = secondary;
        // Alpha climbs linearly from 0.15 for spoke 0 to 0.75 for spoke 11. Since each spoke is
        // turned a further 30° clockwise, the brightest spoke sits just left of the top.
        spoke.setAlphaF(static_cast<float>(0.15 + 0.6 * i / 11.0));
        painter.setPen(QPen(spoke, 2.0, Qt::SolidLine, Qt::RoundCap));
        // Each translate and rotate is undone by restore, so every spoke starts from the unrotated
        // painter and the rotations do not add up.
        painter.save();
        painter.translate(centre);
        painter.rotate(30.0 * i);
        painter.drawLine(QPointF(0, -s * 0.22), QPointF(0, -s * 0.38));
        painter.restore();
      }
      break;
    }
  }
}

StyledLabel::StyledLabel(TextStyle style, QFont::Weight weight, bool secondary, QWidget* parent)
    : QLabel(parent), m_style(style), m_weight(weight), m_secondary(secondary) {
  // Plain-text format, so text from outside, such as a device name, is never interpreted as
  // rich-text markup.
  setTextFormat(Qt::PlainText);
  // Wrapped text takes the height its lines need at the width it gets.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
}

void StyledLabel::restyle(const QWidget& root) {
  setFont(styledFont(root, m_style, m_weight));
  QPalette own = root.palette();
  // The palette is rebuilt from the root's each time, so the 62 % secondary alpha applies to the
  // root's text colour instead of compounding on the label's previous one.
  if (m_secondary) {
    QColor colour = own.color(QPalette::WindowText);
    colour.setAlphaF(0.62f);
    own.setColor(QPalette::WindowText, colour);
  }
  // A valid tint is applied last, so it wins over the secondary colour.
  if (m_tint.isValid())
    own.setColor(QPalette::WindowText, m_tint);
  setPalette(own);
}

void StyledLabel::setTint(QColor tint) {
  m_tint = tint;
  // Starts from the label's current palette, so the tint shows at once; restyle applies it again
  // from the stored tint.
  QPalette own = palette();
  if (m_tint.isValid())
    own.setColor(QPalette::WindowText, m_tint);
  setPalette(own);
}

void setButtonStyle(QPushButton& button, TextStyle style) {
  // Stored as an int in a dynamic property that restyleLabels reads back and casts to TextStyle;
  // an unmarked button has an invalid property and gets body.
  button.setProperty("qelTextStyle", static_cast<int>(style));
}

QString literalButtonText(QString text) {
  // Every ampersand is doubled, which Qt shows as one literal ampersand: "A & B" becomes "A && B".
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QPixmap applicationIcon(int size) {
  QIcon icon = QApplication::windowIcon();
  // The theme's generic executable icon is used when no window icon is set, and a picture is drawn
  // only when the theme has none either.
  if (icon.isNull())
    icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
  if (!icon.isNull())
    return icon.pixmap(size, size);
  QPixmap drawn(size, size);
  // The pixmap is filled transparent first, since a new QPixmap's content is undefined and the
  // corners outside the rounded square must show through.
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x0a, 0x84, 0xff));
  // Everything is drawn in fractions of `size`, so the picture scales with the requested size.
  painter.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.22, s * 0.22);
  // A tablet with a pen across it.
  painter.setPen(QPen(Qt::white, s * 0.06));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(s * 0.24, s * 0.28, s * 0.52, s * 0.44), s * 0.05, s * 0.05);
  painter.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(s * 0.46, s * 0.56), QPointF(s * 0.78, s * 0.22));
  return drawn;
}

void restyleLabels(QWidget& root) {
  // Buttons are found through their property, not a subclass; each gets the font of its marked
  // style, relative to the root.
  for (auto* button : root.findChildren<QPushButton*>()) {
    const auto marked = button->property("qelTextStyle");
    button->setFont(styledFont(
        root, marked.isValid() ? static_cast<TextStyle>(marked.toInt()) : TextStyle::body));
  }
  // The labels declare no meta-object of their own, so they are told apart by their type.
  for (auto* label : root.findChildren<QLabel*>())
    if (auto* styled = dynamic_cast<StyledLabel*>(label))
      styled->restyle(root);
  // The heights wrapped texts need at each width were kept for the old fonts.
  for (auto* layout : root.findChildren<QLayout*>())
    layout->invalidate();
  if (root.layout())
    root.layout()->invalidate();
}

// Each tint becomes a style sheet; `none` clears the sheet, so the button goes back to the
// platform's style.
void tintButton(QPushButton& button, ButtonTint tint) {
  QColor fill;
  switch (tint) {
    case ButtonTint::none:
      button.setStyleSheet({});
      return;
    case ButtonTint::red:
      fill = accentRed();
      break;
    case ButtonTint::orange:
      fill = systemOrange();
      break;
    case ButtonTint::prominent:
      fill = QColor(0x0a, 0x84, 0xff);
      break;
  }
  // The disabled state uses the same fill made 50 % lighter, so a disabled tinted button keeps its
  // hue but looks paler.
  button.setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                      "border-radius: 5px; padding: 4px 12px; }"
                                      "QPushButton:disabled { background: %2; }")
                           .arg(fill.name(), fill.lighter(150).name()));
}

namespace {

// A style sheet's colours are read once, when the button is first styled, and a button with a
// style sheet no longer hears of its window's palette changes: one made before its window took
// a dark palette kept the light one's dark blue. Its sheet is written again, with the link colour
// of the palette around it, whenever the widget it sits in changes palette.
class LinkColour final : public QObject {
 public:
  // Parented to the button, so it is deleted with the button. It watches the button for
  // reparenting and the parent for palette changes, and writes the sheet once at the start.
  explicit LinkColour(QPushButton& button) : QObject(&button), m_button(button) {
    button.installEventFilter(this);
    watchParent();
    follow();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // On a move to another parent, the new parent is watched as well; follow always reads
    // whichever parent the button has now.
    if (watched == &m_button && event->type() == QEvent::ParentChange)
      watchParent();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
      follow();
    // Never consumes an event, so the button and its parent still handle every palette and parent
    // change themselves.
    return false;
  }

 private:
  void watchParent() {
    if (auto* parent = m_button.parentWidget())
      parent->installEventFilter(this);
  }

  void follow() {
    const auto* around = m_button.parentWidget();
    // The colour comes from the parent's palette because a button with a style sheet no longer
    // follows its window's palette; a button without a parent uses its own palette.
    const QColor link = (around ? around->palette() : m_button.palette()).color(QPalette::Link);
    const QString sheet =
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
            .arg(link.name());
    // Comparing first avoids restyling the button when repeated events bring the same link colour.
    if (m_button.styleSheet() != sheet)
      m_button.setStyleSheet(sheet);
  }

  QPushButton& m_button;
};

}  // namespace

void makeLinkButton(QPushButton& button) {
  button.setFlat(true);
  button.setCursor(Qt::PointingHandCursor);
  // The LinkColour is owned by the button through its QObject parent, so this plain new is
  // released with the button.
  new LinkColour(button);
}

QSize WarningSign::sizeHint() const {
  // Its width and height equal one line of the widget's font, so the sign lines up with the text
  // beside it.
  const int side = QFontMetrics(font()).height();
  return {side, side};
}

void WarningSign::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The triangle is orange whatever the palette, with the exclamation cut out so the background
  // shows through.
  paintSymbol(painter, Symbol::warningTriangle, QRectF(rect()), systemOrange());
}

void paintCard(QWidget& widget, bool attention) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill, line;
  if (attention) {
    // A row needing attention gets red at 10 % for the fill and 45 % for the line; otherwise the
    // text colour at 4 % and 10 % shows on light and dark palettes alike.
    fill = accentRed(0.10);
    line = accentRed(0.45);
  } else {
    fill = line = widget.palette().color(QPalette::WindowText);
    fill.setAlphaF(0.04f);
    line.setAlphaF(0.10f);
  }
  // The rectangle is inset by half a pixel so the 1 px pen lies on pixel centres and its whole
  // width stays inside the widget, giving a crisp line.
  const QRectF card = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(line, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(card, 14, 14);
}

}  // namespace qel::host::widgets
