// The X fixture itself: its server is usable, its window manager manages windows, and nothing it
// started outlives it, whether the test ends normally or its process dies.
#include "XServer.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qel::host::testing {
namespace {

bool processExists(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Reads the window's structure events until it has been reparented and mapped, in whichever
// order they come (no timers: the server answers or the test's time limit ends it). Answers the
// new parent.
Window waitUntilReparentedAndMapped(Display* display, Window window) {
  Window parent = None;
  bool mapped = false;
  while (parent == None || !mapped) {
    XEvent event;
    XWindowEvent(display, window, StructureNotifyMask, &event);
    if (event.type == ReparentNotify)
      parent = event.xreparent.parent;
    else if (event.type == MapNotify)
      mapped = true;
  }
  return parent;
}

class XServerWithWindowManager : public XServerTest {
 protected:
  XServerWithWindowManager() : XServerTest(/*windowManager=*/true) {}
};

TEST_F(XServerWithWindowManager, AWindowOpensAndIsManaged) {
  ASSERT_TRUE(server().windowManagerPid());
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_NE(x, nullptr) << display();
  EXPECT_EQ(DisplayWidth(x, DefaultScreen(x)), 1920);
  EXPECT_EQ(DisplayHeight(x, DefaultScreen(x)), 1080);

  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, 320, 240, 0, 0, 0);
  XStoreName(x, window, "fixture window");
  XSelectInput(x, window, StructureNotifyMask);
  XMapWindow(x, window);
  // A managing window manager puts the window into a frame of its own.
  EXPECT_NE(waitUntilReparentedAndMapped(x, window), DefaultRootWindow(x));
  XCloseDisplay(x);
}

TEST(XServer, StopEndsExactlyItsOwnProcesses) {
  auto started = XServer::start({.windowManager = true});
  if (!started)
    GTEST_SKIP() << started.error();
  auto& server = **started;
  const pid_t xvfb = server.xvfbPid();
  const pid_t openbox = *server.windowManagerPid();
  EXPECT_TRUE(processExists(xvfb));
  EXPECT_TRUE(processExists(openbox));
  server.stop();
  EXPECT_FALSE(processExists(xvfb));
  EXPECT_FALSE(processExists(openbox));
  server.stop();
}

TEST(XServer, ItsProcessesEndWhenTheTestProcessDiesWithoutCleaningUp) {
  // This process adopts whatever the dying child leaves, so that nothing lingers unreaped.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto started = XServer::start({.windowManager = true});
    pid_t pids[2] = {-1, -1};
    if (started) {
      pids[0] = (*started)->xvfbPid();
      pids[1] = *(*started)->windowManagerPid();
    }
    (void)!write(report[1], pids, sizeof pids);
    raise(SIGKILL);  // no destructor runs
  }
  close(report[1]);
  pid_t pids[2] = {-1, -1};
  ASSERT_EQ(read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
  close(report[0]);
  waitpid(child, nullptr, 0);
  if (pids[0] < 0)
    GTEST_SKIP() << "no X server could be started";
  for (pid_t pid : pids) {
    // Adopted by this process once the child is gone: reaping it waits for its end.
    EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
    EXPECT_FALSE(processExists(pid));
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace qel::host::testing
