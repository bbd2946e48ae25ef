/*
 * Fills in the catalog's pictures in place: an icon for each application found in the icon map and
 * a captured, encoded thumbnail for each window, leaving a field empty when a step fails.
 */
#include "sources/SourceCatalogPictures.hpp"

namespace qel::host::sources {
namespace {

// An encoder that yields no bytes gives no picture.
std::optional<protocol::ByteString> byteString(std::optional<base::Bytes> bytes) {
  if (!bytes)
    return std::nullopt;
  return protocol::ByteString{std::move(*bytes)};
}

}  // namespace

void addCatalogPictures(protocol::SourceCatalogMessage& catalog,
                        const std::map<std::int32_t, base::Image>& icons,
                        platform::ScreenCapture& capture, platform::ImageCodec& codec) {
  // An application missing from the map keeps no icon.
  for (auto& app : catalog.apps)
    if (const auto icon = icons.find(app.pid); icon != icons.end())
      app.iconPNG = byteString(codec.png(icon->second, kCatalogIconPoints));
  for (auto& window : catalog.windows)
    if (auto still = capture.screenshot(window.windowID, kThumbnailWidth, kThumbnailHeight))
      window.thumbJPEG = byteString(codec.jpeg(*still, kThumbnailQuality));
}

}  // namespace qel::host::sources
