/*
 * Watches a streamed window on the main thread. start arms a RepeatingTimer only for window
 * sources. While streaming, each tick refreshes the content rectangle and tells the
 * ContentRectShare whether the window is on screen. It restarts the stream when the size moves
 * beyond kResizeThreshold from m_box.
 */
#include "server/SourceTracker.hpp"

#include <cmath>

namespace qel::host::server {

SourceTracker::SourceTracker(runtime::Executor& main, platform::WindowCatalog& windows,
                             ContentRectShare& share, AutoFit& autoFit, Hooks hooks)
    : m_main(main),
      m_windows(windows),
      m_share(share),
      m_autoFit(autoFit),
      m_hooks(std::move(hooks)) {}

void SourceTracker::start(const video::CaptureSource& source, base::RectD contentRect) {
  // Any earlier watch ends first, so calling start again replaces the timer instead of adding a
  // second one.
  m_timer.reset();
  if (!source.as<video::CaptureSource::Window>())
    return;
  m_box = {contentRect.width, contentRect.height};
  // The timer belongs to this object and ends with it, so its ticks may use it.
  m_timer = std::make_unique<runtime::RepeatingTimer>(m_main, kPeriod, [this] { tick(); });
}

void SourceTracker::stop() {
  m_timer.reset();
}

void SourceTracker::tick() {
  if (!m_hooks.isStreaming())
    return;
  m_hooks.updateContentRect();
  const video::CaptureSource source = m_hooks.activeSource();
  if (const auto* window = source.as<video::CaptureSource::Window>()) {
    const auto info = m_windows.window(window->target.windowID);
    // A window the catalog no longer knows, or one with no on-screen flag, counts as not on
    // screen.
    m_share.setSourceWindowOnActiveSpace(info && info->onScreen.value_or(false));
  }
  const base::RectD content = m_hooks.contentRect();
  // Example: with m_box 800 wide, a width of 806 is ignored and one of 809 restarts the stream.
  if (std::abs(content.width - m_box.width) <= kResizeThreshold &&
      std::abs(content.height - m_box.height) <= kResizeThreshold)
    return;
  if (m_autoFit.mayTurnOff())
    m_autoFit.autoFitOff();
  // Updated before the restart, so later ticks measure from the new size.
  m_box = {content.width, content.height};
  m_hooks.restartStream();
}

}  // namespace qel::host::server
