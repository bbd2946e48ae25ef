// Labels in the desktop's text styles that grow with the window's text size: each label keeps its
// style, and restyle() sets every such label under a widget from that widget's font again (after
// the window's look changed its font).
#pragma once

#include <QLabel>
#include <QString>

#include "widgets/Fonts.hpp"

namespace qel::host::profiles {

enum class TextTone : unsigned char { primary, secondary };

// A label in `style` and `weight`, in the secondary text colour when `tone` says so.
QLabel* styledLabel(const QString& text, widgets::TextStyle style, QWidget* parent,
                    QFont::Weight weight = QFont::Normal, TextTone tone = TextTone::primary);

// Makes `label` a styled label (one that paints itself, such as a marker).
void setTextStyle(QLabel& label, widgets::TextStyle style, QFont::Weight weight = QFont::Normal,
                  TextTone tone = TextTone::primary);

// Sets the fonts and colours of every styled label under `root` from root's font and palette.
void restyle(QWidget& root);

// A one-line label that ends its text in an ellipsis where its width does not hold all of it;
// text() is always the whole text. Its minimum width is a letter and the ellipsis, so that the
// layout around it may narrow it. Its text starts on the window's reading start side whichever
// way the text itself runs, as the lines above and below it do.
class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The palette's text colour at reduced emphasis.
QColor secondaryText(const QPalette& palette);

}  // namespace qel::host::profiles
