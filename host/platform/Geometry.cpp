/*
 * Rectangle and point arithmetic in doubles: half-open containment, overlap, outward rounding to
 * whole numbers, and a finiteness check. Each function stands alone and keeps no state.
 */
#include "platform/Geometry.hpp"

#include <algorithm>
#include <cmath>

namespace qel::host::platform {

bool contains(const base::RectD& rect, base::PointD point) {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
         point.y < rect.y + rect.height;
}

base::RectD intersection(const base::RectD& a, const base::RectD& b) {
  const double left = std::max(a.x, b.x);
  const double top = std::max(a.y, b.y);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  // The negated comparisons also send NaN edges to the empty result, and rectangles that only
  // touch (right equal to left) give an empty one too.
  if (!(right > left) || !(bottom > top))
    return {};
  return {left, top, right - left, bottom - top};
}

// For x 1.5 and width 2: left is 1, right is ceil(3.5) = 4, so the width is 3.
base::RectD integralRect(const base::RectD& rect) {
  const double left = std::floor(rect.x);
  const double top = std::floor(rect.y);
  const double right = std::ceil(rect.x + rect.width);
  const double bottom = std::ceil(rect.y + rect.height);
  return {left, top, right - left, bottom - top};
}

bool isFinite(const base::RectD& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height);
}

}  // namespace qel::host::platform
