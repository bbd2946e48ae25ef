// How a drag on the area selector's overlay changes the selection: the eight handles, the drag
// mode decided at the start of a drag, and its effect at each point the pointer reaches. Points
// and rectangles are in the overlay's own space (its display's top-left corner is the origin).
// Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "base/Types.hpp"

namespace qel::host::sources {

// In the order of the hit test and of drawing.
enum class RegionHandle : std::uint8_t {
  topLeft,
  top,
  topRight,
  right,
  bottomRight,
  bottom,
  bottomLeft,
  left
};
inline constexpr std::array<RegionHandle, 8> kAllRegionHandles{
    RegionHandle::topLeft,     RegionHandle::top,    RegionHandle::topRight,   RegionHandle::right,
    RegionHandle::bottomRight, RegionHandle::bottom, RegionHandle::bottomLeft, RegionHandle::left};

// A press closer than this to a handle's point takes the handle.
inline constexpr double kHandleHitRadius = 14;

// Where the handle sits on `selection`, and the point that stays put while it is dragged (edge
// handles use one coordinate of it: y for top and bottom, x for right and left).
base::PointD handlePoint(RegionHandle handle, const base::RectD& selection);
base::PointD handleAnchor(RegionHandle handle, const base::RectD& selection);

struct CreateDrag {
  base::PointD start;
  bool operator==(const CreateDrag&) const = default;
};
struct MoveDrag {
  base::PointD origin;      // where the drag started
  base::PointD rectOrigin;  // the selection's origin then
  bool operator==(const MoveDrag&) const = default;
};
struct ResizeDrag {
  RegionHandle handle;
  base::PointD anchor;
  bool operator==(const ResizeDrag&) const = default;
};
using DragMode = std::variant<CreateDrag, MoveDrag, ResizeDrag>;

// The mode of a drag that starts at `start`: the first handle within reach (in handle order),
// else a move when the selection holds the point, else a new selection.
DragMode hitTestHandle(const std::optional<base::RectD>& selection, base::PointD start);

// The selection once the pointer of a drag in `mode` is at `current`. Nothing is clamped or
// rounded; dragging past an anchor flips the rectangle over it. Moves and resizes of no
// selection leave none.
std::optional<base::RectD> applyDrag(const DragMode& mode,
                                     const std::optional<base::RectD>& selection,
                                     base::PointD current);

}  // namespace qel::host::sources
