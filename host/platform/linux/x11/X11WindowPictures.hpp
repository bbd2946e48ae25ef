// Pictures on X: a still of one window's pixels (its composited pixmap, frame included) or of a
// whole display (the root window over the display's monitor), and the icon a window offers the
// window manager (_NET_WM_ICON).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/Types.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

// The window's pixels scaled to fit inside `width` x `height` pixels, its aspect kept, without
// the cursor. Any thread: a connection of its own. Fails for a window that is gone or not shown.
base::Result<base::Image> x11WindowScreenshot(const std::string& displayName,
                                              std::uint32_t windowId, int width, int height);

// What the display `displayId` (a monitor's name atom) shows, scaled to fit inside `width` x
// `height` pixels, its aspect kept, without the cursor. Any thread: a connection of its own.
// Fails for a display that is not active.
base::Result<base::Image> x11DisplayScreenshot(const std::string& displayName,
                                               std::uint32_t displayId, int width, int height);

// Of the icons the window offers, the smallest at least `size` pixels wide, else the largest;
// none when it offers none.
std::optional<base::Image> readX11WindowIcon(XConnection& connection, ::Window window, int size);

}  // namespace qel::host::linux_x11
