// PNG and JPEG through Qt's image classes (no display needed).
#pragma once

#include "platform/ImageCodec.hpp"

namespace qel::host::qt {

// One pixel a point: the host draws at scale 1.
class QtImageCodec final : public platform::ImageCodec {
 public:
  std::optional<base::Bytes> png(const base::Image& image, double sizePoints) override;
  std::optional<base::Bytes> jpeg(const base::Image& image, double quality) override;
};

}  // namespace qel::host::qt
