/*
 * Small helpers over catalog results: the scale of a display mode and the ids of a display list.
 */
#include "platform/DisplayCatalog.hpp"

namespace qel::host::platform {

double displayScale(const std::optional<DisplayMode>& mode) {
  // The negated comparison also catches NaN; no mode, 0 or NaN give 1, while 2880 pixels over 1440
  // points gives 2.
  if (!mode || !(mode->pointWidth >= 1))
    return 1.0;
  return static_cast<double>(mode->pixelWidth) / mode->pointWidth;
}

base::Result<std::vector<std::uint32_t>> displayIds(
    const base::Result<std::vector<DisplayDesc>>& displays) {
  // The failure passes through unchanged.
  if (!displays)
    return std::unexpected(displays.error());
  std::vector<std::uint32_t> ids;
  for (const auto& d : *displays)
    ids.push_back(d.id);
  return ids;
}

}  // namespace qel::host::platform
