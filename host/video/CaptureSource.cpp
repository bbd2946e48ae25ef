#include "video/CaptureSource.hpp"

#include <cmath>
#include <limits>

namespace qel::host::video {

namespace {

// A rectangle's extent as whole points for its text: never negative, the fraction dropped. An
// extent that is not a finite number within 64 bits has no whole-number text; it reads "?".
std::string wholeExtent(double extent) {
  const double magnitude = std::trunc(std::fabs(extent));
  if (!std::isfinite(magnitude) || magnitude >= 0x1p63)
    return "?";
  return std::to_string(static_cast<std::int64_t>(magnitude));
}

// Rectangles compare as their standardised forms (non-negative extents), as the platform's
// rectangle equality does.
base::RectD standardised(base::RectD r) {
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

}  // namespace

bool CaptureSource::Region::operator==(const Region& other) const {
  return displayID == other.displayID && standardised(rect) == standardised(other.rect);
}

std::string CaptureSource::description() const {
  struct Describe {
    std::string operator()(const Display&) const { return "Display"; }
    std::string operator()(const Window& w) const {
      std::string text = "Window \u00B7 " + w.target.appName;
      if (!w.target.title.empty())
        text += " \u2014 " + w.target.title;
      return text;
    }
    std::string operator()(const App& a) const { return "App \u00B7 " + a.target.name; }
    std::string operator()(const Region& r) const {
      return "Area \u00B7 " + wholeExtent(r.rect.width) + "\u00D7" + wholeExtent(r.rect.height);
    }
  };
  return std::visit(Describe{}, m_case);
}

std::optional<CaptureSource> CaptureSource::fallbackIfDisplayGone(const std::set<DisplayId>& online,
                                                                  DisplayId fallback) const {
  std::optional<DisplayId> id;
  if (const auto* d = as<Display>())
    id = d->id;
  else if (const auto* r = as<Region>())
    id = r->displayID;
  else if (const auto* a = as<App>())
    id = a->target.displayID;
  if (!id || online.contains(*id))
    return std::nullopt;
  return CaptureSource::display(fallback);
}

std::set<DisplayId> onlineDisplayIDs(platform::DisplayCatalog& displays) {
  auto ids = displays.onlineDisplayIds();
  if (!ids)
    return {};
  return {ids->begin(), ids->end()};
}

std::optional<base::RectD> windowBounds(platform::WindowCatalog& windows, std::uint32_t windowId) {
  auto info = windows.window(windowId);
  if (!info)
    return std::nullopt;
  return info->bounds;
}

}  // namespace qel::host::video
