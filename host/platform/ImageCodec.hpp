// Pictures as the bytes the tablet takes: PNG icons drawn at a size, JPEG thumbnails at a
// quality.
#pragma once

#include <optional>

#include "base/Types.hpp"

namespace qel::host::platform {

// Any thread.
class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // `image` drawn into a square of `sizePoints` (stretched to fill it) as PNG; none when no PNG
  // can be made.
  virtual std::optional<base::Bytes> png(const base::Image& image, double sizePoints) = 0;
  // `image` as JPEG at `quality` (0 smallest, 1 best); none when no JPEG can be made.
  virtual std::optional<base::Bytes> jpeg(const base::Image& image, double quality) = 0;
};

}  // namespace qel::host::platform
