// Reading and changing application windows as the user's desktop lets another program do it:
// an application's focused, main and other windows, their titles and frames, moving, resizing and
// raising them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// A window as the window list names it (WindowInfo::windowId), so the two can be matched.
using WindowRef = std::uint32_t;

// Main thread. Every answer is empty (and every change refused) where the desktop does not let
// this program control other applications' windows.
class WindowControl {
 public:
  virtual ~WindowControl() = default;

  // The application's window that has (or last had) the focus.
  virtual std::optional<WindowRef> focusedWindow(std::int32_t pid) = 0;
  // The application's windows, front to back; none when they cannot be listed.
  virtual std::optional<std::vector<WindowRef>> windows(std::int32_t pid) = 0;
  // The application's main window (its document window, where it tells one apart).
  virtual std::optional<WindowRef> mainWindow(std::int32_t pid) = 0;
  // None when the window has no readable title.
  virtual std::optional<std::string> title(WindowRef window) = 0;
  // Global points, top-left origin, the frame the window manager draws included: the same
  // rectangle the window list gives as the window's bounds.
  virtual std::optional<base::RectD> frame(WindowRef window) = 0;
  // How much of the top of that frame is the title bar (and the edge above it), in points: 0 for
  // a window drawn without one; none when it cannot be told.
  virtual std::optional<double> titleBarHeight(WindowRef window) = 0;
  // Ask the window to take the size (frame included) or move its frame's top-left corner. True
  // when the request was made; the window may still refuse or adjust it.
  virtual bool setSize(WindowRef window, base::SizeD size) = 0;
  virtual bool setPosition(WindowRef window, base::PointD topLeft) = 0;
  // Bring the window in front of the others.
  virtual bool raise(WindowRef window) = 0;
};

}  // namespace qel::host::platform
