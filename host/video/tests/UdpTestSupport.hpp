// What the UDP video tests share: a sender on a manual network queue and the tablets' io_context,
// both driven by one TestLoop, and a bare tablet socket that keeps every datagram it reads with
// the fake time at which it was read.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "RealTimeout.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "protocol/VideoDatagrams.hpp"
#include "runtime/SerialQueue.hpp"
#include "video/VideoUDPSender.hpp"

namespace qel::host::video::testing {

using namespace std::chrono_literals;
using asio::ip::udp;

using host::testing::kRealTimeout;
inline const asio::ip::address kLoopback = asio::ip::make_address("127.0.0.1");

class RawTablet {
 public:
  struct Datagram {
    protocol::FragmentHeader header;
    base::Bytes bytes;  // the whole datagram
    base::MonoTime at;
    base::Bytes payload() const {
      return base::Bytes(bytes.begin() + protocol::kFragmentHeaderBytes, bytes.end());
    }
  };

  RawTablet(asio::io_context& io, runtime::Clock& clock,
            const asio::ip::address& address = kLoopback)
      : m_clock(clock), m_socket(io, udp::endpoint(address, 0)), m_buffer(65536) {
    receive();
  }
  ~RawTablet() {
    m_alive.reset();
    asio::error_code ignored;
    m_socket.close(ignored);
  }

  // Synchronous: on loopback the datagram is in the host's socket when this returns.
  void send(const udp::endpoint& to, const base::Bytes& datagram) {
    m_socket.send_to(asio::buffer(datagram), to);
  }
  void hello(const udp::endpoint& to, std::string_view deviceID) {
    send(to, protocol::helloDatagram(deviceID));
  }
  // Bytes waiting in the socket, not yet read.
  std::size_t unread() { return m_socket.available(); }

  std::vector<Datagram> got;

 private:
  void receive() {
    m_socket.async_receive_from(
        asio::buffer(m_buffer), m_from,
        [alive = std::weak_ptr<bool>(m_alive), this](const asio::error_code& error,
                                                     std::size_t bytes) {
          if (!alive.lock() || error)
            return;
          base::Bytes datagram(m_buffer.begin(),
                               m_buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
          const auto header = protocol::readFragmentHeader(datagram);
          EXPECT_TRUE(header) << "not a fragment";
          if (header)
            got.push_back(Datagram{*header, std::move(datagram), m_clock.now()});
          receive();
        });
  }

  runtime::Clock& m_clock;
  udp::socket m_socket;
  base::Bytes m_buffer;
  udp::endpoint m_from;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class UdpVideoFixture : public ::testing::Test {
 protected:
  UdpVideoFixture() {
    loop.addPoller([this] {
      tabletIO.restart();
      return tabletIO.poll();
    });
    auto made = VideoUDPSender::make(network, udp::endpoint(kLoopback, 0));
    if (!made) {
      ADD_FAILURE() << made.error().description;
      return;
    }
    sender = std::move(*made);
    sender->onFlowReady = [this] { ++flowReadies; };
    loop.runUntilIdle();
  }

  udp::endpoint videoPort() const { return udp::endpoint(kLoopback, sender->port()); }

  // Sends `tablet`'s hello and waits for the flow it opens where there was none.
  void openFlow(RawTablet& tablet, std::string_view deviceID = "TAB-1") {
    const int before = flowReadies;
    tablet.hello(videoPort(), deviceID);
    ASSERT_TRUE(loop.runUntil([&] { return flowReadies > before; }, kRealTimeout));
  }
  void send(const base::Bytes& frame, double pts = 0, bool isKeyframe = false) {
    EXPECT_TRUE(sender->send(frame, pts, isKeyframe));
    loop.runUntilIdle();
  }
  bool waitFor(const RawTablet& tablet, std::size_t datagrams) {
    return loop.runUntil([&] { return tablet.got.size() >= datagrams; }, kRealTimeout);
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& network = loop.makeQueue("qelhost.network");
  asio::io_context tabletIO;
  std::shared_ptr<VideoUDPSender> sender;
  int flowReadies = 0;
};

inline base::Bytes pattern(std::size_t size, std::uint8_t seed) {
  base::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + i / 256);
  return bytes;
}

}  // namespace qel::host::video::testing
