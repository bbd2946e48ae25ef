// An X server of a test's own that has outputs to switch on: Xorg with the dummy video driver
// (Debian's xserver-xorg-video-dummy), on a display it picks itself (-displayfd), with a
// configuration of its own in a temporary folder. Its first output shows a 1920x1080 main
// display; the driver's other fifteen outputs have no monitor. The server is ended by its
// process id when the object goes (and asks for SIGTERM should the test process die).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace qel::host::testing {

class XorgDummyServer {
 public:
  struct Options {
    // The video memory the driver may use, in KiB: the screen can grow only as far as it holds
    // (4 bytes a pixel).
    int videoRamKiB = 128 * 1024;
    std::chrono::milliseconds startTimeout{20000};
  };

  // Whether Xorg and the dummy driver are there.
  static bool installed();
  // The failure text names what is missing or what went wrong.
  static std::expected<std::unique_ptr<XorgDummyServer>, std::string> start(Options options);
  ~XorgDummyServer();  // stop()
  XorgDummyServer(const XorgDummyServer&) = delete;
  XorgDummyServer& operator=(const XorgDummyServer&) = delete;

  // ":N", for XOpenDisplay.
  const std::string& display() const { return m_display; }
  pid_t pid() const { return m_pid; }
  // The server's own log, for a failure's message.
  std::string log() const;

  // Ends the server (SIGTERM, then SIGKILL after a few seconds) and removes its folder.
  // Idempotent.
  void stop();

 private:
  XorgDummyServer() = default;
  std::filesystem::path m_folder;
  std::string m_display;
  pid_t m_pid = -1;
};

// A GoogleTest fixture with an Xorg dummy server of its own, skipped (saying why) where Xorg or
// the dummy driver is not installed, failed where they are and the server does not start. Label
// such tests "x11".
class XorgDummyTest : public ::testing::Test {
 protected:
  explicit XorgDummyTest(XorgDummyServer::Options options = {}) : m_options(options) {}
  void SetUp() override;
  void TearDown() override;

  const std::string& display() const { return m_server->display(); }
  XorgDummyServer& server() { return *m_server; }

 private:
  XorgDummyServer::Options m_options;
  std::unique_ptr<XorgDummyServer> m_server;
};

}  // namespace qel::host::testing
