// The fallback step arithmetic shared by the router's shortcuts delivery and the fallback
// accumulator: how many whole zoom or rotation presses one message's deltas are worth, with what
// is left carried to the next message. Private to the gestures sources.
#pragma once

#include <cstdint>

namespace qel::gestures::detail {

inline constexpr double kDefaultZoomStep = 0.25;
inline constexpr double kDefaultRotateStepDegrees = 15;
// At most this many presses of one kind per message; more are dropped, not carried.
inline constexpr std::int32_t kMaxStepsPerMessage = 3;

// Zoom is measured on a logarithmic scale: one step is a magnification by 1 + step, and a
// magnification down to 5 % or below in one message counts as 5 %. A zero or non-finite `scale`
// answers 0 and leaves `remainder` as it was.
std::int32_t zoom_steps(double scale, double zoom_step, double& remainder);
// Rotation in degrees, one step being `step_degrees`.
std::int32_t rotation_steps(double rotation, double step_degrees, double& remainder);

}  // namespace qel::gestures::detail
