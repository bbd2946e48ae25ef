/*
 * Decides on the network queue whether input must wait for the streamed source's application. On
 * the main thread it activates that application and raises its window, at most once per kSpacing.
 * The post to the main executor holds only a weak pointer, so a gate destroyed meanwhile does
 * nothing.
 */
#include "server/ActivationGate.hpp"

namespace qel::host::server {

std::shared_ptr<ActivationGate> ActivationGate::make(runtime::Executor& main,
                                                     const ContentRectShare& share,
                                                     platform::WindowControl& windows) {
  // The constructor is private; the gate must be owned by a shared_ptr so that weak_from_this
  // works in activateSourceAppIfNeeded.
  return std::shared_ptr<ActivationGate>(new ActivationGate(main, share, windows));
}

ActivationGate::ActivationGate(runtime::Executor& main, const ContentRectShare& share,
                               platform::WindowControl& windows)
    : m_main(main), m_share(share), m_windows(windows) {}

bool ActivationGate::needsActivation(const ContentRectShare::Values& values) {
  // A pid of zero means the source has no owner, so there is nothing to activate.
  if (values.sourceOwnerPID == 0)
    return false;
  return values.sourceOwnerPID != values.frontmostPID || !values.sourceWindowOnActiveSpace;
}

bool ActivationGate::activateSourceAppIfNeeded() {
  if (!needsActivation(m_share.snapshot()))
    return false;
  m_main.post([weak = weak_from_this()] {
    if (auto self = weak.lock())
      self->activateSourceApp();
  });
  return true;
}

void ActivationGate::activateSourceApp() {
  const auto values = m_share.snapshot();
  if (values.sourceOwnerPID == 0)
    return;
  const auto now = m_main.clock().now();
  // A request within kSpacing of the last one, 500 ms after it for example, is dropped.
  // m_lastActivation is set before activateApp, so a failed activation also starts the spacing.
  if (m_lastActivation && now - *m_lastActivation <= kSpacing)
    return;
  m_lastActivation = now;
  if (!hooks.activateApp(values.sourceOwnerPID))
    return;
  if (values.sourceWindow)
    raiseAppWindow(values.sourceOwnerPID, values.sourceWindow->title);
}

void ActivationGate::raiseAppWindow(std::int32_t pid, const std::string& title) {
  const auto windows = m_windows.windows(pid);
  if (!windows || windows->empty())
    return;
  // A lone window is raised without checking its title; among several, only a title match picks
  // one.
  if (windows->size() == 1) {
    m_windows.raise(windows->front());
    return;
  }
  if (title.empty())
    return;
  for (const auto window : *windows) {
    if (m_windows.title(window) == title) {
      m_windows.raise(window);
      return;
    }
  }
}

}  // namespace qel::host::server
