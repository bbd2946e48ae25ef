/*
 * Keeps an observable copy of the service's current and ASCII-capable layouts. It is filled once
 * at construction and again on every change notification.
 */
#include "profiles/LayoutModel.hpp"

namespace qel::host::profiles {

LayoutModel::LayoutModel(input::LayoutService& service) : m_service(service) {
  refresh();
  m_observer = m_service.observeDidChange([this] { refresh(); });
}

void LayoutModel::refresh() {
  m_model.set<&State::current>(m_service.current());
  m_model.set<&State::ascii>(m_service.asciiCapable());
}

}  // namespace qel::host::profiles
