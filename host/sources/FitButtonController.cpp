#include "sources/FitButtonController.hpp"

#include <algorithm>

#include "video/CaptureSource.hpp"

namespace qel::host::sources {

FitButtonController::FitButtonController(runtime::Executor& main, platform::Workspace& workspace,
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
      std::make_unique<runtime::RepeatingTimer>(m_main, kTrackingInterval, [this] { track(); });
}

void FitButtonController::stop() {
  m_timer.reset();
  hidePanel();
}

void FitButtonController::hidePanel() {
  if (m_panel)
    m_panel->hide();
}

std::optional<FitButtonController::Shown> FitButtonController::shownWindow(const Target& target) {
  std::optional<base::RectD> frame;
  std::optional<platform::WindowRef> window = target.windowID;
  if (!window) {
    // A whole application: its focused window, as far as the window control can tell.
    window = m_control.focusedWindow(target.pid);
    if (window)
      frame = m_control.frame(*window);
  } else if (const auto info = m_windows.window(*window); info && info->onScreen.value_or(false)) {
    // A window the window list does not report in sight shows no button.
    frame = video::windowBounds(m_windows, *window);
  }
  if (!frame)
    return std::nullopt;
  return Shown{*frame, m_control.titleBarHeight(*window)};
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
  const auto shown = shownWindow(*target);
  if (!shown || shown->frame.width < kMinimumWidth || shown->frame.height < kMinimumHeight)
    return hidePanel();
  m_target = target;
  m_model.set<&FitButtonState::isOn>(stateProvider());
  if (!m_panel)
    m_panel = m_panels.make(m_model, [this] { toggle(); });
  m_panel->place(buttonFrame(shown->frame, shown->titleBar));
}

void FitButtonController::toggle() {
  onToggle();
  // The new state shows at once, not at the next look.
  m_model.set<&FitButtonState::isOn>(stateProvider());
}

base::RectD FitButtonController::buttonFrame(base::RectD window, std::optional<double> titleBar) {
  double top = kTopInset, height = kButtonSize.height;
  // Title bars here are often lower than the button at its inset: it shrinks to fit the bar.
  if (titleBar && *titleBar > 0 && *titleBar < kTopInset + kButtonSize.height) {
    height = std::max(kSmallestHeight, *titleBar - 2 * kTitleBarMargin);
    top = std::max(0.0, (*titleBar - height) / 2);
  }
  return {window.x + window.width - kButtonSize.width - kRightInset, window.y + top,
          kButtonSize.width, height};
}

}  // namespace qel::host::sources
