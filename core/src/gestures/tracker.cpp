#include <algorithm>
#include <cmath>

#include "qel/gestures.hpp"

namespace qel::gestures {
namespace {

using Lock = std::scoped_lock<std::mutex>;
using wire::GestureMessage;
using wire::GesturePhase;

constexpr double kDegreesPerRadian = 57.29577951308232;
// Sizes closer than this are one size: the same content rectangle measured twice.
constexpr double kSizeTolerance = 1e-9;
// Below this distance in points the two fingers give no usable angle or ratio.
constexpr double kMinFingerDistance = 1;

bool all_finite(std::initializer_list<double> values) {
  return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

double normalized(double coordinate, double size) {
  return std::clamp(coordinate / size, 0.0, 1.0);
}

GestureMessage two_finger(GesturePhase phase) {
  GestureMessage message;
  message.kind = wire::GestureKind::TwoFinger;
  message.phase = phase;
  return message;
}

// The message's own numbers, which are all that reaches the host.
bool numbers_finite(const GestureMessage& m) {
  return all_finite({*m.scale, *m.rotation, *m.dx, *m.dy, *m.x, *m.y}) &&
         std::ranges::all_of(*m.contacts, [](double v) { return std::isfinite(v); });
}

}  // namespace

std::optional<GestureMessage> TwoFingerTracker::touches(double x1, double y1, double x2, double y2,
                                                        double width, double height) {
  if (!all_finite({x1, y1, x2, y2, width, height}) || width <= 0 || height <= 0)
    return std::nullopt;
  Point p1{x1 * width, y1 * height};
  Point p2{x2 * width, y2 * height};
  // Finite coordinates can still overflow once scaled; such a frame is as unusable as a NaN.
  if (!all_finite({p1.x, p1.y, p2.x, p2.y}))
    return std::nullopt;

  const auto distance = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
  const auto midpoint = [](Point a, Point b) {
    return Point{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
  };

  Lock lock(m_mutex);
  if (!m_baseline) {
    const Point mid = midpoint(p1, p2);
    GestureMessage began = two_finger(GesturePhase::Began);
    began.scale = 0;
    began.rotation = 0;
    began.dx = 0;
    began.dy = 0;
    began.x = normalized(mid.x, width);
    began.y = normalized(mid.y, height);
    began.contacts = std::vector<double>{normalized(p1.x, width), normalized(p1.y, height),
                                         normalized(p2.x, width), normalized(p2.y, height)};
    m_baseline = Baseline{p1, p2, width, height};
    return began;
  }

  Baseline& base = *m_baseline;
  if (std::fabs(width - base.width) > kSizeTolerance ||
      std::fabs(height - base.height) > kSizeTolerance) {
    base = Baseline{p1, p2, width, height};
    return std::nullopt;
  }

  // Fingers keep their identity across frames even when the system lists them the other way.
  const double straight = distance(p1, base.first) + distance(p2, base.second);
  const double crossed = distance(p1, base.second) + distance(p2, base.first);
  if (straight > crossed)
    std::swap(p1, p2);
  if (p1 == base.first && p2 == base.second)
    return std::nullopt;

  GestureMessage changed = two_finger(GesturePhase::Changed);
  const double d0 = distance(base.first, base.second);
  const double d1 = distance(p1, p2);
  if (d0 >= kMinFingerDistance && d1 >= kMinFingerDistance) {
    // y grows downwards on screen; counter-clockwise is positive in the message.
    const auto angle = [](Point a, Point b) {
      return std::atan2(-(b.y - a.y), b.x - a.x) * kDegreesPerRadian;
    };
    double rotation = angle(p1, p2) - angle(base.first, base.second);
    if (rotation > 180)
      rotation -= 360;
    else if (rotation <= -180)
      rotation += 360;
    changed.scale = d1 / d0 - 1;
    changed.rotation = rotation;
  } else {
    changed.scale = 0;
    changed.rotation = 0;
  }
  const Point old_mid = midpoint(base.first, base.second);
  const Point new_mid = midpoint(p1, p2);
  changed.dx = new_mid.x - old_mid.x;
  changed.dy = new_mid.y - old_mid.y;
  changed.x = normalized(new_mid.x, width);
  changed.y = normalized(new_mid.y, height);
  changed.contacts = std::vector<double>{normalized(p1.x, width), normalized(p1.y, height),
                                         normalized(p2.x, width), normalized(p2.y, height)};
  if (!numbers_finite(changed))
    return std::nullopt;
  base = Baseline{p1, p2, width, height};
  return changed;
}

std::optional<GestureMessage> TwoFingerTracker::close(GesturePhase phase) {
  Lock lock(m_mutex);
  if (!m_baseline)
    return std::nullopt;
  m_baseline.reset();
  return two_finger(phase);
}

std::optional<GestureMessage> TwoFingerTracker::end() {
  return close(GesturePhase::Ended);
}

std::optional<GestureMessage> TwoFingerTracker::cancel() {
  return close(GesturePhase::Cancelled);
}

bool TwoFingerTracker::is_active() const {
  Lock lock(m_mutex);
  return m_baseline.has_value();
}

}  // namespace qel::gestures
