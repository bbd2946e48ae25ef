// The parts of an application's windows in sight, and the black laid over everything else.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/linux/av/AppMask.hpp"

namespace qel::host::platform {
namespace {

// A point counts as inside when the one-pixel rectangle at it meets any part.
bool inside(const std::vector<linux_av::PixelRect>& parts, int x, int y) {
  return linux_av::meetsAny(parts, {x, y, 1, 1});
}

// The sum equals the covered area only if the parts do not overlap, which is why each case's area
// check also checks that they don't.
int areaOf(const std::vector<linux_av::PixelRect>& parts) {
  int area = 0;
  for (const auto& p : parts)
    area += p.width * p.height;
  return area;
}

TEST(AppMask, VisiblePartsByStack) {
  // Only windows owned by pid 7 or 9 belong to the application.
  const std::vector<std::int32_t> pids{7, 9};
  struct Point {
    int x, y;
    bool shown;
  };
  struct Case {
    const char* name;
    std::vector<linux_av::StackedWindow> frontToBack;
    int area;  // checks that the parts do not overlap
    std::vector<Point> points;
  };
  // Each case lists windows front to back. In "under another app's window", the 100x50 window
  // (area 5000) loses the 60x30 overlap with the window in front, leaving 5000 - 1800 = 3200.
  const std::vector<Case> cases{
      {"alone",
       {{{10, 10, 100, 50}, 7}},
       5000,
       {{10, 10, true}, {109, 59, true}, {110, 10, false}}},
      {"under another app's window",
       {{{50, 30, 100, 100}, 8}, {{10, 10, 100, 50}, 7}},
       5000 - 60 * 30,
       {{20, 20, true}, {60, 20, true}, {60, 40, false}, {120, 40, false}, {20, 50, true}}},
      {"over another app's window",
       {{{10, 10, 100, 50}, 7}, {{50, 30, 100, 100}, 8}},
       5000,
       {{60, 40, true}, {120, 70, false}}},
      {"under a window whose owner is not known",
       {{{0, 0, 40, 40}, std::nullopt}, {{10, 10, 100, 50}, 7}},
       5000 - 30 * 30,
       {{20, 20, false}, {50, 20, true}}},
      {"covered whole", {{{0, 0, 200, 200}, 3}, {{10, 10, 100, 50}, 7}}, 0, {{50, 30, false}}},
      {"both pids, one over the other",
       {{{50, 30, 100, 100}, 9}, {{10, 10, 100, 50}, 7}},
       5000 + 10000 - 60 * 30,
       {{60, 40, true}, {20, 20, true}, {140, 120, true}}},
      {"a hole in the middle",
       {{{40, 20, 20, 20}, 1}, {{10, 10, 100, 50}, 7}},
       5000 - 400,
       {{45, 25, false}, {35, 25, true}, {65, 25, true}, {45, 15, true}, {45, 45, true}}},
      {"empty windows are no windows", {{{10, 10, 0, 50}, 8}, {{10, 10, 100, 50}, 7}}, 5000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is compared by its total area and by sampled points, not by its exact rectangles.
    const auto parts = linux_av::visibleAppParts(c.frontToBack, pids);
    EXPECT_EQ(areaOf(parts), c.area);
    for (const auto& p : c.points)
      EXPECT_EQ(inside(parts, p.x, p.y), p.shown) << p.x << "," << p.y;
  }
}

TEST(AppMask, BlackOutsideKeepsOnlyTheParts) {
  // Each row has 8 bytes of padding past its 48 bytes of pixels. The padding must be left
  // untouched.
  constexpr int kWidth = 12, kHeight = 8, kStride = kWidth * 4 + 8;  // rows carry padding
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kStride * kHeight), 0xAB);
  // Overlapping, touching, and partly off the picture.
  const std::vector<linux_av::PixelRect> keep{
      {1, 1, 3, 3}, {2, 2, 3, 3}, {5, 2, 2, 1}, {9, 6, 10, 10}};
  linux_av::blackOutside(keep, {pixels.data(), kStride, kWidth, kHeight});
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool kept = inside(keep, x, y);
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(pixels[static_cast<std::size_t>(y * kStride + x * 4 + c)], kept ? 0xAB : 0)
            << x << "," << y;
    }
    // The padding bytes after each row's pixels must keep their 0xAB fill.
    for (int pad = kWidth * 4; pad < kStride; ++pad)
      EXPECT_EQ(pixels[static_cast<std::size_t>(y * kStride + pad)], 0xAB)
          << "padding of row " << y;
  }

  // With no parts to keep, every pixel byte becomes zero.
  std::vector<std::uint8_t> none(static_cast<std::size_t>(kStride * kHeight), 0xAB);
  linux_av::blackOutside({}, {none.data(), kStride, kWidth, kHeight});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 4; ++x)
      EXPECT_EQ(none[static_cast<std::size_t>(y * kStride + x)], 0);
}

}  // namespace
}  // namespace qel::host::platform
