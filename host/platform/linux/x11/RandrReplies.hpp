// RandR's replies owned as the rest of the host owns resources: each in a unique_ptr that frees
// it the way Xrandr wants. And the one version check of the RandR code.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace qel::host::linux_x11 {

struct RandrFree {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
  void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
  void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};
using RandrResources = std::unique_ptr<XRRScreenResources, RandrFree>;
using RandrOutput = std::unique_ptr<XRROutputInfo, RandrFree>;
using RandrCrtc = std::unique_ptr<XRRCrtcInfo, RandrFree>;
using RandrMonitors = std::unique_ptr<XRRMonitorInfo, RandrFree>;

// Whether the server speaks RandR 1.5 (monitors), which the display catalog's ids rest on.
inline bool hasRandr15(Display* dpy) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor) &&
         (major > 1 || minor >= 5);
}

}  // namespace qel::host::linux_x11
