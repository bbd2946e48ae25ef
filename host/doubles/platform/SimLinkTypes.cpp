/*
 * Keeps kinds, usability and watches in one mutex-guarded State. Subscriptions reach that State
 * through a weak pointer, so ending one after the object is gone does nothing. setUsable collects
 * the matching watchers under the lock and calls them after releasing it.
 */
#include "doubles/platform/SimLinkTypes.hpp"

#include <vector>

namespace qel::host::doubles {

void SimLinkTypes::setKind(const asio::ip::address& local, platform::InterfaceKind kind) {
  std::lock_guard lock(m_state->mutex);
  m_state->kinds[local] = kind;
}

platform::InterfaceKind SimLinkTypes::kindOf(const asio::ip::address& local) {
  std::lock_guard lock(m_state->mutex);
  const auto found = m_state->kinds.find(local);
  return found == m_state->kinds.end() ? platform::InterfaceKind::Other : found->second;
}

void SimLinkTypes::setUsable(const asio::ip::address& local, bool usable) {
  std::vector<std::shared_ptr<std::function<void(bool)>>> told;
  {
    std::lock_guard lock(m_state->mutex);
    // An unseen address counts as usable, so marking it usable changes nothing and tells no one;
    // only real changes notify.
    auto [entry, added] = m_state->usable.try_emplace(local, true);
    if (entry->second == usable)
      return;
    entry->second = usable;
    for (const auto& [token, watch] : m_state->watches)
      if (watch.local == local)
        told.push_back(watch.onChange);
  }
  // Calls run outside the lock, so a watcher can add or end watches. Each callback is shared, so
  // one ended meanwhile still runs this time.
  for (const auto& onChange : told)
    (*onChange)(usable);
}

base::Subscription SimLinkTypes::watchPath(const asio::ip::address& local,
                                           std::function<void(bool usable)> onChange) {
  std::lock_guard lock(m_state->mutex);
  const auto token = m_state->next++;
  m_state->watches.emplace(
      token, Watch{local, std::make_shared<std::function<void(bool)>>(std::move(onChange))});
  return base::Subscription([weak = std::weak_ptr<State>(m_state), token] {
    if (auto state = weak.lock()) {
      std::lock_guard stateLock(state->mutex);
      state->watches.erase(token);
    }
  });
}

std::size_t SimLinkTypes::watchCount() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->watches.size();
}

}  // namespace qel::host::doubles
