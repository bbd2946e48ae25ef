/*
 * Serves screen capture requests from the display name alone: the content listing opens a short
 * connection of its own and joins displays with windows, while streams and stills are handed to
 * X11CaptureStream and the screenshot helpers, which open their own. No connection is shared
 * between calls.
 */
#include "platform/linux/x11/X11ScreenCapture.hpp"

#include "platform/linux/x11/X11CaptureStream.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"
#include "platform/linux/x11/X11WindowPictures.hpp"

namespace qel::host::linux_x11 {

base::Result<platform::ShareableContent> X11ScreenCapture::shareableContent(bool onScreenOnly) {
  auto connection = XConnection::open(m_displayName);
  if (!connection)
    return std::unexpected(connection.error());
  auto displays = readX11Displays(**connection);
  // A failure to read the displays fails the whole listing; windows that cannot be read are
  // already left out by readX11Windows.
  if (!displays)
    return std::unexpected(displays.error());
  platform::ShareableContent content;
  for (const auto& d : *displays)
    content.displays.emplace_back(d.id, d.bounds);
  for (const auto& facts : readX11Windows(**connection))
    if (!onScreenOnly || facts.info.onScreen.value_or(false))
      platform::addShareableWindow(content, facts.info);
  return content;
}

base::Result<std::unique_ptr<platform::CaptureStream>> X11ScreenCapture::start(
    const platform::StreamConfig& config, runtime::Executor& delivery,
    platform::FrameHandler onFrame, platform::StopHandler onStoppedByItself) {
  auto stream = X11CaptureStream::start(m_displayName, config, delivery, std::move(onFrame),
                                        std::move(onStoppedByItself));
  if (!stream)
    return std::unexpected(stream.error());
  // The stream is handed over as the platform interface; its failure is passed on unchanged.
  return std::unique_ptr<platform::CaptureStream>(std::move(*stream));
}

base::Result<base::Image> X11ScreenCapture::screenshot(std::uint32_t windowId, int width,
                                                       int height) {
  return x11WindowScreenshot(m_displayName, windowId, width, height);
}

base::Result<base::Image> X11ScreenCapture::displayScreenshot(std::uint32_t displayId, int width,
                                                              int height) {
  return x11DisplayScreenshot(m_displayName, displayId, width, height);
}

}  // namespace qel::host::linux_x11
