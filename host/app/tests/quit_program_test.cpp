// Quitting the program as main puts it together, on an X server of the test's own in a network of
// its own: whatever the server left waiting (a window's second fit) ends with the server, before
// the queues it runs on stop, and a quit waits on nothing the network holds (an adb download from
// a slow server).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "ComposedProgram.hpp"
#include "LoopbackListener.hpp"
#include "ProgramFixtures.hpp"
#include "XAppWindow.hpp"
#include "XServerInOwnNetwork.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "protocol/ControlRecords.hpp"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xlib.h>
#undef Bool
#undef None
#undef Status

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using protocol::SelectSourceMessage;
using video::CaptureSource;

using QuitProgramTest = XServerInOwnNetworkTest;

// A tablet picks a window; the window streams and is fitted once more a moment later. The program
// quits in that moment, and again and again: each quit must end what the server left waiting
// while every queue it reaches still exists.
TEST_F(QuitProgramTest, AQuitWhileAPickedWindowWaitsForItsSecondFitEndsCleanly) {
  Display* x = XOpenDisplay(display().c_str());
  ASSERT_TRUE(x);
  const ::Window canvas = testing::makeAppWindow(x, ::getpid(), "sketch");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    auto program = std::make_unique<ComposedProgram>(display());
    auto& delegate = program->parts.delegate();
    auto& server = delegate.server();
    delegate.applicationDidFinishLaunching();
    CableTablet tablet("PAD-1");
    ASSERT_TRUE(tablet.sim);
    tablet.sim->hello();
    ASSERT_TRUE(pumpUntil([&] { return tablet.sim->helloAck().has_value(); }, 20s));
    // Its shape makes the window worth fitting.
    tablet.sim->screenInfo({1600, 1000});
    SelectSourceMessage pick;
    pick.kind = SelectSourceMessage::Kind::window;
    pick.pid = static_cast<std::int32_t>(::getpid());
    pick.windowID = static_cast<std::uint32_t>(canvas);
    tablet.sim->selectSource(pick);
    const auto streamsCanvas = [&] {
      const auto* window = server.published().state().activeSource.as<CaptureSource::Window>();
      return window && window->target.windowID == canvas;
    };
    ASSERT_TRUE(pumpUntil(streamsCanvas, 20s));
    // No more turns of the loop: the second fit is still waiting when the program ends.
    program.reset();
  }
  XCloseDisplay(x);
}

// An HTTP server on loopback whose one answer is a large body sent a byte at a time, for about
// twenty seconds, or until the client goes.
class TrickleServer {
 public:
  static constexpr int kBytes = 400;

  TrickleServer() {
    const auto listener = testing::listenOnLoopback(4);
    if (!listener)
      return;
    m_listener = listener->fd;
    m_port = listener->port;
    m_thread = std::thread([this] { serve(); });
  }
  ~TrickleServer() {
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable())
      m_thread.join();
    ::close(m_listener);
  }
  TrickleServer(const TrickleServer&) = delete;
  TrickleServer& operator=(const TrickleServer&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  int sent() const { return m_sent; }
  // The whole body went out: the client waited for all of it.
  bool ranOut() const { return m_sent == kBytes; }

 private:
  void serve() {
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0)
        break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: 9054187\r\nConnection: close\r\n\r\n";
    ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
    for (int i = 0; i < kBytes && !m_stopping; ++i) {
      // The server's own pace.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::send(client, "z", 1, MSG_NOSIGNAL) != 1)
        break;
      ++m_sent;
    }
    ::close(client);
  }

  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stopping = false;
  std::atomic<int> m_sent = 0;
  std::thread m_thread;
};

std::vector<std::filesystem::path> partialDownloads(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("qelhost-download-"))
      found.push_back(entry.path());
  return found;
}

// The setup checklist's adb download is under way, from a server that is slow but steady, when
// the program quits: the quit ends the transfer instead of waiting for it, and the part of the
// archive that had come is removed.
TEST_F(QuitProgramTest, AQuitDuringASlowAdbDownloadEndsItAndLeavesNoPartialFile) {
  TrickleServer server;
  const auto temporary = home.root() / "tmp";
  std::filesystem::create_directories(temporary);
  ::setenv("TMPDIR", temporary.c_str(), 1);
  {
    const auto defaults =
        linux_system::makeQSettingsDefaults(home.config() / "Qelhost/Qelhost.ini");
    // A text, as the program reads it.
    defaults->set("adbDownloadServer", server.address());
  }
  auto program = std::make_unique<ComposedProgram>(display());
  ASSERT_TRUE(program->parts.android().download().downloadADB());
  // Well into the body: part of it is in the temporary folder.
  ASSERT_TRUE(
      pumpUntil([&] { return server.sent() >= 5 && !partialDownloads(temporary).empty(); }, 20s));

  const auto start = std::chrono::steady_clock::now();
  program.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(server.ranOut()) << "the quit waited for the whole transfer";
  EXPECT_EQ(partialDownloads(temporary), std::vector<std::filesystem::path>{});
  std::printf(
      "the quit took %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace qel::host::app
