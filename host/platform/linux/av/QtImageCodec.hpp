// PNG and JPEG through Qt's image classes (no display needed).
#pragma once

#include "platform/ImageCodec.hpp"

namespace qel::host::platform {

// One pixel a point: the host draws at scale 1.
class QtImageCodec final : public ImageCodec {
 public:
  std::optional<Bytes> png(const Image& image, double sizePoints) override;
  std::optional<Bytes> jpeg(const Image& image, double quality) override;
};

}  // namespace qel::host::platform
