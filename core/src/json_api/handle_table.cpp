#include "handle_table.hpp"

namespace qel::json_api {

std::uint64_t HandleTable::add_entry(Tag kind, std::shared_ptr<void> object) {
  // Numbers are taken outside the lock: unique across threads, though two racing registrations
  // may enter the table in either order.
  const std::uint64_t handle = m_next_handle.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(m_mutex);
  m_objects.insert_or_assign(handle, Entry{kind, std::move(object)});
  return handle;
}

std::shared_ptr<void> HandleTable::find_entry(std::uint64_t handle, Tag kind) const {
  std::lock_guard lock(m_mutex);
  auto found = m_objects.find(handle);
  if (found == m_objects.end() || found->second.kind != kind)
    return nullptr;
  return found->second.object;
}

bool HandleTable::release(std::uint64_t handle) {
  std::lock_guard lock(m_mutex);
  auto found = m_objects.find(handle);
  if (found == m_objects.end())
    return false;
  m_objects.erase(found);
  return true;
}

std::uint64_t HandleTable::size() const {
  std::lock_guard lock(m_mutex);
  return m_objects.size();
}

}  // namespace qel::json_api
