#include "runtime/Clock.hpp"

#include <cmath>

namespace qel::host::platform {

double Clock::hostSeconds() const {
  return std::chrono::duration<double>(now().time_since_epoch()).count();
}

Duration durationFromSeconds(double seconds) noexcept {
  if (!(seconds > 0) || std::isinf(seconds))  // NaN, negatives, infinity
    return Duration::zero();
  // Compare in double: the largest Duration is not exactly representable, so stay a margin below.
  constexpr double kMaxSeconds =
      std::chrono::duration<double>(Duration::max()).count() * (1.0 - 1e-9);
  if (seconds >= kMaxSeconds)
    return Duration::max();
  return Duration(static_cast<Duration::rep>(std::llround(seconds * 1e9)));
}

MonoTime deadlineAfter(MonoTime from, Duration wait) noexcept {
  if (wait <= Duration::zero())
    return from;
  if (from.time_since_epoch() < Duration::zero())  // max() - from would overflow; the sum cannot
    return from + wait;
  const auto room = MonoTime::max() - from;
  if (wait >= room)
    return MonoTime::max();
  return from + wait;
}

}  // namespace qel::host::platform
