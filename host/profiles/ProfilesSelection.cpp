#include "profiles/ProfilesSelection.hpp"

namespace qel::host::profiles {

FrontAppTracker::FrontAppTracker(platform::Workspace& workspace, std::string ownAppKey)
    : m_workspace(workspace), m_ownAppKey(std::move(ownAppKey)) {}

void FrontAppTracker::fix(std::optional<std::string> appKey) {
  m_fixed = true;
  m_model.set<&State::appKey>(std::move(appKey));
}

void FrontAppTracker::start() {
  if (m_observer || m_fixed)
    return;
  if (const auto front = m_workspace.frontmostApplication(); front && front->appKey != m_ownAppKey)
    m_model.set<&State::appKey>(front->appKey);
  platform::WorkspaceEvents events;
  events.activated = [this](const platform::RunningApp& app) {
    // Clicking into this program's own windows must not move the front application; nor may
    // anything once it is fixed.
    if (m_fixed || !app.appKey || *app.appKey == m_ownAppKey)
      return;
    m_model.set<&State::appKey>(app.appKey);
  };
  m_observer = m_workspace.observe(std::move(events));
}

}  // namespace qel::host::profiles
