/*
 * Shares the current route between threads as an immutable snapshot: load acquires the pointer,
 * publish releases a new one, and update edits a copy of the latest snapshot before publishing it.
 */
#include "server/OutputRoute.hpp"

namespace qel::host::server {

SharedOutputRoute::SharedOutputRoute() : m_route(std::make_shared<const OutputRoute>()) {}

std::shared_ptr<const OutputRoute> SharedOutputRoute::load() const {
  return m_route.load(std::memory_order_acquire);
}

void SharedOutputRoute::publish(OutputRoute route) {
  m_route.store(std::make_shared<const OutputRoute>(std::move(route)), std::memory_order_release);
}

void SharedOutputRoute::update(const std::function<void(OutputRoute&)>& change) {
  OutputRoute next = *load();
  change(next);
  publish(std::move(next));
}

}  // namespace qel::host::server
