#include "platform/DisplayCatalog.hpp"

namespace qel::platform {

double displayScale(const std::optional<DisplayMode>& mode) {
  if (!mode || !(mode->pointWidth >= 1))
    return 1.0;
  return static_cast<double>(mode->pixelWidth) / mode->pointWidth;
}

}  // namespace qel::platform
