// What the X server lets a client do. X11 has no consent prompts: whatever the server lets a
// client do is allowed. Trust and screen capture follow whether the server accepts a connection
// and hands out the root window's pixels; posting input needs the XTEST extension as well.
#pragma once

#include <string>

namespace qel::host::platform {

struct X11PermissionFacts {
  bool trusted = false;
  bool postEvents = false;
  bool screenCapture = false;
  bool operator==(const X11PermissionFacts&) const = default;
};

// `displayName` empty: $DISPLAY. Opens one short connection; any thread.
X11PermissionFacts readX11PermissionFacts(const std::string& displayName);

}  // namespace qel::host::platform
