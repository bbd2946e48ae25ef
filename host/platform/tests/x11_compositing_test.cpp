// Whether the X desktop composites windows: only while a client holds the screen's compositing
// manager selection.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "XServer.hpp"
#include "platform/linux/x11/X11Compositing.hpp"

namespace qel::host::platform::x11 {
namespace {

class X11CompositingTest : public qel::testing::XServerTest {};

TEST_F(X11CompositingTest, OnlyWhileACompositingManagerHoldsItsSelection) {
  EXPECT_FALSE(desktopComposites(display())) << "a bare X server";
  Display* manager = XOpenDisplay(display().c_str());
  ASSERT_NE(manager, nullptr);
  const ::Window owner =
      XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), owner, CurrentTime);
  XSync(manager, False);
  EXPECT_TRUE(desktopComposites(display()));
  XCloseDisplay(manager);
  EXPECT_FALSE(desktopComposites(display())) << "the selection went with its owner";
  EXPECT_FALSE(desktopComposites(":999")) << "no X server there";
}

}  // namespace
}  // namespace qel::host::platform::x11
