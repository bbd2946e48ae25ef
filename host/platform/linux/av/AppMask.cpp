/*
 * Computes which screen areas of chosen processes' windows are in sight, tests rectangles against
 * those areas, and blacks out a BGRA image everywhere else. visibleAppParts produces disjoint
 * rectangles that meetsAny and blackOutside then take; blackOutside expects them in the image's
 * own coordinates.
 */
#include "platform/linux/av/AppMask.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qel::host::linux_av {

namespace {

// The pieces of `a` outside `b`: up to four, disjoint.
void subtract(const PixelRect& a, const PixelRect& b, std::vector<PixelRect>& out) {
  // Cuts `a` along the intersection. The top and bottom bands span a's full width, while the left
  // and right pieces cover only the intersection's rows, so no two pieces overlap. E.g. a
  // {0,0,10,10}, b {5,5,10,10}: i {5,5,5,5} gives top {0,0,10,5} and left {0,5,5,5}.
  const PixelRect i = intersect(a, b);
  if (i.empty()) {
    out.push_back(a);
    return;
  }
  const int aBottom = a.y + a.height, iBottom = i.y + i.height;
  const int aRight = a.x + a.width, iRight = i.x + i.width;
  if (i.y > a.y)
    out.push_back({a.x, a.y, a.width, i.y - a.y});
  if (aBottom > iBottom)
    out.push_back({a.x, iBottom, a.width, aBottom - iBottom});
  if (i.x > a.x)
    out.push_back({a.x, i.y, i.x - a.x, i.height});
  if (aRight > iRight)
    out.push_back({iRight, i.y, aRight - iRight, i.height});
}

}  // namespace

std::vector<PixelRect> visibleAppParts(std::span<const StackedWindow> frontToBack,
                                       std::span<const std::int32_t> pids) {
  std::vector<PixelRect> covered, parts, pieces, next;
  // Every earlier window lies above this one, and subtracting each leaves what shows. Windows of
  // the chosen pids also cover, which keeps the result disjoint.
  for (const auto& window : frontToBack) {
    // An empty window neither shows nor covers anything.
    if (window.rect.empty())
      continue;
    if (window.pid && std::find(pids.begin(), pids.end(), *window.pid) != pids.end()) {
      pieces.assign(1, window.rect);
      for (const auto& above : covered) {
        next.clear();
        for (const auto& piece : pieces)
          subtract(piece, above, next);
        std::swap(pieces, next);
        // Fully hidden: windows further down the covered list cannot bring any piece back.
        if (pieces.empty())
          break;
      }
      parts.insert(parts.end(), pieces.begin(), pieces.end());
    }
    covered.push_back(window.rect);
  }
  return parts;
}

bool meetsAny(std::span<const PixelRect> parts, const PixelRect& rect) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](const PixelRect& part) { return !intersect(part, rect).empty(); });
}

void blackOutside(std::span<const PixelRect> keep, const BgraView& pixels) {
  const PixelRect whole{0, 0, pixels.width, pixels.height};
  std::vector<PixelRect> inside;
  std::vector<int> edges{0, pixels.height};
  for (const auto& rect : keep)
    if (const PixelRect r = intersect(rect, whole); !r.empty()) {
      inside.push_back(r);
      edges.push_back(r.y);
      edges.push_back(r.y + r.height);
    }
  // Each kept rectangle's top and bottom become band edges, so within a band every rectangle
  // covers either all rows or none.
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  // Between two neighbouring edges every row keeps the same spans.
  std::vector<std::pair<int, int>> spans;
  for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
    const int top = edges[band], bottom = edges[band + 1];
    spans.clear();
    for (const auto& r : inside)
      if (r.y <= top && r.y + r.height >= bottom)
        spans.emplace_back(r.x, r.x + r.width);
    std::sort(spans.begin(), spans.end());
    for (int row = top; row < bottom; ++row) {
      std::uint8_t* line = pixels.pixels + static_cast<std::ptrdiff_t>(row) * pixels.stride;
      int x = 0;
      // Spans sorted by start may overlap. `x` tracks the right end of what is kept so far, and
      // only the gaps before a span and after the last one are zeroed, four bytes per pixel.
      for (const auto& [from, to] : spans) {
        if (from > x)
          std::memset(line + static_cast<std::ptrdiff_t>(x) * 4, 0,
                      static_cast<std::size_t>(from - x) * 4);
        x = std::max(x, to);
      }
      if (x < pixels.width)
        std::memset(line + static_cast<std::ptrdiff_t>(x) * 4, 0,
                    static_cast<std::size_t>(pixels.width - x) * 4);
    }
  }
}

}  // namespace qel::host::linux_av
