// The Fit button: while a window or an application is streamed to a tablet, a small button sits on
// the streamed window's title bar, shows whether the window is kept fitted to the tablet's
// screen, and turns that over when pressed. A look every 0.4 s moves it with the window and hides
// it whenever the window's application is not in front, the window is too small or out of sight,
// nothing suitable is streamed, or the setting is off.
//
// Main thread. One per program.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/WindowCatalog.hpp"
#include "platform/WindowControl.hpp"
#include "platform/Workspace.hpp"
#include "ports/FitButtonPort.hpp"
#include "runtime/Executor.hpp"
#include "runtime/ObservableModel.hpp"
#include "runtime/TaskHandle.hpp"

namespace qel::host::sources {

struct FitButtonState {
  bool isOn = true;  // the window is kept fitted
};
using FitButtonModel = runtime::ObservableModel<FitButtonState>;

// The button's own small window, above every other and never taking the focus.
class FitButtonPanel {
 public:
  virtual ~FitButtonPanel() = default;
  // Moves it to `frame` (global points, top-left origin) and shows it in front.
  virtual void place(base::RectD frame) = 0;
  virtual void hide() = 0;
};

class FitButtonPanels {
 public:
  virtual ~FitButtonPanels() = default;
  // The panel, hidden until placed; it shows `model` and runs `action` when pressed. `model`
  // outlives it.
  virtual std::unique_ptr<FitButtonPanel> make(const FitButtonModel& model,
                                               std::function<void()> action) = 0;
};

class FitButtonController final : public ports::FitButtonPort {
 public:
  static constexpr base::Duration kTrackingInterval = std::chrono::milliseconds(400);
  static constexpr base::SizeD kButtonSize{54, 21};
  // The button's right edge this far left of the window's, its top this far below the window's.
  static constexpr double kRightInset = 84, kTopInset = 4;
  // On a title bar too low for the button at its inset, the button keeps this far clear of the
  // bar's edges, down to this height.
  static constexpr double kTitleBarMargin = 2, kSmallestHeight = 14;
  // A smaller window shows no button.
  static constexpr double kMinimumWidth = 200, kMinimumHeight = 120;

  // All outlive the controller.
  FitButtonController(runtime::Executor& main, platform::Workspace& workspace,
                      platform::WindowCatalog& windows, platform::WindowControl& control,
                      FitButtonPanels& panels);
  ~FitButtonController() override;
  FitButtonController(const FitButtonController&) = delete;
  FitButtonController& operator=(const FitButtonController&) = delete;

  void setEnabled(bool enabled) override;
  void start() override;
  void stop() override;

  // One look at the streamed window (what each tick of the timer does).
  void track();
  // The button was pressed.
  void toggle();

  // Where the button goes on a window with frame `window` whose title bar is `titleBar` high
  // (none: unknown, or none drawn): on the bar, never over the window's content where it can help
  // it.
  static base::RectD buttonFrame(base::RectD window, std::optional<double> titleBar);

  bool enabled() const { return m_enabled; }
  bool tracking() const { return m_timer != nullptr; }
  // The target the button was last placed for.
  const std::optional<Target>& target() const { return m_target; }
  const FitButtonModel& model() const { return m_model; }

 private:
  struct Shown {
    base::RectD frame;
    std::optional<double> titleBar;
  };
  std::optional<Shown> shownWindow(const Target& target);
  void hidePanel();

  runtime::Executor& m_main;
  platform::Workspace& m_workspace;
  platform::WindowCatalog& m_windows;
  platform::WindowControl& m_control;
  FitButtonPanels& m_panels;
  bool m_enabled = true;
  std::unique_ptr<FitButtonPanel> m_panel;  // made on first show
  std::unique_ptr<runtime::RepeatingTimer> m_timer;
  std::optional<Target> m_target;
  FitButtonModel m_model;
};

}  // namespace qel::host::sources
