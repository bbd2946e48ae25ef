// A whole server on the simulated platform with a test tablet on its cable listener over real
// loopback sockets: the server's queues and the tablet's io_context run on one test loop, so the
// fake clock decides when frames are captured, kicked and timed out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "ServerWorld.hpp"
#include "TabletSim.hpp"
#include "server/ServerController.hpp"
#include "server/protocol/LinkPayloads.hpp"
#include "server/protocol/RecordCodec.hpp"

namespace qel::host::testing {

using namespace std::chrono_literals;
using tablet::TabletSim;

inline constexpr std::chrono::milliseconds kRealTimeout = std::chrono::seconds(20);

class TabletWorld : public fakes::ServerWorld {
 public:
  // The main display is small, so that frames are cheap to make.
  explicit TabletWorld(const std::function<void(platform::SimPlatform&)>& adjust = {})
      : ServerWorld([&adjust](platform::SimPlatform& platform) {
          platform.desktop->removeDisplay(7);
          platform.desktop->addDisplay(platform::SimDisplay::make(7, {0, 0, 320, 240}, 1.0));
          if (adjust)
            adjust(platform);
        }) {
    loop.addPoller([this] {
      tabletIO.restart();
      return tabletIO.poll();
    });
  }

  ~TabletWorld() {
    tablet.reset();
    server.reset();
  }

  void start() { server = makeServer(); }

  // Connects a tablet to the cable listener; the server has slotted its link.
  std::unique_ptr<TabletSim> connectOnly(std::string deviceID) {
    auto& network = queues["qelhost.network"];
    asio::ip::tcp::acceptor acceptor(network.io(), {asio::ip::address_v4::loopback(), 0});
    TabletSim::Options options;
    options.deviceName = "Test Tablet " + deviceID;
    options.deviceID = std::move(deviceID);
    auto made = TabletSim::connect(tabletIO, acceptor.local_endpoint(), options,
                                   [this] { loop.runUntilIdle(); });
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (!made)
      return nullptr;
    asio::ip::tcp::socket accepted(network.io());
    acceptor.accept(accepted);
    listeners.cableConnection(std::move(accepted));
    loop.runUntilIdle();
    return std::move(*made);
  }

  // Connects `tablet` and has its hello accepted.
  void connectTablet(std::string deviceID = "TAB-1") {
    tablet = connectOnly(std::move(deviceID));
    ASSERT_TRUE(tablet);
    tablet->hello();
    ASSERT_TRUE(tablet->waitFor(MessageType::helloAck, {}, kRealTimeout));
    loop.runUntilIdle();
    ASSERT_TRUE(server->acceptor().handshakeDone());
  }

  // Opens the tablet's UDP video flow and waits until the server sends frames on it.
  void openUdpFlow() {
    const auto ack = tablet->helloAck();
    ASSERT_TRUE(ack && ack->videoUDPPort);
    ASSERT_TRUE(tablet->startUdpVideo(static_cast<std::uint16_t>(*ack->videoUDPPort)));
    ASSERT_TRUE(loop.runUntil([&] { return server->videoUDP()->hasFlow(); }, kRealTimeout));
    loop.runUntilIdle();
  }

  // Moves the fake clock, then lets the sockets deliver what that sent.
  void advance(platform::Duration by) {
    loop.advanceBy(by);
    settle();
  }
  void settle() {
    tablet->waitForSent(kRealTimeout);
    for (int i = 0; i < 3; ++i) {
      loop.runUntil([] { return false; }, std::chrono::milliseconds(5));
      loop.runUntilIdle();
    }
  }

  std::vector<TabletSim::Received> receivedOf(MessageType type) const {
    std::vector<TabletSim::Received> out;
    for (auto& message : tablet->received())
      if (message.type == type)
        out.push_back(message);
    return out;
  }
  std::vector<VideoFramePacket> tcpFrames() const {
    std::vector<VideoFramePacket> out;
    for (const auto& message : receivedOf(MessageType::videoFrame))
      if (auto frame = VideoFramePacket::decode(message.payload))
        out.push_back(std::move(*frame));
    return out;
  }
  std::vector<ServerState> serverStates() const {
    std::vector<ServerState> out;
    for (const auto& message : receivedOf(MessageType::serverState))
      if (auto state = decodeRecord<ServerState>(message.payload))
        out.push_back(std::move(*state));
    return out;
  }
  std::vector<std::string> sessionLines(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& record : sim.logs->records())
      if (record.category == "session" && record.message.starts_with(prefix))
        out.push_back(record.message);
    return out;
  }

  asio::io_context tabletIO;
  std::shared_ptr<ServerController> server;
  std::unique_ptr<TabletSim> tablet;
};

}  // namespace qel::host::testing
