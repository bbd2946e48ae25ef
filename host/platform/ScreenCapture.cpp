#include "platform/ScreenCapture.hpp"

namespace qel::platform {

PlatformError capturedWindowClosed() { return {"qel.capture", 1, "The captured window has closed"}; }

}  // namespace qel::platform
