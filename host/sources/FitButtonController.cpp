#include "sources/FitButtonController.hpp"

#include "video/CaptureSource.hpp"

namespace qel::host::sources {

FitButtonController::FitButtonController(platform::Executor& main, platform::Workspace& workspace,
                                         platform::WindowCatalog& windows,
                                         platform::WindowControl& control, FitButtonPanels& panels)
    : m_main(main),
      m_workspace(workspace),
      m_windows(windows),
      m_control(control),
      m_panels(panels) {}

FitButtonController::~FitButtonController() = default;

void FitButtonController::setEnabled(bool enabled) {
  m_enabled = enabled;
  if (!enabled)
    hidePanel();
}

void FitButtonController::start() {
  if (m_timer)
    return;
  // The timer ends with the controller, so its ticks never outlive it.
  m_timer =
      std::make_unique<platform::RepeatingTimer>(m_main, kTrackingInterval, [this] { track(); });
}

void FitButtonController::stop() {
  m_timer.reset();
  hidePanel();
}

void FitButtonController::hidePanel() {
  if (m_panel)
    m_panel->hide();
}

std::optional<platform::RectD> FitButtonController::windowFrame(const Target& target) {
  if (!target.windowID) {
    // A whole application: its focused window, as far as the window control can tell.
    const auto window = m_control.focusedWindow(target.pid);
    return window ? m_control.frame(*window) : std::nullopt;
  }
  // A window the window list does not report in sight shows no button.
  const auto info = m_windows.window(*target.windowID);
  if (!info || !info->onScreen.value_or(false))
    return std::nullopt;
  return video::windowBounds(m_windows, *target.windowID);
}

void FitButtonController::track() {
  if (!m_enabled || !aspectProvider())
    return hidePanel();
  const auto target = targetProvider();
  if (!target)
    return hidePanel();
  // Never over another application.
  const auto front = m_workspace.frontmostApplication();
  if (!front || front->pid != target->pid)
    return hidePanel();
  const auto frame = windowFrame(*target);
  if (!frame || frame->width < kMinimumWidth || frame->height < kMinimumHeight)
    return hidePanel();
  m_target = target;
  m_model.set<&FitButtonState::isOn>(stateProvider());
  if (!m_panel)
    m_panel = m_panels.make(m_model, [this] { toggle(); });
  m_panel->place(buttonFrame(*frame));
}

void FitButtonController::toggle() {
  onToggle();
  // The new state shows at once, not at the next look.
  m_model.set<&FitButtonState::isOn>(stateProvider());
}

platform::RectD FitButtonController::buttonFrame(platform::RectD window) {
  return {window.x + window.width - kButtonSize.width - kRightInset, window.y + kTopInset,
          kButtonSize.width, kButtonSize.height};
}

}  // namespace qel::host::sources
