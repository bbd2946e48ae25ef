// An image codec for tests: instead of PNG or JPEG it writes a short text that says what was
// asked ("png 64 of 16x16", "jpeg 0.6 of 280x175"), and either kind can be made to fail. Any
// thread.
#pragma once

#include <atomic>

#include "platform/ImageCodec.hpp"

namespace qel::host::doubles {

class SimImageCodec final : public platform::ImageCodec {
 public:
  std::atomic<bool> failPng = false, failJpeg = false;

  std::optional<base::Bytes> png(const base::Image& image, double sizePoints) override;
  std::optional<base::Bytes> jpeg(const base::Image& image, double quality) override;

  // The text of a made picture.
  static std::string text(const base::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
};

}  // namespace qel::host::doubles
