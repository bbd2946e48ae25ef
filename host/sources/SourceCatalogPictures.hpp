// The pictures of the tablet's source catalog, kept small: each application's icon as a PNG of 48
// points, each window's thumbnail as a JPEG of at most 280 x 180 pixels at quality 0.6. A picture
// that cannot be had is left out; the entry is sent without it.
#pragma once

#include <cstdint>
#include <map>

#include "platform/ImageCodec.hpp"
#include "platform/ScreenCapture.hpp"
#include "protocol/ControlRecords.hpp"

namespace qel::host::sources {

inline constexpr double kCatalogIconPoints = 48;
inline constexpr int kThumbnailWidth = 280, kThumbnailHeight = 180;
inline constexpr double kThumbnailQuality = 0.6;

// `icons` by process id. Slow: one screenshot per window, each awaited before the next, so it
// runs where `ScreenCapture::screenshot` may.
void addCatalogPictures(protocol::SourceCatalogMessage& catalog,
                        const std::map<std::int32_t, base::Image>& icons,
                        platform::ScreenCapture& capture, platform::ImageCodec& codec);

}  // namespace qel::host::sources
