/*
 * Finds the desktop rectangle a capture source covers, from the window catalog or the list of
 * active displays, and turns it into the pan scale. The pan scale is the inverse of the factor
 * that fits the content whole on the tablet's screen.
 */
#include "server/ContentRect.hpp"

#include <algorithm>
#include <cstdint>

namespace qel::host::server {

namespace {

using base::RectD;

// A display's bounds; empty when it is not (or no longer) there.
RectD displayBounds(platform::DisplayCatalog& displays, video::DisplayId id) {
  // A list that cannot be read, or an id that is not in it, ends in the empty rectangle.
  if (auto list = displays.activeDisplays(platform::kMaxDisplays))
    for (const auto& display : *list)
      if (display.id == id)
        return display.bounds;
  return {};
}

}  // namespace

std::optional<RectD> contentRectFor(const video::CaptureSource& source,
                                    platform::DisplayCatalog& displays,
                                    platform::WindowCatalog& windows) {
  RectD r;
  if (const auto* window = source.as<video::CaptureSource::Window>())
    r = video::windowBounds(windows, window->target.windowID).value_or(RectD{});
  else if (const auto* app = source.as<video::CaptureSource::App>())
    r = displayBounds(displays, app->target.displayID);
  else if (const auto* region = source.as<video::CaptureSource::Region>()) {
    const RectD display = displayBounds(displays, region->displayID);
    // An area is kept relative to its display, so it is moved by the display's origin: an area at
    // 100,50 on a display at 1440,0 lies at 1540,50.
    r = {display.x + region->rect.x, display.y + region->rect.y, region->rect.width,
         region->rect.height};
  } else if (const auto* display = source.as<video::CaptureSource::Display>())
    r = displayBounds(displays, display->id);
  // The negated test also rejects NaN, and a source of no kind handled above leaves r empty and
  // ends here.
  if (!(r.width > 0))
    return std::nullopt;
  return r;
}

double panScale(std::optional<base::SizeD> clientScreenPoints, RectD contentRect) {
  if (!clientScreenPoints || !(clientScreenPoints->width > 0) ||
      !(clientScreenPoints->height > 0) || !(contentRect.width > 0) || !(contentRect.height > 0))
    return 1;
  // For a 1024x768 tablet and 2048x1152 content, fit = min(768/1152, 1024/2048) = 0.5, so one
  // tablet point pans 2 content points.
  const double fit = std::min(clientScreenPoints->height / contentRect.height,
                              clientScreenPoints->width / contentRect.width);
  return fit > 0 ? 1 / fit : 1;
}

}  // namespace qel::host::server
