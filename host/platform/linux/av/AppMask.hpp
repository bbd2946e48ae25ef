// What a capture of some applications' windows lets through of a grab of the screen: the parts of
// their windows in sight. A grab cannot look behind the windows of other applications nor leave
// them out, so everything else becomes black.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/av/FrameConversion.hpp"

namespace qel::host::linux_av {

struct StackedWindow {
  PixelRect rect;                   // on the screen, border and window manager frame included
  std::optional<std::int32_t> pid;  // none: the owner is not known
};

// The parts of the windows owned by `pids` that no other window covers, disjoint. The stack is
// given topmost first.
std::vector<PixelRect> visibleAppParts(std::span<const StackedWindow> frontToBack,
                                       std::span<const std::int32_t> pids);

// Whether `rect` meets one of `parts`.
bool meetsAny(std::span<const PixelRect> parts, const PixelRect& rect);

// Sets every pixel outside `keep` (in the pixels' own coordinates) to black.
void blackOutside(std::span<const PixelRect> keep, const BgraView& pixels);

}  // namespace qel::host::linux_av
