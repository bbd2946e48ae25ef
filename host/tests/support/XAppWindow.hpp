// A window that claims to belong to an application, for tests of what the desktop reports about
// applications: a mapped top-level window with a WM_CLASS, a _NET_WM_PID and, when given, the
// application id GTK sets.
#pragma once

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace qel::testing {

// Waits until the server has made and mapped it (not until a window manager has framed it).
::Window makeAppWindow(Display* display, long pid, const char* wmClass,
                       const char* gtkApplicationId = nullptr);

// Gives the window icons (_NET_WM_ICON) of these sizes, each of one colour (ARGB, straight
// alpha).
void offerWindowIcons(Display* display, ::Window window,
                      const std::vector<std::pair<long, unsigned long>>& sizesAndColours);

}  // namespace qel::testing
