#include "platform/linux/X11ScreenCapture.hpp"

#include "platform/linux/X11CaptureStream.hpp"
#include "platform/linux/X11DisplayCatalog.hpp"
#include "platform/linux/X11WindowCatalog.hpp"

namespace qel::platform {

Result<ShareableContent> X11ScreenCapture::shareableContent(bool onScreenOnly) {
  auto connection = XConnection::open(m_displayName);
  if (!connection)
    return std::unexpected(connection.error());
  auto displays = readX11Displays(**connection);
  if (!displays)
    return std::unexpected(displays.error());
  ShareableContent content;
  for (const auto& d : *displays)
    content.displays.emplace_back(d.id, d.bounds);
  for (auto& facts : readX11Windows(**connection)) {
    const WindowInfo& w = facts.info;
    if (onScreenOnly && !w.onScreen.value_or(false))
      continue;
    ShareableWindow window{w.windowId, w.bounds.value_or(RectD{}), w.layer.value_or(0), w.title, std::nullopt,
                           w.onScreen.value_or(false)};
    if (w.ownerPid) {
      window.owner = ShareableApp{*w.ownerPid, w.ownerName.value_or(""), ""};
      bool known = false;
      for (const auto& app : content.apps)
        known = known || app.pid == *w.ownerPid;
      if (!known)
        content.apps.push_back(*window.owner);
    }
    content.windows.push_back(std::move(window));
  }
  return content;
}

Result<std::unique_ptr<CaptureStream>> X11ScreenCapture::start(const StreamConfig& config, Executor& delivery,
                                                               FrameHandler onFrame, StopHandler onStoppedByItself) {
  auto stream = X11CaptureStream::start(m_displayName, config, delivery, std::move(onFrame),
                                        std::move(onStoppedByItself));
  if (!stream)
    return std::unexpected(stream.error());
  return std::unique_ptr<CaptureStream>(std::move(*stream));
}

}  // namespace qel::platform
