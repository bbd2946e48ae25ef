/*
 * Keeps scripted link kinds in a map under a mutex, so tests can set kinds from any thread while
 * kindOf reads them.
 */
#include "platform/sim/SimLinkTypes.hpp"

namespace qel::host::platform {

void SimLinkTypes::setKind(const asio::ip::address& local, InterfaceKind kind) {
  std::lock_guard lock(m_mutex);
  // Setting an address again replaces its kind.
  m_kinds[local] = kind;
}

InterfaceKind SimLinkTypes::kindOf(const asio::ip::address& local) {
  std::lock_guard lock(m_mutex);
  const auto found = m_kinds.find(local);
  // Addresses never set answer Other.
  return found == m_kinds.end() ? InterfaceKind::Other : found->second;
}

}  // namespace qel::host::platform
