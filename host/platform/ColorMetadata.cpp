/*
 * Returns a fixed colour description, the same on every call; nothing is probed.
 */
#include "platform/ColorMetadata.hpp"

namespace qel::host::platform {

ColorMetadata captureColorMetadata() {
  return {.primaries = "bt709", .transfer = "iec61966-2-1", .matrix = "smpte170m"};
}

}  // namespace qel::host::platform
