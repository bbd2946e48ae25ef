// A window's still on X: the window's own pixels, scaled to fit the box asked for with their
// aspect kept, on the calling thread's own connection; a window that is not shown or is gone
// gives an error, not a picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include <X11/Xlib.h>

#include "XAppWindow.hpp"
#include "XServer.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"

namespace qel::host::platform {
namespace {

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// Scaling may round a channel by a step or two.
bool near(Rgba seen, Rgba wanted) {
  return std::abs(seen.r - wanted.r) <= 3 && std::abs(seen.g - wanted.g) <= 3 &&
         std::abs(seen.b - wanted.b) <= 3 && seen.a == wanted.a;
}

Rgba pixel(const base::Image& image, int x, int y) {
  const auto at = static_cast<std::size_t>((y * image.width + x) * 4);
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

class WindowScreenshotTest : public qel::host::testing::XServerTest {};

TEST_F(WindowScreenshotTest, AStillShowsTheWindowsPixelsFittedIntoTheBox) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  // 300 x 200, red, with its right half painted blue.
  const ::Window window = qel::host::testing::makeAppWindow(x, 4242, "Paint");
  GC gc = XCreateGC(x, window, 0, nullptr);
  XSetForeground(x, gc, 0x0000FF);
  XFillRectangle(x, window, gc, 150, 0, 150, 200);
  XFreeGC(x, gc);
  XSync(x, False);

  linux_x11::X11ScreenCapture capture(display());
  struct Case {
    int boxWidth, boxHeight, width, height;
  };
  for (const Case& c : {Case{280, 180, 270, 180}, Case{150, 150, 150, 100},
                        Case{600, 600, 600, 400}, Case{1, 1, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight));
    const auto still =
        capture.screenshot(static_cast<std::uint32_t>(window), c.boxWidth, c.boxHeight);
    ASSERT_TRUE(still) << still.error().description;
    EXPECT_EQ(still->width, c.width);
    EXPECT_EQ(still->height, c.height);
    ASSERT_EQ(still->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
    if (c.width < 4)
      continue;
    EXPECT_TRUE(near(pixel(*still, c.width / 4, c.height / 2), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(*still, c.width * 3 / 4, c.height / 2), {0, 0, 255, 255}));
  }
  XCloseDisplay(x);
}

TEST_F(WindowScreenshotTest, AWindowNotShownOrGoneGivesAnError) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  const ::Window hidden = qel::host::testing::makeAppWindow(x, 4242, "Paint");
  XUnmapWindow(x, hidden);
  const ::Window gone = qel::host::testing::makeAppWindow(x, 4243, "Notes");
  XDestroyWindow(x, gone);
  XSync(x, False);

  linux_x11::X11ScreenCapture capture(display());
  for (const ::Window window : {hidden, gone}) {
    const auto still = capture.screenshot(static_cast<std::uint32_t>(window), 280, 180);
    ASSERT_FALSE(still);
    EXPECT_FALSE(still.error().description.empty());
  }
  EXPECT_FALSE(capture.screenshot(static_cast<std::uint32_t>(hidden), 0, 180))
      << "a box without pixels";
  XCloseDisplay(x);
}

}  // namespace
}  // namespace qel::host::platform
