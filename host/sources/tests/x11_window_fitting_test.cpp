// Window control and fitting on a real X server, with openbox managing the windows and with no
// window manager at all: what the control reads of a window, and a window moved and resized by
// fitWindow as the window list then sees it.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "XServer.hpp"
#include "doubles/platform/RectPrinting.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "platform/linux/x11/X11DisplayCatalog.hpp"
#include "platform/linux/x11/X11WindowCatalog.hpp"
#include "platform/linux/x11/X11WindowControl.hpp"
#include "sources/WindowFitting.hpp"

namespace qel::host::sources {
namespace {

using base::RectD;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// The window manager answers requests in its own time: poll what the server says until it holds.
bool eventually(const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class X11WindowFitting : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    for (bool managed : {false, true}) {
      auto started = testing::XServer::start(
          {.windowManager = managed,
           .screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"});
      if (started)
        servers[managed] = std::move(*started);
      else
        failures[managed] = started.error();
    }
  }
  static void TearDownTestSuite() {
    servers[0].reset();
    servers[1].reset();
  }
  static std::unique_ptr<testing::XServer> servers[2];
  static std::string failures[2];

  bool managed = GetParam();
  std::string name = servers[managed] ? servers[managed]->display() : "";
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  linux_x11::X11DisplayCatalog displays{name, main};
  linux_x11::X11WindowCatalog catalog{name};
  linux_x11::X11WindowControl control{name};
  Display* client = nullptr;  // the application whose window is fitted
  ::Window window = 0;
  std::int32_t pid = static_cast<std::int32_t>(getpid());

  void SetUp() override {
    if (!servers[managed])
      GTEST_SKIP() << failures[managed];
    client = XOpenDisplay(name.c_str());
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    if (window)
      XDestroyWindow(client, window);
    if (client)
      XCloseDisplay(client);
  }

  // A mapped window of this process, once the window manager (if any) has framed it.
  void openWindow(int x, int y, int width, int height, const char* title) {
    window =
        XCreateSimpleWindow(client, DefaultRootWindow(client), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    XStoreName(client, window, title);
    const unsigned long owner = static_cast<unsigned long>(pid);
    XChangeProperty(client, window, XInternAtom(client, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&owner), 1);
    XMapWindow(client, window);
    XSync(client, False);
    ASSERT_TRUE(eventually([&] {
      auto frame = control.frame(ref());
      return frame && (!managed || frame->width > width);
    })) << "the window was not framed";
  }
  platform::WindowRef ref() const { return static_cast<platform::WindowRef>(window); }
  std::optional<RectD> listedBounds() {
    auto info = catalog.window(ref());
    return info ? info->bounds : std::nullopt;
  }
};

std::unique_ptr<testing::XServer> X11WindowFitting::servers[2];
std::string X11WindowFitting::failures[2];

TEST_P(X11WindowFitting, ControlReadsTheApplicationsWindow) {
  openWindow(40, 60, 300, 200, "Canvas");
  EXPECT_EQ(control.focusedWindow(pid), ref());
  EXPECT_EQ(control.mainWindow(pid), ref());
  EXPECT_EQ(control.windows(pid), (std::vector<platform::WindowRef>{ref()}));
  EXPECT_EQ(control.title(ref()), "Canvas");
  EXPECT_EQ(control.frame(ref()), listedBounds()) << "the same frame as the window list's";
  EXPECT_EQ(findAXWindow(control, pid, "Canvas"), ref());
  EXPECT_EQ(control.focusedWindow(pid + 100000), std::nullopt);
  EXPECT_EQ(control.windows(pid + 100000), (std::vector<platform::WindowRef>{}));
  EXPECT_EQ(control.title(0x7FFFFF), std::nullopt);
  EXPECT_FALSE(control.setSize(0x7FFFFF, {100, 100}));
  EXPECT_TRUE(control.raise(ref()));
}

TEST_P(X11WindowFitting, FitWindowMovesAndResizesTheWindow) {
  openWindow(40, 60, 700, 150, "Wide canvas");
  // Right and low enough that the fitted window has to come back inside the screen both ways.
  ASSERT_TRUE(control.setPosition(ref(), {500, 400}));
  ASSERT_TRUE(eventually([&] {
    auto frame = listedBounds();
    return frame && frame->x == 500 && frame->y == 400;
  })) << "the window did not move to (500, 400)";
  const RectD before = *control.frame(ref());

  const auto fitted = fitWindow(control, displays, ref(), before, 4.0 / 3);
  ASSERT_TRUE(fitted);
  // Each of the four is rounded on its own: an exact height of n + 0.5 rounds up, and so does
  // the top edge that keeps the exact height inside the screen.
  const double width = before.width, exactHeight = width * 3 / 4;
  EXPECT_EQ(*fitted, (RectD{kScreenWidth - width, std::round(kScreenHeight - exactHeight), width,
                            std::round(exactHeight)}));
  EXPECT_TRUE(eventually([&] { return listedBounds() == fitted; }));
  EXPECT_EQ(listedBounds(), fitted);
}

TEST_P(X11WindowFitting, ARaisedWindowBecomesTheFocusedOne) {
  openWindow(40, 60, 300, 200, "First");
  const platform::WindowRef first = ref();
  window = 0;  // the client's windows all go when its connection closes
  openWindow(200, 160, 300, 200, "Second");
  const platform::WindowRef second = ref();
  EXPECT_TRUE(eventually([&] { return control.focusedWindow(pid) == second; }))
      << "the newest window is in front";
  EXPECT_EQ(control.windows(pid), (std::vector<platform::WindowRef>{second, first}));

  ASSERT_TRUE(control.raise(first));
  EXPECT_TRUE(eventually([&] { return control.focusedWindow(pid) == first; }));
  EXPECT_TRUE(eventually([&] {
    return control.windows(pid) == std::vector<platform::WindowRef>{first, second};
  }));
  EXPECT_EQ(findAXWindow(control, pid, ""), first);
  EXPECT_EQ(findAXWindow(control, pid, "Second"), second);
}

INSTANTIATE_TEST_SUITE_P(ByWindowManager, X11WindowFitting, ::testing::Values(false, true),
                         [](const auto& param) {
                           return param.param ? std::string("Openbox") : std::string("NoManager");
                         });

}  // namespace
}  // namespace qel::host::sources
