/*
 * Sets the flag unless a failure text is scripted, in which case that text is returned and the
 * flag keeps its value.
 */
#include "doubles/platform/SimLoginItem.hpp"

namespace qel::host::doubles {

std::expected<void, std::string> SimLoginItem::setEnabled(bool enabled) {
  if (m_failure)
    return std::unexpected(*m_failure);
  m_enabled = enabled;
  return {};
}

}  // namespace qel::host::doubles
