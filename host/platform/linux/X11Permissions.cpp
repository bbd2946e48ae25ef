#include "platform/linux/X11Permissions.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/XConnection.hpp"

namespace qel::host::platform {

X11Permissions::X11Permissions(std::string displayName) : m_displayName(std::move(displayName)) {}

bool X11Permissions::processTrusted() {
  return XConnection::open(m_displayName).has_value();
}

bool X11Permissions::postEventPreflight() {
  auto connection = XConnection::open(m_displayName);
  if (!connection)
    return false;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XTestQueryExtension((*connection)->get(), &eventBase, &errorBase, &major, &minor) != 0;
}

bool X11Permissions::screenCapturePreflight() {
  auto connection = XConnection::open(m_displayName);
  if (!connection)
    return false;
  XImage* pixel =
      XGetImage((*connection)->get(), (*connection)->root(), 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (!pixel)
    return false;
  XDestroyImage(pixel);
  return (*connection)->syncAndTakeErrors().empty();
}

}  // namespace qel::host::platform
