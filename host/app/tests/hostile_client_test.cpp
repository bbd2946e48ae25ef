// The program against clients that do not play along, over its cable port in a network of the
// test's own: one that sends and never reads costs no more than its link, and the program quits
// cleanly while a tablet floods it with requests.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>

#include "ChildProcess.hpp"
#include "OwnNetwork.hpp"
#include "PeerConnect.hpp"
#include "ProgramLog.hpp"
#include "TempHome.hpp"
#include "XServerInOwnNetwork.hpp"
#include "protocol/CablePort.hpp"
#include "protocol/Framing.hpp"
#include "protocol/RecordCodec.hpp"
#include "protocol/SessionRecords.hpp"

namespace qel::host::app {
namespace {

using namespace std::chrono_literals;
using protocol::MessageType;

const std::string kQelhost = QELHOST_BINARY;

// A send that cannot go on for this long gives up.
void limitSends(int fd) {
  const timeval sendLimit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
}

// A client socket on the cable port, readied by `prepare` beside the send limit; -1 when nothing
// listens there.
int connectToCablePort(const tablet::SocketPreparation& prepare = {}) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  const auto failed =
      tablet::connectToPeer(socket, {asio::ip::address_v4::loopback(), protocol::kCablePort},
                            [&](asio::ip::tcp::socket& fresh, asio::error_code& error) {
                              limitSends(fresh.native_handle());
                              if (prepare)
                                prepare(fresh, error);
                            });
  return failed ? -1 : socket.release();
}

// The cable port of `qelhost` once it says it listens there; -1 when it never does.
int waitForCablePort(testing::ChildProcess& qelhost, int receiveBuffer = 0) {
  if (!testing::waitUntilListeningOnCable(qelhost, 60s))
    return -1;
  return connectToCablePort([receiveBuffer](asio::ip::tcp::socket& fresh, asio::error_code& error) {
    if (receiveBuffer > 0)
      fresh.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), error);
  });
}

// Writes all of `bytes`; false once the program has closed the link.
bool sendAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads frames until one of `type` has come; false when the link ends or nothing comes for 10 s.
bool readUntil(int fd, MessageType type) {
  const timeval receiveLimit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiveLimit, sizeof receiveLimit);
  const auto readExactly = [fd](std::uint8_t* into, std::size_t count) {
    while (count > 0) {
      const auto got = ::recv(fd, into, count, 0);
      if (got <= 0)
        return false;
      into += got;
      count -= static_cast<std::size_t>(got);
    }
    return true;
  };
  for (;;) {
    std::uint8_t head[protocol::kFrameHeaderBytes];
    if (!readExactly(head, sizeof head))
      return false;
    const std::uint32_t length = static_cast<std::uint32_t>(head[0]) << 24 |
                                 static_cast<std::uint32_t>(head[1]) << 16 |
                                 static_cast<std::uint32_t>(head[2]) << 8 | head[3];
    if (length == 0)
      return false;
    std::vector<std::uint8_t> body(length - 1);
    if (!readExactly(body.data(), body.size()))
      return false;
    if (head[4] == protocol::wireByte(type))
      return true;
  }
}

host::protocol::Bytes frame(MessageType type, std::span<const std::uint8_t> payload = {}) {
  return *protocol::encodeFrame(type, payload);
}

host::protocol::Bytes helloFrame() {
  protocol::Hello hello;
  hello.protocolVersion = protocol::kProtocolVersion;
  hello.deviceName = "Flood";
  hello.deviceID = "FLOOD";
  return frame(MessageType::hello, *protocol::encodeRecord(hello));
}

// The largest resident size the process has had, in bytes.
std::int64_t peakResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:"))
      return std::stoll(line.substr(6)) * 1024;
  return -1;
}

// What a sanitizer of the build says when it finds something.
bool sanitizerSpoke(const std::string& log) {
  return log.find("AddressSanitizer") != std::string::npos ||
         log.find("LeakSanitizer") != std::string::npos ||
         log.find("runtime error:") != std::string::npos;
}

// A sanitizer's own memory (AddressSanitizer keeps freed blocks for a while) kept small, so that
// the program's resident size says what the program holds.
std::map<std::string, std::optional<std::string>> smallSanitizerQuarantine() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  return {{"DISPLAY", std::nullopt},
          {"QT_QPA_PLATFORM", std::nullopt},
          {"ASAN_OPTIONS", std::string(inherited ? inherited : "") + " quarantine_size_mb=4"}};
}

class HostileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto refused = testing::enterOwnNetwork())
      GTEST_SKIP() << *refused;
  }
  testing::TempHome home;
};

