// Whether windows on the X desktop are composited: a compositing manager holds the screen's
// _NET_WM_CM_S<n> selection. Without one a see-through window shows black where it is clear.
#pragma once

#include <string>

namespace qel::host::linux_x11 {

// `displayName` empty: $DISPLAY. False without an X server. Asks the server afresh each time.
bool desktopComposites(const std::string& displayName);

}  // namespace qel::host::linux_x11
