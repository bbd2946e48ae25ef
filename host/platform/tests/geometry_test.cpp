// Rectangle arithmetic: the edges a rectangle holds, overlaps, and whole-number rectangles.
#include "platform/Geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qel::host::platform {
namespace {

// A point on the left or top edge counts as inside. One at x = 10 + 100 = 110 or y = 20 + 50 = 70
// falls outside, and a NaN coordinate is never inside.
TEST(Geometry, ARectangleHoldsItsLeftAndTopEdgesButNotItsRightAndBottom) {
  const base::RectD r{10, 20, 100, 50};
  EXPECT_TRUE(contains(r, {10, 20}));
  EXPECT_TRUE(contains(r, {109.9, 69.9}));
  EXPECT_FALSE(contains(r, {110, 30}));
  EXPECT_FALSE(contains(r, {50, 70}));
  EXPECT_FALSE(contains(r, {std::numeric_limits<double>::quiet_NaN(), 30}));
}

TEST(Geometry, IntersectionsAndWholeNumberRectangles) {
  // The first rectangle spans -380 to 580 across and -260 to 460 down, so its overlap with the one
  // at the origin is 580 by 460.
  EXPECT_EQ(intersection({-380, -260, 960, 720}, {0, 0, 1440, 900}), (base::RectD{0, 0, 580, 460}));
  EXPECT_EQ(intersection({0, 0, 10, 10}, {10, 0, 10, 10}), base::RectD{})
      << "touching is no overlap";
  EXPECT_EQ(intersection({0, 0, 10, 10}, {20, 20, 5, 5}), base::RectD{});
  // The origin is floored and the far edge raised to a whole number. 10.4 + 100.2 = 110.6 becomes
  // 111, giving width 101. Below, -0.5 + 1 = 0.5 becomes 1 from a left of -1, giving width 2.
  EXPECT_EQ(integralRect({10.4, 20.6, 100.2, 50.1}), (base::RectD{10, 20, 101, 51}));
  EXPECT_EQ(integralRect({-0.5, -1.5, 1, 1}), (base::RectD{-1, -2, 2, 2}));
  EXPECT_TRUE(isFinite({1, 2, 3, 4}));
  EXPECT_FALSE(isFinite({1, 2, std::numeric_limits<double>::infinity(), 4}));
}

}  // namespace
}  // namespace qel::host::platform
