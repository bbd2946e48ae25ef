// The text styles the windows are drawn with, named as the desktop's type scale names them. Each
// is a size relative to the widget's own font (the body size), so that a window made with large
// text (Look) grows every style in proportion.
#pragma once

#include <QFont>

class QWidget;

namespace qel::host::widgets {

enum class TextStyle {
  title1,
  title2,
  title3,
  headline,
  body,
  callout,
  subheadline,
  footnote,
  caption
};

// The style's font for `widget`, in that weight; `monospaced`: digits and letters of one width
// (sizes that change while they are watched).
QFont styledFont(const QWidget& widget, TextStyle style, QFont::Weight weight = QFont::Normal,
                 bool monospaced = false);

}  // namespace qel::host::widgets
