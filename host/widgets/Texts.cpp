/*
 * Converts between Qt strings and the UTF-8 std::string the protocol layer uses. isolated
 * round-trips through UTF-8 to reuse protocol's bidiIsolated.
 */
#include "widgets/Texts.hpp"

#include <string>

#include "protocol/PayloadText.hpp"

namespace qel::host::widgets {

QString isolated(const QString& name) {
  return QString::fromStdString(protocol::bidiIsolated(name.toStdString()));
}

QString text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace qel::host::widgets
