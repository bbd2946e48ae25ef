#include "link/OutputRoute.hpp"

namespace qel::host::link {

SharedOutputRoute::SharedOutputRoute() : m_route(std::make_shared<const OutputRoute>()) {}

std::shared_ptr<const OutputRoute> SharedOutputRoute::load() const {
  std::lock_guard lock(m_mutex);
  return m_route;
}

void SharedOutputRoute::publish(OutputRoute route) {
  auto next = std::make_shared<const OutputRoute>(std::move(route));
  std::lock_guard lock(m_mutex);
  // The old value ends outside the lock, with its last reader.
  std::swap(m_route, next);
}

void SharedOutputRoute::update(const std::function<void(OutputRoute&)>& change) {
  OutputRoute next = *load();
  change(next);
  publish(std::move(next));
}

}  // namespace qel::host::link
