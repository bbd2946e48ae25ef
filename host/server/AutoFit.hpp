// Auto-fit: whether the streamed window is resized to the tablet's shape, when a resize by hand
// may switch that off, and the fitting itself.
#pragma once

#include <functional>

#include "platform/DisplayCatalog.hpp"
#include "platform/WindowCatalog.hpp"
#include "platform/WindowControl.hpp"
#include "runtime/Executor.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

// Main thread.
class AutoFit {
 public:
  // How long after a fit of ours, and after the user chose a window, a change of the window's
  // size is taken for that fit's doing rather than the user's hand.
  static constexpr base::Duration kAfterFit = std::chrono::milliseconds(1500);
  static constexpr base::Duration kAfterWindowChoice = std::chrono::milliseconds(2500);
  // Shapes flatter than this are not fitted to.
  static constexpr double kMinAspect = 0.1;

  // `sendFitToScreen` tells the tablet the new state (doing nothing without a tablet).
  AutoFit(runtime::Executor& main, platform::WindowControl& control,
          platform::DisplayCatalog& displays, platform::WindowCatalog& windows,
          std::function<void(bool enabled)> sendFitToScreen);

  bool enabled() const { return m_enabled; }
  // The tablet's choice (fitToScreen); the tablet already knows it, so nothing is sent.
  void setEnabled(bool enabled) { m_enabled = enabled; }

  // The Fit button: switches auto-fit over, fits at once when it came on, tells the tablet.
  void toggle(const video::CaptureSource& source, std::optional<double> clientAspect);
  // Fits a window source to `clientAspect` now, and keeps the resize from counting as the
  // user's for a while. Nothing for other sources or without an aspect. Whether auto-fit is on
  // is the caller's to ask.
  void fitNow(const video::CaptureSource& source, std::optional<double> clientAspect);
  // A resize by hand: auto-fit goes off, and the tablet hears of it, unless it was off already.
  void autoFitOff();

  // A size change seen now may switch auto-fit off: no fit of ours or window choice is recent.
  bool mayTurnOff() const;
  // No switching off until `duration` from now (the window choices of the source pickers).
  void suppressOffFor(base::Duration duration);

  // Finds the window through window control and fits it to `aspect` where its bounds can be read.
  // Nothing for an aspect of kMinAspect or less.
  void fitWindowToAspect(const video::CaptureSource::WindowTarget& window, double aspect);

 private:
  runtime::Executor& m_main;
  platform::WindowControl& m_control;
  platform::DisplayCatalog& m_displays;
  platform::WindowCatalog& m_windows;
  std::function<void(bool)> m_sendFitToScreen;
  bool m_enabled = true;
  base::MonoTime m_suppressOffUntil = base::MonoTime::min();
};

}  // namespace qel::host::server
