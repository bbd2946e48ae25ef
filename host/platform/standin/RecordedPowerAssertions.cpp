/*
 * Records each power assertion in a list with ids from 1; a failing create returns 0 without
 * counting, and releasing an unknown id changes nothing.
 */
#include "platform/standin/RecordedPowerAssertions.hpp"

namespace qel::host::standin {

std::uint32_t RecordedPowerAssertions::create(platform::AssertionType type, std::string_view name) {
  if (m_fail)
    return 0;
  ++m_created;
  m_held.push_back({m_nextId++, type, std::string(name)});
  return m_held.back().id;
}

void RecordedPowerAssertions::release(std::uint32_t id) {
  if (std::erase_if(m_held, [id](const Held& h) { return h.id == id; }) > 0)
    ++m_released;
}

}  // namespace qel::host::standin
