/*
 * Checks that durationFromSeconds turns zero, negative, NaN and infinite seconds into no wait and
 * clamps finite values too large for Duration to Duration::max(). Also checks that deadlineAfter
 * clamps at MonoTime::max() instead of wrapping.
 */
#include "runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel::host::runtime {
namespace {

using namespace std::chrono_literals;

TEST(DurationFromSeconds, OddWaitsAreNoWaitAndHugeOnesSaturate) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Positive infinity counts as an odd wait, not a huge one: it maps to 0ns, while 1e300
  // saturates.
  const struct {
    double seconds;
    base::Duration expected;
  } cases[] = {
      {0.2, 200ms},
      {0.15, 150ms},
      {1e-9, 1ns},
      {0.0, 0ns},
      {-0.0, 0ns},
      {-1.0, 0ns},
      {std::nan(""), 0ns},
      {kInf, 0ns},
      {-kInf, 0ns},
      {1e300, base::Duration::max()},
      {9.3e9, base::Duration::max()},  // just beyond the ~292 years a nanosecond count holds
      {std::numeric_limits<double>::max(), base::Duration::max()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(durationFromSeconds(c.seconds), c.expected) << c.seconds;
}

TEST(DeadlineAfter, SaturatesInsteadOfOverflowing) {
  const base::MonoTime t0 = base::MonoTime(base::Duration(1'000'000'000));
  EXPECT_EQ(deadlineAfter(t0, 5ns), t0 + 5ns);
  // A negative delay leaves the deadline where it was.
  EXPECT_EQ(deadlineAfter(t0, -5s), t0);
  EXPECT_EQ(deadlineAfter(t0, base::Duration::max()), base::MonoTime::max());
  EXPECT_EQ(deadlineAfter(base::MonoTime::max() - 3ns, 3ns), base::MonoTime::max());
  // Two nanoseconds still fit below max, so nothing is clamped.
  EXPECT_EQ(deadlineAfter(base::MonoTime::max() - 3ns, 2ns), base::MonoTime::max() - 1ns);
  // A negative start plus Duration::max() still fits, so the sum is exact; only a sum that
  // overflows is clamped.
  EXPECT_EQ(deadlineAfter(base::MonoTime(base::Duration(-10)), base::Duration::max()),
            base::MonoTime(base::Duration::max() - base::Duration(10)));
}

}  // namespace
}  // namespace qel::host::runtime
