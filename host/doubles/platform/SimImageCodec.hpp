// An image codec for tests: instead of PNG or JPEG it writes a short text that says what was
// asked ("png 64 of 16x16", "jpeg 0.6 of 280x175"), and either kind can be made to fail. Any
// thread.
#pragma once

#include <atomic>

#include "platform/ImageCodec.hpp"

namespace qel::host::platform {

class SimImageCodec final : public ImageCodec {
 public:
  std::atomic<bool> failPng = false, failJpeg = false;

  std::optional<Bytes> png(const Image& image, double sizePoints) override;
  std::optional<Bytes> jpeg(const Image& image, double quality) override;

  // The text of a made picture.
  static std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
};

}  // namespace qel::host::platform
