// The small symbols of the menu window, drawn as paths in one colour so that they need no icon
// theme and follow the window's palette and text size.
#pragma once

#include <QColor>
#include <QWidget>

namespace qel::host::ui {

enum class MenuGlyph {
  tabletAndComputer,
  cable,
  wifi,
  network,
  closeCircle,
  display,
  window,
  app,
  area,
  sources,
  cursorRays
};

class MenuGlyphView final : public QWidget {
 public:
  // `size`: the side of the square the glyph fills, in pixels at the body text size.
  MenuGlyphView(MenuGlyph glyph, int size, QWidget* parent = nullptr);
  void setGlyph(MenuGlyph glyph);
  MenuGlyph glyph() const { return m_glyph; }
  // An invalid colour: the palette's highlight (the accent).
  void setColour(QColor colour);
  QColor colour() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MenuGlyph m_glyph;
  int m_size;
  QColor m_colour;
};

}  // namespace qel::host::ui
