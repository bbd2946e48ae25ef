/*
 * Builds the capture failures shown to users. A missing display, window or application uses the
 * not-found code, and an unusable area uses the unsupported code, with texts naming the item.
 */
#include "video/CaptureErrors.hpp"

namespace qel::host::video {

base::PlatformError displayNotFound(std::uint32_t displayId) {
  return {kCaptureErrorDomain, kCaptureErrorNotFound,
          "Display " + std::to_string(displayId) + " not found"};
}

base::PlatformError windowGone() {
  return {kCaptureErrorDomain, kCaptureErrorNotFound, "That window is gone"};
}

base::PlatformError appNotCapturable(const std::string& name) {
  return {kCaptureErrorDomain, kCaptureErrorNotFound, name + " is not capturable"};
}

base::PlatformError captureAreaTooSmall() {
  return {kCaptureErrorDomain, kCaptureErrorUnsupported, "Capture area is too small"};
}

}  // namespace qel::host::video
