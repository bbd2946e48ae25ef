#include "video/CaptureSize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "video/CaptureErrors.hpp"

namespace qel::host::video {

namespace {

// Drops the fraction; none for a value that is not a finite number within what a frame can hold.
std::optional<std::int64_t> whole(double value) {
  const double t = std::trunc(value);
  if (!std::isfinite(t) || t > std::numeric_limits<int>::max() ||
      t < std::numeric_limits<int>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(t);
}

}  // namespace

base::Result<PixelSize> capturePixelSize(base::SizeD points, double scale, int longestSide) {
  auto w = whole(points.width * scale);
  auto h = whole(points.height * scale);
  if (!w || !h)
    return std::unexpected(captureAreaTooSmall());
  const std::int64_t longest = std::max(*w, *h);
  if (longestSide >= 1 && longest > longestSide) {
    const double factor = static_cast<double>(longestSide) / static_cast<double>(longest);
    w = whole(static_cast<double>(*w) * factor);
    h = whole(static_cast<double>(*h) * factor);
  }
  // Clearing the lowest bit lowers a non-negative number to an even one.
  const std::int64_t evenW = *w & ~std::int64_t{1};
  const std::int64_t evenH = *h & ~std::int64_t{1};
  if (evenW < 32 || evenH < 32)
    return std::unexpected(captureAreaTooSmall());
  return PixelSize{static_cast<int>(evenW), static_cast<int>(evenH)};
}

}  // namespace qel::host::video
