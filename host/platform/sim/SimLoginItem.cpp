/*
 * Records the enabled flag unless a scripted failure is set, which leaves the flag unchanged.
 */
#include "platform/sim/SimLoginItem.hpp"

namespace qel::platform {

std::expected<void, std::string> SimLoginItem::setEnabled(bool enabled) {
  if (m_failure)
    return std::unexpected(*m_failure);
  m_enabled = enabled;
  return {};
}

}  // namespace qel::platform
