// One window's pictures on X: a still of its pixels (its composited pixmap, frame included) and
// the icon it offers the window manager (_NET_WM_ICON).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Types.hpp"
#include "platform/linux/XConnection.hpp"

namespace qel::host::platform {

// The window's pixels scaled to fit inside `width` x `height` pixels, its aspect kept, without
// the cursor. Any thread: a connection of its own. Fails for a window that is gone or not shown.
Result<Image> x11WindowScreenshot(const std::string& displayName, std::uint32_t windowId, int width,
                                  int height);

// Of the icons the window offers, the smallest at least `size` pixels wide, else the largest;
// none when it offers none.
std::optional<Image> readX11WindowIcon(XConnection& connection, ::Window window, int size);

}  // namespace qel::host::platform
