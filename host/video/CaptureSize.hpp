// The pixel size of a capture: points times scale, fitted under a longest side, made even.
#pragma once

#include "base/Types.hpp"

namespace qel::host::video {

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

// `longestSide` 0 or less: no limit. Fails with "Capture area is too small" when a side ends below
// 32 pixels, and also when the points or the scale are not finite numbers or the size does not
// fit a frame.
base::Result<PixelSize> capturePixelSize(base::SizeD points, double scale, int longestSide);

}  // namespace qel::host::video