// A link whose peer sends 1 MiB pings and never reads the answers is closed once its unsent
// answers pass the link's limit: the program grows by a few tens of MiB at most, where it once
// grew by every byte sent.
TEST_F(HostileClientTest, AClientThatNeverReadsIsClosedBeforeTheProgramGrows) {
  testing::ChildProcess qelhost({kQelhost}, smallSanitizerQuarantine(), home.root());
  const int fd = waitForCablePort(qelhost, 4096);
  ASSERT_GE(fd, 0) << qelhost.errors();
  const std::int64_t before = peakResidentBytes(qelhost.pid());
  // Answered its hello: the link is the active one, whose frames may be long. Before that they
  // may not (a long ping is read past unanswered, which costs the program nothing).
  ASSERT_TRUE(sendAll(fd, helloFrame()));
  ASSERT_TRUE(readUntil(fd, MessageType::helloAck)) << qelhost.errors();
  const host::protocol::Bytes ping = frame(MessageType::ping, host::protocol::Bytes(1 << 20, 7));
  std::int64_t sent = 0;
  constexpr std::int64_t kGiveUp = std::int64_t{1} << 30;
  while (sent < kGiveUp && sendAll(fd, ping))
    sent += static_cast<std::int64_t>(ping.size());
  ::close(fd);
  EXPECT_LT(sent, 256 << 20) << "the link was never closed";
  const std::int64_t grown = peakResidentBytes(qelhost.pid()) - before;
  EXPECT_LT(grown, 64 << 20) << "grown by " << grown << " bytes";
  EXPECT_NE(qelhost.errors().find("Closing a link that does not read"), std::string::npos);
  ::kill(qelhost.pid(), SIGTERM);
  EXPECT_EQ(qelhost.wait(30s), 0) << qelhost.errors();
}

// Sixteen connections from four addresses each send, before any hello, a frame of the longest
// length the framing allows and then a ping: 512 MiB in all. The program keeps none of it (the
// frames are read past, or the link closed): its resident size grows by less than two such
// frames, where it once held all sixteen whole.
TEST_F(HostileClientTest, LongFramesBeforeAHelloCostTheProgramLittle) {
  testing::ChildProcess qelhost({kQelhost}, smallSanitizerQuarantine(), home.root());
  const int probe = waitForCablePort(qelhost);
  ASSERT_GE(probe, 0) << qelhost.errors();
  ::close(probe);
  const std::int64_t before = peakResidentBytes(qelhost.pid());

  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  const auto ping = frame(MessageType::ping, std::vector<std::uint8_t>{7, 7, 7, 7});
  std::vector<std::thread> senders;
  std::vector<int> outcomes(16, 0);  // 1: the ping was answered, 2: the link was closed
  for (int i = 0; i < 16; ++i) {
    senders.emplace_back([i, &zeros, &ping, &outcomes] {
      const asio::ip::address_v4 from(asio::ip::address_v4::loopback().to_uint() + 1 +
                                      static_cast<std::uint32_t>(i % 4));
      const int fd =
          connectToCablePort([from](asio::ip::tcp::socket& fresh, asio::error_code& error) {
            fresh.bind({from, 0}, error);
          });
      if (fd < 0)
        return;
      const std::uint32_t length = protocol::kMaxFrameLength;
      const MessageType type = i % 2 ? MessageType::requestSources : MessageType::clientSettings;
      const std::uint8_t head[] = {static_cast<std::uint8_t>(length >> 24),
                                   static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length), protocol::wireByte(type)};
      bool open = sendAll(fd, head);
      for (std::size_t left = length - 1; open && left > 0;) {
        const std::size_t piece = std::min(left, zeros.size());
        open = sendAll(fd, std::span(zeros).first(piece));
        left -= piece;
      }
      open = open && sendAll(fd, ping);
      outcomes[static_cast<std::size_t>(i)] = open && readUntil(fd, MessageType::pong) ? 1 : 2;
      ::close(fd);
    });
  }
  for (auto& sender : senders)
    sender.join();
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    EXPECT_NE(outcomes[i], 0) << "link " << i << " could not connect";
  const std::int64_t grown = peakResidentBytes(qelhost.pid()) - before;
  RecordProperty("residentGrowthBytes", std::to_string(grown));
  EXPECT_LT(grown, 64 << 20) << "grown by " << grown << " bytes";
  ::kill(qelhost.pid(), SIGTERM);
  EXPECT_EQ(qelhost.wait(30s), 0) << qelhost.errors();
}

// How often the program is quit under load: the build under the sanitizers raises it.
int quitRuns() {
  const char* runs = std::getenv("QEL_QUIT_UNDER_LOAD_RUNS");
  return runs ? std::max(1, std::atoi(runs)) : 8;
}

using QuitUnderLoadTest = XServerInOwnNetworkTest;

// A tablet is let in and asks for the source list thousands of times, and the program is told to
// quit at moments spread over the flood: every time it ends with status 0, and a build under the
// sanitizers finds nothing (the source list's job once used the screen capture after the
// platform had freed it).
TEST_F(QuitUnderLoadTest, TheProgramQuitsCleanlyWhileATabletFloodsIt) {
  const int runs = quitRuns();
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    testing::ChildProcess qelhost({kQelhost}, {{"DISPLAY", display()}}, home.root());
    const int fd = waitForCablePort(qelhost);
    ASSERT_GE(fd, 0) << qelhost.errors();
    host::protocol::Bytes flood = helloFrame();
    const auto request = frame(MessageType::requestSources);
    for (int i = 0; i < 5000; ++i)
      flood.insert(flood.end(), request.begin(), request.end());
    // Never reading: the requests pile up while the program works through them.
    std::thread writer([fd, &flood] { sendAll(fd, flood); });
    // The quit comes at a moment that differs from run to run, somewhere in the flood: the moment
    // is what the runs vary, not a wait for anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 89 * (run % 16)));
    ::kill(qelhost.pid(), SIGTERM);
    const auto status = qelhost.wait(60s);
    writer.join();
    ::close(fd);
    const auto log = qelhost.errors();
    EXPECT_EQ(status, 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_FALSE(sanitizerSpoke(log)) << log.substr(log.size() > 8000 ? log.size() - 8000 : 0);
    if (::testing::Test::HasFailure())
      return;
  }
}

}  // namespace
}  // namespace qel::host::app
