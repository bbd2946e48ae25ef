// The Fit button: a small button on the title bar of the streamed window that shows whether the
// window is kept fitted to the tablet's screen, and turns that over when pressed.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qel::host::ports {

class FitButtonPort {
 public:
  // What is streamed: a window (`windowID`), or an application whole (its focused window).
  struct Target {
    std::int32_t pid = 0;
    std::optional<std::uint32_t> windowID;
    std::string title;  // empty for an application
    bool operator==(const Target&) const = default;
  };

  virtual ~FitButtonPort() = default;

  // Set by the server; each is asked at every look at the window.
  std::function<std::optional<Target>()> targetProvider = [] { return std::nullopt; };
  // The tablet screen's width over its height; none before it is known.
  std::function<std::optional<double>()> aspectProvider = [] { return std::nullopt; };
  // Whether the window is kept fitted.
  std::function<bool()> stateProvider = [] { return true; };
  // The button was pressed.
  std::function<void()> onToggle = [] {};

  // Whether the button may show at all; turning it off hides it at once.
  virtual void setEnabled(bool enabled) = 0;
  // Starts following the streamed window, unless it already does.
  virtual void start() = 0;
  // Stops following it and hides the button.
  virtual void stop() = 0;
};

}  // namespace qel::host::ports
