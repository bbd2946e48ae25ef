// Screen capture on X: grabs of the root window through MIT-SHM for displays and areas, the
// window's own composited pixmap (XComposite) for windows, for applications the display's grab
// with all but their windows in sight left black, the cursor from XFixes, conversion to I420 with
// libyuv; a window's still from its composited pixmap, a display's from the root window, each on
// a connection of its own. XDamage decides
// whether a tick of the frame rate delivers: while nothing on the captured part changes and the
// cursor stays put, no frames come.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ScreenCapture.hpp"

namespace qel::host::linux_x11 {

class X11ScreenCapture final : public platform::ScreenCapture {
 public:
  // `displayName` empty: $DISPLAY. Every query and every stream has a connection of its own.
  explicit X11ScreenCapture(std::string displayName) : m_displayName(std::move(displayName)) {}

  base::Result<platform::ShareableContent> shareableContent(bool onScreenOnly) override;
  base::Result<std::unique_ptr<platform::CaptureStream>> start(
      const platform::StreamConfig& config, runtime::Executor& delivery,
      platform::FrameHandler onFrame, platform::StopHandler onStoppedByItself) override;
  base::Result<base::Image> screenshot(std::uint32_t windowId, int width, int height) override;
  base::Result<base::Image> displayScreenshot(std::uint32_t displayId, int width,
                                              int height) override;

 private:
  std::string m_displayName;
};

}  // namespace qel::host::linux_x11
