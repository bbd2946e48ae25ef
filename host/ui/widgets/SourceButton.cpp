/*
 * Builds a tile as a vertical column: an optional glyph, a word-wrapping title, and a shortcut
 * line. The labels pass mouse events through, so the whole face acts as the button.
 * setShortcutText breaks long key combinations over two lines and adds the shortcut to the
 * tooltip, and shortcutText undoes that break. Size hints come from the column layout, with a zero
 * minimum width.
 */
#include "ui/widgets/SourceButton.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace qel::host::ui {

SourceButton::SourceButton(const QString& title, std::optional<MenuGlyph> glyph, QWidget* parent)
    : QAbstractButton(parent) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  // With an ignored horizontal policy the tile takes whatever width its row gives, so tiles share
  // a row equally whatever their hints.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 7, 4, 7);
  column->setSpacing(3);
  if (glyph) {
    m_glyph = new MenuGlyphView(*glyph, 14, this);
    column->addWidget(m_glyph, 0, Qt::AlignHCenter);
  }
  m_title = new widgets::StyledLabel(widgets::TextStyle::footnote, QFont::Normal, false, this);
  m_title->setText(title);
  m_title->setWordWrap(true);
  m_shortcut = new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, this);
  for (auto* label : {m_title, m_shortcut}) {
    label->setAlignment(Qt::AlignHCenter);
    // Clicks on the labels fall through to the button itself, so the text never swallows a press.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
  }
  // An empty line still takes a line's height.
  m_shortcut->setText(QStringLiteral(" "));
}

void SourceButton::setShortcutText(const QString& shortcut) {
  // A combination of three keys or more, such as Ctrl+Alt+Super+P, is wider than a tile: it takes
  // two lines, broken after the "+" in its middle.
  QStringList keys = shortcut.split(QLatin1Char('+'));
  QString shown = shortcut;
  if (keys.size() > 2) {
    // Four keys give half 2, so "Ctrl+Alt+Super+P" becomes "Ctrl+Alt+\nSuper+P". Three keys also
    // give half 2, so "Ctrl+Alt+P" becomes "Ctrl+Alt+\nP".
    const auto half = (keys.size() + 1) / 2;
    shown = QStringList(keys.mid(0, half)).join(QLatin1Char('+')) + QStringLiteral("+\n") +
            QStringList(keys.mid(half)).join(QLatin1Char('+'));
  }
  m_shortcut->setText(shortcut.isEmpty() ? QStringLiteral(" ") : shown);
  setToolTip(shortcut.isEmpty() ? text() : text() + QStringLiteral("  ") + shortcut);
}

QString SourceButton::shortcutText() const {
  // Removing the break restores the text that was set, and trimming turns the one-space
  // placeholder back into an empty string.
  return m_shortcut->text().remove(QLatin1Char('\n')).trimmed();
}

void SourceButton::setTitleTint(QColor tint) {
  m_title->setTint(tint);
}

QSize SourceButton::sizeHint() const {
  return layout()->sizeHint();
}

QSize SourceButton::minimumSizeHint() const {
  // Zero width lets a row shrink a tile below its texts, while the height still fits every line.
  return {0, layout()->minimumSize().height()};
}

void SourceButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor face = palette().color(QPalette::WindowText);
  // The face is the window text colour made faint, so it follows light and dark palettes; a
  // pressed tile is twice as opaque.
  face.setAlphaF(isDown() ? 0.14f : 0.07f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(face);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by one pixel with radius 7, the 1.5-pixel ring stays inside the widget and follows the
    // face's curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
  }
}

}  // namespace qel::host::ui
