/*
 * User defaults held in one map with a transparent comparator, so lookups by string_view need no
 * temporary string; set replaces a value, and removing an absent key does nothing.
 */
#include "platform/standin/MemoryDefaults.hpp"

namespace qel::host::standin {

std::optional<platform::DefaultsValue> MemoryDefaults::object(std::string_view key) {
  auto found = m_values.find(key);
  if (found == m_values.end())
    return std::nullopt;
  return found->second;
}

void MemoryDefaults::set(std::string_view key, platform::DefaultsValue value) {
  m_values.insert_or_assign(std::string(key), std::move(value));
}

void MemoryDefaults::remove(std::string_view key) {
  if (auto found = m_values.find(key); found != m_values.end())
    m_values.erase(found);
}

}  // namespace qel::host::standin
