// The rule for every text a person reads in a window or panel:
// - It is written in English in the source and goes through Qt's translation, with the comment
//   for translators (where the text has one) on the line above:
//       //: Notice panel: the display being streamed was unplugged
//       QCoreApplication::translate("NoticeView", "The display is gone")
//   No translation ships yet, so the English text shows; lupdate finds both the text and its
//   comment when one is made.
// - Numbers and names go in through arguments, never by joining pieces of sentences:
//       QCoreApplication::translate("RegionSelectView", "%1 × %2").arg(width).arg(height)
// - A name from outside (a device, a window, an application, a file) is isolated first, so that
//   a right-to-left name cannot reorder the sentence around it: isolated(name).
// - Texts the host's own layers make (the server's notices) arrive as UTF-8: text(utf8).
#pragma once

#include <QString>
#include <string_view>

namespace qel::host::widgets {

// `name` between a first-strong isolate (U+2068) and a pop directional isolate (U+2069), with
// the isolate marks it held taken out first (protocol's bidiIsolated, for Qt's strings).
QString isolated(const QString& name);

QString text(std::string_view utf8);

}  // namespace qel::host::widgets
