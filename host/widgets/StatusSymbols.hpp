// The status symbols of the setup checklist's rows (a white mark on a coloured circle, or a
// plain symbol), a small spinner for "checking", and the labels the rows are made of, whose text
// styles follow the window's font as the window's look changes.
#pragma once

#include <QLabel>
#include <QWidget>

#include "widgets/Fonts.hpp"

class QPushButton;

namespace qel::host::widgets {

enum class StatusSymbol { checkmark, exclamation, clockwiseArrow, cable, spinner };

QColor systemGreen();
QColor systemOrange();

// A small filled circle in one colour.
class StatusDot final : public QWidget {
 public:
  StatusDot(int diameter, QColor colour, QWidget* parent = nullptr);
  void setColour(QColor colour);
  QColor colour() const { return m_colour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_colour;
};

// A 30 × 30 status symbol; its accessible name is what a screen reader says for it.
class StatusSymbolView final : public QWidget {
 public:
  explicit StatusSymbolView(QWidget* parent = nullptr);
  void setSymbol(StatusSymbol symbol, QColor circle, const QString& spokenLabel);
  StatusSymbol symbol() const { return m_symbol; }
  QColor circle() const { return m_circle; }
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusSymbol m_symbol = StatusSymbol::cable;
  QColor m_circle;
};

// A label in a text style, in the primary or the secondary colour.
class StyledLabel final : public QLabel {
 public:
  StyledLabel(TextStyle style, QFont::Weight weight = QFont::Normal, bool secondary = false,
              QWidget* parent = nullptr);
  // Takes the style's font relative to `root`'s and the secondary colour from its palette.
  void restyle(const QWidget& root);
  // A colour of its own in place of the palette's text colours; an invalid colour: none.
  void setTint(QColor tint);

 private:
  QColor m_tint;
  TextStyle m_style;
  QFont::Weight m_weight;
  bool m_secondary;
};

// Every styled label inside `root` restyled, and every button given the style it was marked with
// (body unless `setButtonStyle` said otherwise); a window calls it when its font or palette
// changed (buttons with a style sheet of their own no longer follow their parent's font).
void restyleLabels(QWidget& root);
void setButtonStyle(QPushButton& button, TextStyle style);

// A button's text shown as given: an ampersand is not taken for a keyboard mnemonic.
QString literalButtonText(QString text);

// The program's icon at a size: the window icon, else the desktop theme's application icon, else
// a drawn stand-in (the program ships no picture of its own yet).
QPixmap applicationIcon(int size);

enum class ButtonTint { none, red, orange, prominent };
// A bordered button filled with the tint (white text), or the plain button for `none`.
void tintButton(QPushButton& button, ButtonTint tint);
// A button drawn as a link.
void makeLinkButton(QPushButton& button);

// The rounded card behind a row: red-tinted when it needs attention, else the faintest shade of
// the text colour, with a 1 px line inside its edge.
void paintCard(QWidget& widget, bool attention);

}  // namespace qel::host::widgets
