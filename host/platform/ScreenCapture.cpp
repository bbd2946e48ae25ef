/*
 * Builds capture records from window-catalog entries. A missing bounds, layer or on-screen flag
 * falls back to an empty rectangle, 0 or false, and each owner process joins the app list once.
 */
#include "platform/ScreenCapture.hpp"

namespace qel::host::platform {

base::PlatformError capturedWindowClosed() {
  return {kScreenCaptureErrorDomain, 1, "The captured window has closed"};
}

void addShareableWindow(ShareableContent& content, const WindowInfo& w) {
  ShareableWindow window{w.windowId,          w.bounds.value_or(base::RectD{}),
                         w.layer.value_or(0), w.title,
                         std::nullopt,        w.onScreen.value_or(false)};
  if (w.ownerPid) {
    window.owner = ShareableApp{*w.ownerPid, w.ownerName.value_or(""), ""};
    // A linear scan by pid, so an owner already listed keeps the name it was first added with.
    bool known = false;
    for (const auto& app : content.apps)
      known = known || app.pid == *w.ownerPid;
    if (!known)
      content.apps.push_back(*window.owner);
  }
  content.windows.push_back(std::move(window));
}

}  // namespace qel::host::platform
