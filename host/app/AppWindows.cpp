#include "app/AppWindows.hpp"

namespace qel::host::app {

AppWindows::AppWindows(ui::SetupWindows::Services setup) : m_setup(std::move(setup)) {}

std::vector<QWidget*> AppWindows::visibleWindows() const {
  std::vector<QWidget*> windows;
  if (auto* setup = m_setup.window(); setup && setup->isVisible())
    windows.push_back(setup);
  return windows;
}

}  // namespace qel::host::app
