// Pen samples of simple drawings, as a tablet's pencil reports them: the pen comes into range
// above the first point, touches down, moves along the path, lifts at the last point and leaves.
// Positions are fractions of the streamed picture: 0 to 1 from its top-left corner.
#pragma once

#include <span>
#include <vector>

#include <qel/pencil.hpp>

namespace qel::tablet {

struct PenPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PenPoint&) const = default;
};

// `moves` + 1 points from `from` to `to`, evenly spaced.
std::vector<PenPoint> linePath(PenPoint from, PenPoint to, int moves);
// `moves` + 1 points once round a circle, starting and ending on its right. `radius` is a
// fraction of the picture's height; `aspect` (width / height) keeps the circle round on a
// picture that is not square.
std::vector<PenPoint> circlePath(PenPoint centre, double radius, double aspect, int moves);

// hover, down, moved for each further point, up, hoverExit; timestamps `interval` seconds apart
// from `start`. No samples for an empty path.
std::vector<pencil::PencilSample> penStroke(std::span<const PenPoint> path, float force,
                                            double start, double interval);

}  // namespace qel::tablet
