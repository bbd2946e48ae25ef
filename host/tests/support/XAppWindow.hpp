// Top-level windows as applications and window managers treat them, for tests on a real X server:
// a window that claims to belong to an application (a WM_CLASS, a _NET_WM_PID and, when given, the
// application id GTK sets), and a close asked for as a window manager asks it.
#pragma once

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace qel::host::testing {

// Waits until the server has made and mapped it (not until a window manager has framed it).
::Window makeAppWindow(Display* display, long pid, const char* wmClass,
                       const char* gtkApplicationId = nullptr);

// Gives the window icons (_NET_WM_ICON) of these sizes, each of one colour (ARGB, straight
// alpha).
void offerWindowIcons(Display* display, ::Window window,
                      const std::vector<std::pair<long, unsigned long>>& sizesAndColours);

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW), and
// flushes the request.
void askToClose(Display* display, ::Window window);

}  // namespace qel::host::testing
