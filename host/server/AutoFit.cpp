/*
 * Holds whether auto-fit is on, tells the tablet through `sendFitToScreen` when the server changes
 * that state, and fits window sources to the tablet's aspect. Each fit first sets a quiet period,
 * and `mayTurnOff` reports whether it is over, so the size change our own resize causes is not
 * taken for a resize by hand.
 */
#include "server/AutoFit.hpp"

#include "sources/WindowFitting.hpp"

namespace qel::host::server {

AutoFit::AutoFit(runtime::Executor& main, platform::WindowControl& control,
                 platform::DisplayCatalog& displays, platform::WindowCatalog& windows,
                 std::function<void(bool enabled)> sendFitToScreen)
    : m_main(main),
      m_control(control),
      m_displays(displays),
      m_windows(windows),
      m_sendFitToScreen(std::move(sendFitToScreen)) {}

void AutoFit::toggle(const video::CaptureSource& source, std::optional<double> clientAspect) {
  const bool wasOn = m_enabled;
  m_enabled = !wasOn;
  // Fits only when switching on; the new state is sent either way.
  if (!wasOn)
    fitNow(source, clientAspect);
  m_sendFitToScreen(m_enabled);
}

void AutoFit::fitNow(const video::CaptureSource& source, std::optional<double> clientAspect) {
  const auto* window = source.as<video::CaptureSource::Window>();
  if (!window || !clientAspect)
    return;
  // Set before fitting, so the window's resize falls inside the quiet period.
  suppressOffFor(kAfterFit);
  fitWindowToAspect(window->target, *clientAspect);
}

void AutoFit::autoFitOff() {
  if (!m_enabled)
    return;
  m_enabled = false;
  m_sendFitToScreen(false);
}

bool AutoFit::mayTurnOff() const {
  // Before any suppression the deadline is `MonoTime::min()`, so this is true.
  return m_main.clock().now() > m_suppressOffUntil;
}

void AutoFit::suppressOffFor(base::Duration duration) {
  m_suppressOffUntil = m_main.clock().now() + duration;
}

void AutoFit::fitWindowToAspect(const video::CaptureSource::WindowTarget& window, double aspect) {
  // Written negated so a NaN aspect is also refused.
  if (!(aspect > kMinAspect))
    return;
  const auto element = sources::findAXWindow(m_control, window.ownerPID, window.title);
  if (!element)
    return;
  if (const auto bounds = video::windowBounds(m_windows, window.windowID))
    sources::fitWindow(m_control, m_displays, *element, *bounds, aspect);
}

}  // namespace qel::host::server
