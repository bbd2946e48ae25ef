/*
 * Compares two UTF-8 texts equal when identical bytes, otherwise after decomposing both into
 * normalization form D with Qt.
 */
#include "platform/UnicodeText.hpp"

#include <QString>

namespace qel::host::platform {

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b)
    return true;
  auto decomposed = [](std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_D);
  };
  return decomposed(a) == decomposed(b);
}

}  // namespace qel::host::platform
