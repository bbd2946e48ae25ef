/*
 * Geometry of the area selector's drags: a press picks a mode by hit-testing the handles, then the
 * body, and the mode fixes what stays put. Each later point is applied to those values from the
 * start of the drag, not to the previous step, and spanning sorts the coordinates so a rectangle
 * dragged past its anchor flips instead of getting a negative size.
 */
#include "sources/RegionDrag.hpp"

#include <cmath>

#include "platform/Geometry.hpp"

namespace qel::host::sources {
namespace {

using base::PointD;
using base::RectD;

double maxX(const RectD& r) {
  return r.x + r.width;
}
double maxY(const RectD& r) {
  return r.y + r.height;
}
double midX(const RectD& r) {
  return r.x + r.width / 2;
}
double midY(const RectD& r) {
  return r.y + r.height / 2;
}

// The rectangle between two values on each axis.
RectD spanning(double x1, double x2, double y1, double y2) {
  // E.g. x 50 then 20 and y 10 then 40 give {20, 10, 30, 30}.
  return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

}  // namespace

PointD handlePoint(RegionHandle handle, const RectD& s) {
  switch (handle) {
    case RegionHandle::topLeft:
      return {s.x, s.y};
    case RegionHandle::top:
      return {midX(s), s.y};
    case RegionHandle::topRight:
      return {maxX(s), s.y};
    case RegionHandle::right:
      return {maxX(s), midY(s)};
    case RegionHandle::bottomRight:
      return {maxX(s), maxY(s)};
    case RegionHandle::bottom:
      return {midX(s), maxY(s)};
    case RegionHandle::bottomLeft:
      return {s.x, maxY(s)};
    case RegionHandle::left:
      return {s.x, midY(s)};
  }
  // Reached only for a value outside the enum; such a value yields the origin.
  return {};
}

// Corners anchor on the opposite corner; edges anchor on the far edge, e.g. top anchors at maxY
// (its x goes unused).
PointD handleAnchor(RegionHandle handle, const RectD& s) {
  switch (handle) {
    case RegionHandle::topLeft:
      return {maxX(s), maxY(s)};
    case RegionHandle::top:
    case RegionHandle::topRight:
      return {s.x, maxY(s)};
    case RegionHandle::right:
    case RegionHandle::bottomRight:
    case RegionHandle::bottom:
      return {s.x, s.y};
    case RegionHandle::bottomLeft:
    case RegionHandle::left:
      return {maxX(s), s.y};
  }
  return {};
}

DragMode hitTestHandle(const std::optional<RectD>& selection, PointD start) {
  if (!selection)
    return CreateDrag{start};
  // In kAllRegionHandles order, so on a small selection, where several handles lie within reach,
  // the earlier handle wins.
  for (const auto handle : kAllRegionHandles) {
    const auto point = handlePoint(handle, *selection);
    // Strictly closer: a press exactly 14 points away misses the handle.
    if (std::hypot(point.x - start.x, point.y - start.y) < kHandleHitRadius)
      return ResizeDrag{handle, handleAnchor(handle, *selection)};
  }
  if (platform::contains(*selection, start))
    return MoveDrag{start, {selection->x, selection->y}};
  return CreateDrag{start};
}

std::optional<RectD> applyDrag(const DragMode& mode, const std::optional<RectD>& selection,
                               PointD c) {
  // Needs no selection, so it is the only mode that works when none exists.
  if (const auto* create = std::get_if<CreateDrag>(&mode))
    return spanning(create->start.x, c.x, create->start.y, c.y);
  if (!selection)
    return std::nullopt;
  const RectD& s = *selection;
  if (const auto* move = std::get_if<MoveDrag>(&mode))
    return RectD{move->rectOrigin.x + (c.x - move->origin.x),
                 move->rectOrigin.y + (c.y - move->origin.y), s.width, s.height};
  // The other two alternatives returned above, so this get cannot throw.
  const auto& resize = std::get<ResizeDrag>(mode);
  const PointD a = resize.anchor;
  switch (resize.handle) {
    case RegionHandle::top:
    case RegionHandle::bottom:
      // E.g. {10, 10, 100, 50} dragged by top: anchor y is 60; pointer y 80 gives {10, 60, 100,
      // 20}, flipped below the anchor.
      return spanning(s.x, maxX(s), a.y, c.y);
    case RegionHandle::right:
    case RegionHandle::left:
      return spanning(a.x, c.x, s.y, maxY(s));
    default:
      return spanning(a.x, c.x, a.y, c.y);
  }
}

}  // namespace qel::host::sources
