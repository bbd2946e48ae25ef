#include "runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel::host::platform {
namespace {

using namespace std::chrono_literals;

TEST(DurationFromSeconds, OddWaitsAreNoWaitAndHugeOnesSaturate) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    Duration expected;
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
      {1e300, Duration::max()},
      {9.3e9, Duration::max()},  // just beyond the ~292 years a nanosecond count holds
      {std::numeric_limits<double>::max(), Duration::max()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(durationFromSeconds(c.seconds), c.expected) << c.seconds;
}

TEST(DeadlineAfter, SaturatesInsteadOfOverflowing) {
  const MonoTime t0 = MonoTime(Duration(1'000'000'000));
  EXPECT_EQ(deadlineAfter(t0, 5ns), t0 + 5ns);
  EXPECT_EQ(deadlineAfter(t0, -5s), t0);
  EXPECT_EQ(deadlineAfter(t0, Duration::max()), MonoTime::max());
  EXPECT_EQ(deadlineAfter(MonoTime::max() - 3ns, 3ns), MonoTime::max());
  EXPECT_EQ(deadlineAfter(MonoTime::max() - 3ns, 2ns), MonoTime::max() - 1ns);
  EXPECT_EQ(deadlineAfter(MonoTime(Duration(-10)), Duration::max()),
            MonoTime(Duration::max() - Duration(10)));
}

}  // namespace
}  // namespace qel::host::platform
