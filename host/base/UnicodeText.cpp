/*
 * Converts UTF-8 to QString and lets Qt decide: canonical equality by comparing NFD forms,
 * lowercasing by QString::toLower, and case-blind ordering by a QCollator for the default locale.
 */
#include "base/UnicodeText.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace qel::host::base {
namespace {

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
  // Identical bytes need no normalising.
  if (a == b)
    return true;
  auto decomposed = [](std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_D);
  };
  return decomposed(a) == decomposed(b);
}

std::string lowercased(std::string_view text) {
  return toQString(text).toLower().toStdString();
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
  // QLocale() is the application's default locale, the system's unless it was changed.
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator.compare(toQString(a), toQString(b));
}

}  // namespace qel::host::base
