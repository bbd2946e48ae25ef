// Window control on an X screen through the window manager (EWMH), or directly where none runs.
// X has no notion of an application's focused or main window: both are the active window when
// the application owns it, else the application's topmost window (under an EWMH window manager
// the stacking order follows activation), else, without a window manager, the window holding the
// input focus. Frames include the decoration the window manager draws (_NET_FRAME_EXTENTS), as
// the window list's bounds do. Moves and resizes go to the window manager as
// _NET_MOVERESIZE_WINDOW requests, which it carries out later; without one, straight to the
// window. X lets every client do this, so nothing here is ever refused for want of a permission.
#pragma once

#include <string>

#include "platform/WindowControl.hpp"

namespace qel::host::linux_x11 {

class X11WindowControl final : public platform::WindowControl {
 public:
  // `displayName` empty: $DISPLAY. Each call opens a connection of its own, so an X server that
  // comes later still serves it.
  explicit X11WindowControl(std::string displayName) : m_displayName(std::move(displayName)) {}

  std::optional<platform::WindowRef> focusedWindow(std::int32_t pid) override;
  std::optional<std::vector<platform::WindowRef>> windows(std::int32_t pid) override;
  std::optional<platform::WindowRef> mainWindow(std::int32_t pid) override;
  std::optional<std::string> title(platform::WindowRef window) override;
  std::optional<base::RectD> frame(platform::WindowRef window) override;
  // The top of the decoration the window manager declares; 0 where no window manager runs.
  std::optional<double> titleBarHeight(platform::WindowRef window) override;
  bool setSize(platform::WindowRef window, base::SizeD size) override;
  bool setPosition(platform::WindowRef window, base::PointD topLeft) override;
  bool raise(platform::WindowRef window) override;

 private:
  std::string m_displayName;
};

}  // namespace qel::host::linux_x11
