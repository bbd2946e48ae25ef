// The picker's thumbnails on a real X server, taken the way the program takes them (the
// platform's capture, off the main thread): a display's row shows what that display shows,
// scaled to fit the thumbnail with its aspect kept, as a window's row shows the window. Pictures
// of the displays section in every look.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "RealTimeout.hpp"
#include "TempHome.hpp"
#include "doubles/platform/SimPlatform.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "sources/PickerSources.hpp"
#include "sources/widgets/SourcePickerView.hpp"
#include "tests/widgets/WidgetTest.hpp"
// Xlib after Qt and GoogleTest: its macros (None, Bool, Status) break both.
#include <X11/Xlib.h>

#include "XServer.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"

namespace qel::host::sources {
namespace {

using Tab = PickerModel::Tab;

// Red, green and blue of the picture's pixel (x, y).
std::array<int, 3> pixel(const base::Image& image, int x, int y) {
  const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                   static_cast<std::size_t>(x)) *
                  4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
}

class X11PickerThumbnailsTest : public qel::host::testing::WidgetTest {
 protected:
  void SetUp() override {
    auto started = qel::host::testing::XServer::start({.screen = "1920x1080x24"});
    if (!started)
      GTEST_SKIP() << "no X server for this test: " << started.error();
    server = std::move(*started);
  }

  // The desktop: a blue background with a red window on its left half.
  void paintDesktop() {
    Display* x = XOpenDisplay(server->display().c_str());
    ASSERT_TRUE(x);
    const int screen = DefaultScreen(x);
    XSetWindowBackground(x, DefaultRootWindow(x), 0x2050C0);
    XClearWindow(x, DefaultRootWindow(x));
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 960, 1080, 0, BlackPixel(x, screen),
                                 0xD02020);
    XStoreName(x, window, "Red canvas");
    XMapWindow(x, window);
    XSync(x, False);
    connection = x;
  }

  void TearDown() override {
    if (connection)
      XCloseDisplay(connection);
    server.reset();
  }

  std::unique_ptr<qel::host::testing::XServer> server;
  Display* connection = nullptr;
  ::Window window = 0;
  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  runtime::SerialQueue& worker = loop.makeQueue("picker");
};

TEST_F(X11PickerThumbnailsTest, ADisplaysRowShowsWhatTheDisplayShows) {
  paintDesktop();
  // The program's capture and displays on this X server; the rest of the platform simulated.
  auto sim = doubles::makeSimPlatform(main, home.root());
  sim.platform.screenCapture = std::make_unique<linux_x11::X11ScreenCapture>(server->display());
  sim.platform.displayCatalog =
      std::make_unique<linux_x11::X11DisplayCatalog>(server->display(), main);
  auto model = PickerModel::make();
  model->load(platformPickerSources(sim.platform), main, worker);

  const auto displayImage = [&]() -> std::optional<base::Image> {
    const auto found = model->state().items.find(Tab::displays);
    if (found == model->state().items.end() || found->second.empty())
      return std::nullopt;
    return found->second.front().image;
  };
  ASSERT_TRUE(
      loop.runUntil([&] { return displayImage().has_value(); }, host::testing::kRealTimeout));
  const auto image = *displayImage();
  // 1920 x 1080 fitted into 320 x 200.
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 180);
  const auto left = pixel(image, 80, 90), right = pixel(image, 240, 90);
  EXPECT_GT(left[0], 180) << "the red window on the left half";
  EXPECT_LT(left[2], 80);
  EXPECT_GT(right[2], 160) << "the blue desktop on the right half";
  EXPECT_LT(right[0], 80);

  SourcePickerView view(model, [](auto) {});
  model->setTab(Tab::displays);
  view.show();
  processEvents();
  for (const auto& look : qel::host::testing::kEveryLook)
    snapshot(view, "displays-thumbnail", look, qel::host::testing::Backdrop::desktop);
}

}  // namespace
}  // namespace qel::host::sources
