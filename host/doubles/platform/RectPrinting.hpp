// How a failed test shows a rectangle: "(x, y, width x height)".
#pragma once

#include <ostream>

#include "base/Types.hpp"

namespace qel::host::base {

inline void PrintTo(const RectD& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

}  // namespace qel::host::base
