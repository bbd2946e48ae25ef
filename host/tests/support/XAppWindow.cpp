/*
 * Makes and drives X windows that look like an application's. makeAppWindow creates a mapped
 * top-level window with WM_CLASS, _NET_WM_PID and, when given, _GTK_APPLICATION_ID.
 * offerWindowIcons replaces its _NET_WM_ICON, and askToClose sends it the client message a window
 * manager sends on close. The first two end with XSync, so the server has handled their requests
 * before they return; askToClose only flushes.
 */
#include "XAppWindow.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

namespace qel::host::testing {

::Window makeAppWindow(Display* display, long pid, const char* wmClass,
                       const char* gtkApplicationId) {
  const ::Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 300, 200, 0, 0, 0xFF0000);
  XClassHint hint{const_cast<char*>("app"), const_cast<char*>(wmClass)};
  XSetClassHint(display, window, &hint);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
  if (gtkApplicationId)
    XChangeProperty(display, window, XInternAtom(display, "_GTK_APPLICATION_ID", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(gtkApplicationId),
                    static_cast<int>(std::strlen(gtkApplicationId)));
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

void offerWindowIcons(Display* display, ::Window window,
                      const std::vector<std::pair<long, unsigned long>>& sizesAndColours) {
  // Xlib takes 32-bit items as longs.
  std::vector<unsigned long> items;
  for (const auto& [size, argb] : sizesAndColours) {
    items.push_back(static_cast<unsigned long>(size));
    items.push_back(static_cast<unsigned long>(size));
    // Each icon is its width, its height, then size*size pixels of one colour: an icon of size 2
    // adds 2, 2 and four pixels, six items in all.
    items.insert(items.end(), static_cast<std::size_t>(size * size), argb);
  }
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
  XSync(display, False);
}

void askToClose(Display* display, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // data.l[0] names the protocol asked for, and l[1] carries its timestamp, where CurrentTime is
  // 0.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace qel::host::testing
