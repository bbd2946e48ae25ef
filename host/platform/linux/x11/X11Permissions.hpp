// What the X server lets a client do. X11 has no consent prompts: whatever the server lets a
// client do is allowed. Trust and screen capture follow whether the server accepts a connection
// and hands out the root window's pixels; posting input needs the XTEST extension as well. In a
// Wayland session the X server is the compositor's XWayland, which lets an X client reach only
// the other X clients: neither input nor capture counts as allowed there.
#pragma once

#include <string>
#include <string_view>

#include "platform/Permissions.hpp"

namespace qel::host::linux_x11 {

struct X11PermissionFacts {
  bool trusted = false;
  bool postEvents = false;
  bool screenCapture = false;
  platform::DisplaySession session = platform::DisplaySession::none;
  bool operator==(const X11PermissionFacts&) const = default;
};

// `displayName` empty: $DISPLAY. `sessionType` is $XDG_SESSION_TYPE ("x11", "wayland", ...; empty
// when unset). Opens one short connection; any thread.
X11PermissionFacts readX11PermissionFacts(const std::string& displayName,
                                          std::string_view sessionType);

}  // namespace qel::host::linux_x11
