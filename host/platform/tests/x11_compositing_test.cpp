// Whether the X desktop composites windows: only while a client holds the screen's compositing
// manager selection.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "XServer.hpp"
#include "platform/linux/x11/X11Compositing.hpp"

namespace qel::host::platform {
namespace {

class X11CompositingTest : public qel::host::testing::XServerTest {};

TEST_F(X11CompositingTest, OnlyWhileACompositingManagerHoldsItsSelection) {
  EXPECT_FALSE(linux_x11::desktopComposites(display())) << "a bare X server";
  Display* manager = XOpenDisplay(display().c_str());
  ASSERT_NE(manager, nullptr);
  const ::Window owner =
      XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
  // Owning _NET_WM_CM_S0, the compositing manager selection for screen 0, from a second connection
  // is what makes the desktop count as composited; the 1×1 window only serves as owner.
  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), owner, CurrentTime);
  // XSync makes the server record the owner before the test checks it through its own connection.
  XSync(manager, False);
  EXPECT_TRUE(linux_x11::desktopComposites(display()));
  // Closing the connection destroys its window, and the server then drops the selection.
  XCloseDisplay(manager);
  EXPECT_FALSE(linux_x11::desktopComposites(display())) << "the selection went with its owner";
  EXPECT_FALSE(linux_x11::desktopComposites(":999")) << "no X server there";
}

}  // namespace
}  // namespace qel::host::platform
