// The displays the host can show and stream: what they are, where they sit, which is the main one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// A display's current mode: its size in pixels and in points. Their ratio is the display's scale.
struct DisplayMode {
  int pixelWidth = 0, pixelHeight = 0;
  double pointWidth = 0, pointHeight = 0;
  bool operator==(const DisplayMode&) const = default;
};

struct DisplayDesc {
  std::uint32_t id = 0;
  std::string localizedName;
  base::RectD bounds;        // global points
  base::RectD visibleFrame;  // bounds less the panels of the desktop
  std::optional<DisplayMode> mode;
  bool isMain = false;
  std::uint32_t vendor = 0, model = 0;  // 0 when the display does not say
  bool operator==(const DisplayDesc&) const = default;
};

// More displays than any desk holds: the bound to pass to activeDisplays for all of them.
inline constexpr std::size_t kMaxDisplays = 64;

class DisplayCatalog {
 public:
  virtual ~DisplayCatalog() = default;

  // Any thread. At most `max` displays, the main one first.
  virtual base::Result<std::vector<DisplayDesc>> activeDisplays(std::size_t max) = 0;
  // Any thread.
  virtual base::Result<std::vector<std::uint32_t>> onlineDisplayIds() = 0;
  virtual std::uint32_t mainDisplayId() = 0;
  // Main thread. Moves each named display's top-left corner to its point, as one configuration:
  // every display moves or, when the configuration fails, none does (false). The display put at
  // (0, 0) becomes the main display. Where the desktop cannot reach left of or above the origin
  // (X), the whole arrangement is shifted to start at (0, 0), and the display asked for at (0, 0)
  // is still made the main one.
  virtual bool setOrigins(std::span<const std::pair<std::uint32_t, base::PointD>> origins) = 0;
  // `onChange` runs on the catalog's main executor whenever displays are added, removed, moved or
  // change mode, until the subscription ends.
  virtual base::Subscription onChanged(std::function<void()> onChange) = 0;
};

// The scale (pixels per point) of a display mode: pixel width over point width, or 1 without a
// mode or with a mode less than a point wide.
double displayScale(const std::optional<DisplayMode>& mode);
// The ids of `displays`, in their order; the failure when there is one.
base::Result<std::vector<std::uint32_t>> displayIds(
    const base::Result<std::vector<DisplayDesc>>& displays);

}  // namespace qel::host::platform
