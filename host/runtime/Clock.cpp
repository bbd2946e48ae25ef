#include "runtime/Clock.hpp"

#include <cmath>

namespace qel::host::runtime {

double Clock::hostSeconds() const {
  return std::chrono::duration<double>(now().time_since_epoch()).count();
}

base::Duration durationFromSeconds(double seconds) noexcept {
  if (!(seconds > 0) || std::isinf(seconds))  // NaN, negatives, infinity
    return base::Duration::zero();
  // Compare in double: the largest Duration is not exactly representable, so stay a margin below.
  constexpr double kMaxSeconds =
      std::chrono::duration<double>(base::Duration::max()).count() * (1.0 - 1e-9);
  if (seconds >= kMaxSeconds)
    return base::Duration::max();
  return base::Duration(static_cast<base::Duration::rep>(std::llround(seconds * 1e9)));
}

base::MonoTime deadlineAfter(base::MonoTime from, base::Duration wait) noexcept {
  if (wait <= base::Duration::zero())
    return from;
  if (from.time_since_epoch() <
      base::Duration::zero())  // max() - from would overflow; the sum cannot
    return from + wait;
  const auto room = base::MonoTime::max() - from;
  if (wait >= room)
    return base::MonoTime::max();
  return from + wait;
}

}  // namespace qel::host::runtime
