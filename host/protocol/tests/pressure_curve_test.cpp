/*
 * Tests PressureCurve::apply. Inputs are clamped to 0..1, with NaN read as 0. Fewer than two
 * points leave the clamped input unchanged. Points are sorted by x before a curve is fitted
 * through them, the curve is flat beyond the end points, and its output is clamped to 1. Equality
 * and hashing compare points in the order received, and a default curve equals the two-point
 * identity.
 */
#include "protocol/PressureCurve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qel::host::protocol {
namespace {

using P = PressureCurve::Point;

TEST(PressureCurve, Values) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<P> points;
    double input;
    double expected;
  };
  const Case cases[] = {
      {"identity", {{0, 0}, {1, 1}}, 0.3, 0.3},
      {"identity below 0", {{0, 0}, {1, 1}}, -0.5, 0},
      {"identity NaN", {{0, 0}, {1, 1}}, nan, 0},
      {"identity above 1", {{0, 0}, {1, 1}}, 1.7, 1},
      {"empty", {}, 0.7, 0.7},
      {"empty below 0", {}, -3, 0},
      {"one point", {{0, 0.2}}, 0.7, 0.7},
      {"one point below 0", {{0, 0.2}}, -3, 0},
      {"three points", {{0, 0}, {0.5, 0.8}, {1, 1}}, 0.25, 0.4375},
      {"three points unsorted", {{1, 1}, {0, 0}, {0.5, 0.8}}, 0.25, 0.4375},
      {"flat before the first point", {{0.2, 0.1}, {0.8, 0.9}}, 0.1, 0.1},
      {"flat after the last point", {{0.2, 0.1}, {0.8, 0.9}}, 0.95, 0.9},
      {"repeated x", {{0, 0}, {0.5, 0.5}, {0.5, 1.0}, {1, 1}}, 0.5, 0.5},
      {"clamped above 1", {{0, 0}, {1, 1.5}}, 0.9, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(PressureCurve{c.points}.apply(c.input), c.expected) << c.name;
}

// The curve rises to 0.9 within the first tenth. The Fritsch-Carlson tangent limit keeps it from
// overshooting past the last point, so 0.5 gives about 0.98204. The loop checks 1001 samples never
// fall.
TEST(PressureCurve, FritschCarlsonLimitStopsTheOvershoot) {
  const PressureCurve steep{{{0, 0}, {0.1, 0.9}, {1, 1}}};
  EXPECT_NEAR(steep.apply(0.5), 0.9820383, 5e-8);
  // Monotone between rising points.
  double last = 0;
  for (int i = 0; i <= 1000; ++i) {
    const double v = steep.apply(i / 1000.0);
    EXPECT_GE(v, last) << i;
    last = v;
  }
}

TEST(PressureCurve, EqualityAndHashFollowThePoints) {
  const PressureCurve a{{{0, 0}, {0.5, 0.8}, {1, 1}}};
  const PressureCurve b{{{0, 0}, {0.5, 0.8}, {1, 1}}};
  const PressureCurve reordered{{{1, 1}, {0, 0}, {0.5, 0.8}}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<PressureCurve>{}(a), std::hash<PressureCurve>{}(b));
  EXPECT_NE(a, reordered);  // kept in the order received
  // A default curve equals the identity from 0,0 to 1,1.
  EXPECT_EQ(PressureCurve{}, (PressureCurve{{{0, 0}, {1, 1}}}));
}

}  // namespace
}  // namespace qel::host::protocol
