#include "platform/linux/x11/X11Permissions.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

X11PermissionFacts readX11PermissionFacts(const std::string& displayName,
                                          std::string_view sessionType) {
  auto connection = XConnection::open(displayName);
  // A Wayland session is one whether its X server answers or not: what helps there is an X11
  // session, not another way to reach an X server.
  if (sessionType == "wayland")
    return {.trusted = connection.has_value(), .session = platform::DisplaySession::wayland};
  if (!connection)
    return {};
  X11PermissionFacts facts{.trusted = true, .session = platform::DisplaySession::x11};
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  facts.postEvents =
      XTestQueryExtension((*connection)->get(), &eventBase, &errorBase, &major, &minor) != 0;
  if (XImage* pixel =
          XGetImage((*connection)->get(), (*connection)->root(), 0, 0, 1, 1, AllPlanes, ZPixmap)) {
    XDestroyImage(pixel);
    facts.screenCapture = (*connection)->syncAndTakeErrors().empty();
  }
  return facts;
}

}  // namespace qel::host::linux_x11
