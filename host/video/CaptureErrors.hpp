// The failures of starting a capture, as shown to the user.
#pragma once

#include <cstdint>
#include <string>

#include "base/Types.hpp"

namespace qel::host::video {

// The error domain and codes callers recognise these failures by: "no such item" and "not
// supported", as the platform numbers them.
inline constexpr const char* kCaptureErrorDomain = "NSCocoaErrorDomain";
inline constexpr int kCaptureErrorNotFound = 4;
inline constexpr int kCaptureErrorUnsupported = 3328;

base::PlatformError displayNotFound(std::uint32_t displayId);
base::PlatformError windowGone();
base::PlatformError appNotCapturable(const std::string& name);
base::PlatformError captureAreaTooSmall();

}  // namespace qel::host::video
