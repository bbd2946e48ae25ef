/*
 * Builds paths as lists of points and turns a path into timed pencil samples. linePath and
 * circlePath only make points; penStroke adds a hover and a touch-down at the first point and a
 * lift and a hover-exit at the last, one sample per interval.
 */
#include "PenStrokes.hpp"

#include <cmath>
#include <numbers>

namespace qel::tablet {

using pencil::PencilPhase;
using pencil::PencilSample;

// Moves below 1 count as 1, so a line keeps both its ends: moves 2 from (0,0) to (1,1) gives
// (0,0), (0.5,0.5), (1,1).
std::vector<PenPoint> linePath(PenPoint from, PenPoint to, int moves) {
  std::vector<PenPoint> path;
  const int steps = std::max(moves, 1);
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    path.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  return path;
}

// The horizontal radius is radius / aspect: 0.25 at aspect 16/9 gives 0.140625; an aspect of 0 or
// below leaves it at radius.
std::vector<PenPoint> circlePath(PenPoint centre, double radius, double aspect, int moves) {
  std::vector<PenPoint> path;
  const int steps = std::max(moves, 3);
  const double across = aspect > 0 ? radius / aspect : radius;
  for (int i = 0; i <= steps; ++i) {
    const double angle = 2 * std::numbers::pi * i / steps;
    path.push_back({centre.x + across * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return path;
}

std::vector<PencilSample> penStroke(std::span<const PenPoint> path, float force, double start,
                                    double interval) {
  std::vector<PencilSample> samples;
  if (path.empty())
    return samples;
  double time = start;
  const auto sample = [&](PencilPhase phase, PenPoint at, float pressure) {
    PencilSample s;
    s.phase = phase;
    s.x = static_cast<float>(at.x);
    s.y = static_cast<float>(at.y);
    s.force = pressure;
    // Altitude π/2: the pen upright.
    s.altitude = static_cast<float>(std::numbers::pi / 2);
    s.timestamp = time;
    time += interval;
    samples.push_back(s);
  };
  sample(PencilPhase::Hover, path.front(), 0);
  sample(PencilPhase::Down, path.front(), force);
  for (std::size_t i = 1; i < path.size(); ++i)
    sample(PencilPhase::Moved, path[i], force);
  sample(PencilPhase::Up, path.back(), 0);
  sample(PencilPhase::HoverExit, path.back(), 0);
  return samples;
}

}  // namespace qel::tablet
