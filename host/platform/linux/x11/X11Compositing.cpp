/*
 * Opens a connection of its own and reports whether any window owns the default screen's
 * compositing-manager selection; a failed open counts as no compositing.
 */
#include "platform/linux/x11/X11Compositing.hpp"

#include "platform/linux/x11/XConnection.hpp"

namespace qel::host::linux_x11 {

bool desktopComposites(const std::string& displayName) {
  auto connection = XConnection::open(displayName);
  if (!connection)
    return false;
  Display* display = (*connection)->get();
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, (*connection)->atom(selection.c_str())) != 0;
}

}  // namespace qel::host::linux_x11
