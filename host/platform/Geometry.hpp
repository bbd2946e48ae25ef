// Arithmetic on the platform's points and rectangles (top-left origin, y growing downwards).
// Pure.
#pragma once

#include "base/Types.hpp"

namespace qel::host::platform {

// The left and top edges are inside, the right and bottom ones are not.
bool contains(const base::RectD& rect, base::PointD point);
// The overlap of the two; an empty rectangle at the origin when they do not overlap.
base::RectD intersection(const base::RectD& a, const base::RectD& b);
// The smallest rectangle of whole-number origin and size that holds `rect`: its origin rounded
// down, its far edges up.
base::RectD integralRect(const base::RectD& rect);
// Every member is finite.
bool isFinite(const base::RectD& rect);

}  // namespace qel::host::platform
