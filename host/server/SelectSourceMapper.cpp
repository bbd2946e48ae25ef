/*
 * Turns a tablet's source choice into one Action. Display, app and window choices are checked and
 * passed through. A region is scaled from fractions of the content rectangle into global points,
 * placed on the display that holds its centre (or the main display), clipped to that display and
 * made integral with platform::integralRect. Every failed check gives Ignore.
 */
#include "server/SelectSourceMapper.hpp"

#include <algorithm>

#include "platform/Geometry.hpp"

namespace qel::host::server {
namespace {

using base::RectD;
using Mapper = SelectSourceMapper;

Mapper::Action mapRegion(const protocol::SelectSourceMessage& m, const RectD& content,
                         std::span<const Mapper::DisplayBounds> displays,
                         std::uint32_t mainDisplayID) {
  if (!m.x || !m.y || !m.w || !m.h)
    return Mapper::Ignore{};
  // NaN fails every comparison, so it is refused here too.
  if (!(*m.w > Mapper::kMinFraction) || !(*m.h > Mapper::kMinFraction))
    return Mapper::Ignore{};
  // For example, content {100, 0, 1000, 800} with x = 0.5 and w = 0.25 gives r.x = 600 and a width
  // of 250.
  const RectD r{content.x + *m.x * content.width, content.y + *m.y * content.height,
                *m.w * content.width, *m.h * content.height};
  // Fractions that are very large can overflow to infinity even after the NaN check.
  if (!platform::isFinite(r))
    return Mapper::Ignore{};
  const double cx = r.x + r.width / 2;
  const double cy = r.y + r.height / 2;
  std::uint32_t displayID = mainDisplayID;
  RectD bounds;
  bool found = false;
  for (const auto& d : displays) {
    if (platform::contains(d.bounds, {cx, cy})) {
      displayID = d.id;
      bounds = d.bounds;
      found = true;
      break;
    }
  }
  // A centre outside every display falls back to the main display; if the main display is not
  // listed, the choice is ignored.
  if (!found) {
    auto main = std::ranges::find(displays, mainDisplayID, &Mapper::DisplayBounds::id);
    if (main == displays.end())
      return Mapper::Ignore{};
    bounds = main->bounds;
  }
  // Moving to display-local coordinates and then clipping keeps only the on-display part of a
  // region that runs off the edge.
  const RectD local = platform::intersection({r.x - bounds.x, r.y - bounds.y, r.width, r.height},
                                             {0, 0, bounds.width, bounds.height});
  if (local.width < Mapper::kMinPoints || local.height < Mapper::kMinPoints)
    return Mapper::Ignore{};
  return Mapper::StreamRegion{displayID, platform::integralRect(local)};
}

}  // namespace

SelectSourceMapper::Action SelectSourceMapper::map(const protocol::SelectSourceMessage& m,
                                                   base::RectD contentRect,
                                                   std::span<const DisplayBounds> displays,
                                                   std::uint32_t mainDisplayID) {
  using Kind = protocol::SelectSourceMessage::Kind;
  switch (m.kind) {
    case Kind::fullDisplay:
      return SetDisplay{mainDisplayID};
    case Kind::display:
      // A display choice without an id means the main display.
      return SetDisplay{m.displayID.value_or(mainDisplayID)};
    case Kind::app:
      // A process id that names no single process (0, or negative: a process group) is refused.
      if (!m.pid || *m.pid <= 0)
        return Ignore{};
      return StreamApp{*m.pid, m.bundleID, m.name.value_or("App")};
    case Kind::window:
      if (!m.windowID || *m.windowID == 0)
        return Ignore{};
      if (m.pid && *m.pid < 0)
        return Ignore{};
      // A window without a pid carries 0, and missing title and name become empty strings.
      return PickWindow{
          {*m.windowID, m.pid.value_or(0), m.title.value_or(""), m.name.value_or("")}};
    case Kind::region:
      return mapRegion(m, contentRect, displays, mainDisplayID);
  }
  return Ignore{};
}

}  // namespace qel::host::server
