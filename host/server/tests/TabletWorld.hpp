// A whole server on the simulated platform with test tablets over real loopback sockets: each
// connection is accepted on the server's network queue and handed to the fake listeners as the
// advertised listener (or the cable listener) would hand it over. The server's queues and the
// tablets' io_context run on one test loop, so the fake clock decides when frames are captured,
// kicked and timed out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "RealTimeout.hpp"
#include "TabletSim.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/RecordCodec.hpp"
#include "server/ServerController.hpp"
#include "tests/support/server/ServerWorld.hpp"

namespace qel::host::server {

using namespace std::chrono_literals;
using tablet::TabletSim;

class TabletWorld : public testing::ServerWorld {
 public:
  // The listener a tablet's connection comes in by.
  enum class Via { advertised, cable };

  // `adjust` as for ServerWorld: parts swapped before the server's world is built.
  explicit TabletWorld(const std::function<void(doubles::SimPlatform&)>& adjust = {})
      : ServerWorld(adjust) {
    loop.addPoller([this] {
      tabletIO.restart();
      return tabletIO.poll();
    });
  }
  ~TabletWorld() {
    tablet.reset();
    server.reset();
    loop.runUntilIdle();
  }

  // Replaces the main display with a small one, so that frames are cheap to make.
  static void smallMainDisplay(doubles::SimPlatform& platform) {
    platform.desktop->removeDisplay(7);
    platform.desktop->addDisplay(doubles::SimDisplay::make(7, {0, 0, 320, 240}, 1.0));
  }

  void start() { server = makeServer(); }

  // A tablet whose link the server has slotted; its hello not yet sent.
  std::unique_ptr<TabletSim> connectOnly(TabletSim::Options options, Via via = Via::cable) {
    auto& network = queues["qelhost.network"];
    asio::ip::tcp::acceptor acceptor(network.io(), {asio::ip::address_v4::loopback(), 0});
    auto made = TabletSim::connect(tabletIO, acceptor.local_endpoint(), std::move(options),
                                   [this] { loop.runUntilIdle(); });
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (!made)
      return nullptr;
    asio::ip::tcp::socket accepted(network.io());
    acceptor.accept(accepted);
    auto& handOver = via == Via::cable ? listeners.cableConnection : listeners.advertisedConnection;
    handOver(std::move(accepted));
    loop.runUntilIdle();
    return std::move(*made);
  }
  std::unique_ptr<TabletSim> connectOnly(std::string deviceID) {
    TabletSim::Options options;
    options.deviceName = "Test Tablet " + deviceID;
    options.deviceID = std::move(deviceID);
    return connectOnly(std::move(options));
  }

  // Sends `tablet`'s hello and waits until the server has accepted it.
  void hello() {
    tablet->hello();
    ASSERT_TRUE(tablet->waitFor(protocol::MessageType::helloAck, {}, testing::kRealTimeout));
    loop.runUntilIdle();
    ASSERT_TRUE(server->connection().acceptor().handshakeDone());
  }

  // Connects `tablet` to the cable listener and has its hello accepted.
  void connectTablet(std::string deviceID = "TAB-1") {
    tablet = connectOnly(std::move(deviceID));
    ASSERT_TRUE(tablet);
    hello();
  }

  // Opens the tablet's UDP video flow and waits until the server sends frames on it.
  void openUdpFlow() {
    const auto ack = tablet->helloAck();
    ASSERT_TRUE(ack && ack->videoUDPPort);
    ASSERT_TRUE(tablet->startUdpVideo(static_cast<std::uint16_t>(*ack->videoUDPPort)));
    ASSERT_TRUE(
        loop.runUntil([&] { return server->videoUDP()->hasFlow(); }, testing::kRealTimeout));
    loop.runUntilIdle();
  }

  // Returns once the server has handled everything the tablet sent before: the server answers
  // a ping in arrival order, and the main thread then runs what the messages before it posted.
  void roundTrip() {
    const base::Bytes mark{++m_pings};
    tablet->ping(mark);
    ASSERT_TRUE(tablet->waitFor(
        protocol::MessageType::pong, [&](const auto& message) { return message.payload == mark; },
        testing::kRealTimeout));
    loop.runUntilIdle();
  }

  // Moves the fake clock, then lets the sockets deliver what that sent.
  void advance(base::Duration by) {
    loop.advanceBy(by);
    settle();
  }
  void settle() {
    tablet->waitForSent(testing::kRealTimeout);
    for (int i = 0; i < 3; ++i) {
      loop.runUntil([] { return false; }, std::chrono::milliseconds(5));
      loop.runUntilIdle();
    }
  }

  void sendText(protocol::MessageType type, std::string_view text) {
    tablet->send(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  std::size_t countOf(protocol::MessageType type) const {
    return static_cast<std::size_t>(
        std::ranges::count(tablet->received(), type, &TabletSim::Received::type));
  }
  std::vector<protocol::MessageType> receivedTypes() const {
    std::vector<protocol::MessageType> types;
    for (const auto& message : tablet->received())
      types.push_back(message.type);
    return types;
  }
  std::vector<TabletSim::Received> receivedOf(protocol::MessageType type) const {
    std::vector<TabletSim::Received> out;
    for (auto& message : tablet->received())
      if (message.type == type)
        out.push_back(message);
    return out;
  }
  // The payloads of every message of `type`, as text, in order.
  std::vector<std::string> textsOf(protocol::MessageType type) const {
    std::vector<std::string> texts;
    for (const auto& message : receivedOf(type))
      texts.emplace_back(message.payload.begin(), message.payload.end());
    return texts;
  }
  std::vector<protocol::VideoFramePacket> tcpFrames() const {
    std::vector<protocol::VideoFramePacket> out;
    for (const auto& message : receivedOf(protocol::MessageType::videoFrame))
      if (auto frame = protocol::VideoFramePacket::decode(message.payload))
        out.push_back(std::move(*frame));
    return out;
  }
  std::vector<protocol::ServerState> serverStates() const {
    std::vector<protocol::ServerState> out;
    for (const auto& message : receivedOf(protocol::MessageType::serverState))
      if (auto state = protocol::decodeRecord<protocol::ServerState>(message.payload))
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
  std::shared_ptr<server::ServerController> server;
  std::unique_ptr<TabletSim> tablet;

 private:
  std::uint8_t m_pings = 0;
};

}  // namespace qel::host::server
