#include "fallback_steps.hpp"

#include <algorithm>
#include <cmath>

namespace qel::gestures::detail {
namespace {

constexpr double kSmallestMagnification = 0.05;
// A quotient this close to a whole number counts as that number, so that steps summed from
// several messages are not lost to rounding.
constexpr double kWholeTolerance = 1e-9;

bool positive_finite(double value) {
  return value > 0 && std::isfinite(value);
}

// Whole steps of `amount` in units of `unit` (positive and finite), rounded as a person counts
// them; `remainder` receives what is left. Everything is decided in double before the one
// conversion, so a quotient beyond the 32-bit range (a tiny unit, a huge amount) is clamped
// rather than converted. A remainder that is not finite, or not below one step (only rounding noise
// of a huge amount can be), is dropped.
std::int32_t whole_steps(double amount, double unit, double& remainder) {
  const double quotient = amount / unit;
  if (std::isnan(quotient)) {
    remainder = 0;
    return 0;
  }
  double steps = std::trunc(quotient);
  if (std::isfinite(quotient)) {
    const double nearest = std::round(quotient);  // halves away from zero
    if (std::fabs(quotient - nearest) < kWholeTolerance)
      steps = nearest;
  }
  const double left = amount - unit * steps;
  remainder = std::isfinite(left) && std::fabs(left) < unit ? left : 0;
  const auto limit = static_cast<double>(kMaxStepsPerMessage);
  return static_cast<std::int32_t>(std::clamp(steps, -limit, limit));
}

}  // namespace

std::int32_t zoom_steps(double scale, double zoom_step, double& remainder) {
  if (scale == 0 || !std::isfinite(scale))
    return 0;
  double unit = std::log(1 + zoom_step);
  if (!positive_finite(zoom_step) || !positive_finite(unit))
    unit = std::log(1 + kDefaultZoomStep);
  const double amount = std::log(std::max(scale + 1, kSmallestMagnification)) + remainder;
  return whole_steps(amount, unit, remainder);
}

std::int32_t rotation_steps(double rotation, double step_degrees, double& remainder) {
  if (rotation == 0 || !std::isfinite(rotation))
    return 0;
  const double unit = positive_finite(step_degrees) ? step_degrees : kDefaultRotateStepDegrees;
  return whole_steps(rotation + remainder, unit, remainder);
}

}  // namespace qel::gestures::detail
