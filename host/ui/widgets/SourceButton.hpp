// One of the tiles that choose what to stream: a symbol, a title and the global shortcut that does
// the same, on a faint rounded face that is all one click target. Tiles in a row share its width
// equally, whatever their texts.
#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/widgets/MenuGlyph.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

class SourceButton final : public QAbstractButton {
 public:
  // Without `glyph` the tile shows its two lines of text only; an empty `shortcut` leaves its
  // line empty, so that tiles with and without one stay the same height.
  SourceButton(const QString& title, std::optional<MenuGlyph> glyph, QWidget* parent = nullptr);

  void setShortcutText(const QString& shortcut);
  QString shortcutText() const;
  // The title's colour: the accent of the window's palette.
  void setTitleTint(QColor tint);
  bool showsGlyph() const { return m_glyph != nullptr; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MenuGlyphView* m_glyph = nullptr;
  widgets::StyledLabel* m_title;
  widgets::StyledLabel* m_shortcut;
};

}  // namespace qel::host::ui
