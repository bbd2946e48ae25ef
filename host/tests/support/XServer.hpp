// An X server of a test's own: Xvfb on a display it picks itself (-displayfd), optionally with
// openbox as the window manager. The processes are ended by their process ids when the object
// goes, also when the test failed; should the test process die without unwinding, the kernel
// ends them (parent-death signal). Tests never touch a display they did not start.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qel::host::testing {

class XServer {
 public:
  struct Options {
    bool windowManager = false;  // start openbox and wait until it manages the screen
    std::string screen = "1920x1080x24";
    std::chrono::milliseconds startTimeout{15000};
  };

  // The failure text names what is missing or what went wrong.
  static std::expected<std::unique_ptr<XServer>, std::string> start(Options options);
  ~XServer();  // stop()
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", for XOpenDisplay.
  const std::string& display() const { return m_display; }
  pid_t xvfbPid() const { return m_xvfb; }
  std::optional<pid_t> windowManagerPid() const { return m_windowManager; }

  // Ends the window manager, then Xvfb: SIGTERM, and SIGKILL after a few seconds; reaps both.
  // Idempotent.
  void stop();

 private:
  XServer() = default;
  std::string m_display;
  pid_t m_xvfb = -1;
  std::optional<pid_t> m_windowManager;
};

// The program's path when it is on $PATH.
std::optional<std::string> findProgram(const std::string& name);

// An X server process the test started, and the display it serves.
struct DisplayFdServer {
  pid_t pid = -1;
  std::string display;  // ":N"
};
// Starts `program` with "-displayfd" and `arguments`, on a display it picks itself, and waits
// until it reports the display (then it accepts connections). Ends the process itself when it
// reports none in time. The process asks for SIGTERM should the test process die.
std::expected<DisplayFdServer, std::string> startDisplayFdServer(
    const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds timeout);

// Ends a child process by its id: SIGTERM, SIGKILL after `grace`, then reaps it. True when it was
// reaped.
bool endChildProcess(pid_t pid, std::chrono::milliseconds grace);

// A GoogleTest fixture with an X server of its own, skipped (saying why) where Xvfb or openbox is
// not installed. Label such tests "x11" (and "wm" with a window manager).
class XServerTest : public ::testing::Test {
 protected:
  explicit XServerTest(bool windowManager = false) : m_windowManager(windowManager) {}
  void SetUp() override;
  void TearDown() override;

  const std::string& display() const { return m_server->display(); }
  XServer& server() { return *m_server; }

 private:
  bool m_windowManager;
  std::unique_ptr<XServer> m_server;
};

}  // namespace qel::host::testing
