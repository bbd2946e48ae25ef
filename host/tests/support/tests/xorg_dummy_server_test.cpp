// The Xorg dummy fixture itself: its server has the main display and the spare outputs the
// virtual display tests use, and stopping it ends exactly its process and removes its folder.
#include "XorgDummyServer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>

#include <cerrno>

namespace qel::host::testing {
namespace {

bool processExists(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

class XorgDummyFixture : public XorgDummyTest {};

TEST_F(XorgDummyFixture, OneOutputShowsTheMainDisplayAndFifteenHaveNoMonitor) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_NE(x, nullptr) << display();
  EXPECT_EQ(DisplayWidth(x, DefaultScreen(x)), 1920);
  EXPECT_EQ(DisplayHeight(x, DefaultScreen(x)), 1080);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
  ASSERT_NE(resources, nullptr);
  int on = 0, withoutMonitor = 0;
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* output = XRRGetOutputInfo(x, resources, resources->outputs[i]);
    on += output->crtc != 0 ? 1 : 0;
    withoutMonitor += output->connection == RR_Disconnected ? 1 : 0;
    XRRFreeOutputInfo(output);
  }
  EXPECT_EQ(on, 1);
  EXPECT_EQ(withoutMonitor, 15);
  XRRFreeScreenResources(resources);
  XCloseDisplay(x);
}

TEST(XorgDummyServer, StopEndsItsProcessAndRemovesItsConfiguration) {
  if (!XorgDummyServer::installed())
    GTEST_SKIP() << "Xorg with the dummy video driver is not installed";
  auto started = XorgDummyServer::start({});
  ASSERT_TRUE(started) << started.error();
  auto& server = **started;
  const pid_t pid = server.pid();
  EXPECT_TRUE(processExists(pid));
  EXPECT_NE(server.log().find("DUMMY"), std::string::npos) << "its own log, of its own driver";
  server.stop();
  EXPECT_FALSE(processExists(pid));
  EXPECT_EQ(server.log(), "");
  server.stop();
}

}  // namespace
}  // namespace qel::host::testing
