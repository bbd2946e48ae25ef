// The host's clocks and the arithmetic of waits.
#pragma once

#include <chrono>

#include "base/Types.hpp"

namespace qel::host::runtime {

// Any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic; timers, timestamps and latencies use it.
  virtual base::MonoTime now() const = 0;
  // Wall time, for names and stamps only; never for waits.
  virtual std::chrono::system_clock::time_point wallNow() const = 0;
  // now() in seconds since the clock's origin.
  double hostSeconds() const;
};

// A wait given in seconds as a duration. Negative, NaN and infinite waits are no wait (none of
// them is a wait anyone meant); finite waits beyond what a Duration holds become
// Duration::max().
base::Duration durationFromSeconds(double seconds) noexcept;

// `from` plus `wait`, saturating at MonoTime::max() instead of overflowing; a negative wait
// counts as none.
base::MonoTime deadlineAfter(base::MonoTime from, base::Duration wait) noexcept;

}  // namespace qel::host::runtime
