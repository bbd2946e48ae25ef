// Arithmetic on the platform's points and rectangles (top-left origin, y growing downwards).
// Pure.
#pragma once

#include "base/Types.hpp"

namespace qel::host::platform {

// The left and top edges are inside, the right and bottom ones are not.
bool contains(const RectD& rect, PointD point);
// The overlap of the two; an empty rectangle at the origin when they do not overlap.
RectD intersection(const RectD& a, const RectD& b);
// The smallest rectangle of whole-number origin and size that holds `rect`: its origin rounded
// down, its far edges up.
RectD integralRect(const RectD& rect);
// Every member is finite.
bool isFinite(const RectD& rect);

}  // namespace qel::host::platform
