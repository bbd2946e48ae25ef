#include "video/CaptureErrors.hpp"

namespace qel::host::video {

platform::PlatformError displayNotFound(std::uint32_t displayId) {
  return {kCaptureErrorDomain, kCaptureErrorNotFound,
          "Display " + std::to_string(displayId) + " not found"};
}

platform::PlatformError windowGone() {
  return {kCaptureErrorDomain, kCaptureErrorNotFound, "That window is gone"};
}

platform::PlatformError appNotCapturable(const std::string& name) {
  return {kCaptureErrorDomain, kCaptureErrorNotFound, name + " is not capturable"};
}

platform::PlatformError captureAreaTooSmall() {
  return {kCaptureErrorDomain, kCaptureErrorUnsupported, "Capture area is too small"};
}

}  // namespace qel::host::video
