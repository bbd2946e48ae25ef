// A running server on the simulated platform with one tablet talking to it over loopback: the
// tablet's connection is handed to the server as its advertised listener would hand it, and the
// tablet's reads and the server's queues run on one test loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "ServerWorld.hpp"
#include "TabletSim.hpp"
#include "server/ServerController.hpp"

namespace qel::host::testing {

class DispatchFixture : public ::testing::Test, public fakes::ServerWorld {
 public:
  static constexpr std::chrono::milliseconds kRealTimeout = std::chrono::seconds(20);
  // A second display, tablet-sized at twice the tablet's points.
  static constexpr video::DisplayId kSecondDisplay = 9;

  // `adjust` as for ServerWorld: parts swapped before the server's world is built.
  explicit DispatchFixture(const std::function<void(platform::SimPlatform&)>& adjust = {})
      : ServerWorld(adjust) {
    sim.desktop->addDisplay(platform::SimDisplay::make(kSecondDisplay, {1440, 0, 2388, 1668}, 1.0));
    loop.addPoller([this] {
      tabletIO.restart();
      return tabletIO.poll();
    });
    server = makeServer();
    server->onOpenSetup = [this] { ++setupsOpened; };
  }
  ~DispatchFixture() override {
    tablet.reset();
    server.reset();
    loop.runUntilIdle();
  }

  // A tablet whose connection the server has taken as its active link; no hello yet.
  void connect(std::vector<std::string> capabilities = {},
               std::optional<platform::SizeD> screenPoints = std::nullopt) {
    auto& network = queues["qelhost.network"];
    asio::ip::tcp::acceptor acceptor(network.io(), {asio::ip::address_v4::loopback(), 0});
    tablet::TabletSim::Options options;
    options.deviceName = "Tab";
    options.deviceID = "TAB-1";
    options.capabilities = std::move(capabilities);
    options.screenPoints = screenPoints;
    auto made = tablet::TabletSim::connect(tabletIO, acceptor.local_endpoint(), options,
                                           [this] { loop.runUntilIdle(); });
    ASSERT_TRUE(made) << made.error();
    tablet = std::move(*made);
    asio::ip::tcp::socket accepted(network.io());
    acceptor.accept(accepted);
    listeners.advertisedConnection(std::move(accepted));
    loop.runUntilIdle();
    ASSERT_NE(server->acceptor().peer(), nullptr);
  }

  // Sends the hello and waits until the server has accepted it.
  void hello() {
    tablet->hello();
    ASSERT_TRUE(tablet->waitFor(MessageType::helloAck, {}, kRealTimeout));
    loop.runUntilIdle();
    ASSERT_TRUE(server->acceptor().handshakeDone());
  }

  // Returns once the server has handled everything the tablet sent before: the server answers
  // a ping in arrival order, and the main thread then runs what the messages before it posted.
  void roundTrip() {
    const platform::Bytes mark{++m_pings};
    tablet->ping(mark);
    ASSERT_TRUE(tablet->waitFor(
        MessageType::pong, [&](const auto& message) { return message.payload == mark; },
        kRealTimeout));
    loop.runUntilIdle();
  }

  void sendText(MessageType type, std::string_view text) {
    tablet->send(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  std::size_t countOf(MessageType type) const {
    std::size_t count = 0;
    for (const auto& message : tablet->received())
      count += message.type == type ? 1u : 0u;
    return count;
  }
  std::vector<MessageType> receivedTypes() const {
    std::vector<MessageType> types;
    for (const auto& message : tablet->received())
      types.push_back(message.type);
    return types;
  }
  // The payloads of every message of `type`, as text.
  std::vector<std::string> textsOf(MessageType type) const {
    std::vector<std::string> texts;
    for (const auto& message : tablet->received())
      if (message.type == type)
        texts.emplace_back(message.payload.begin(), message.payload.end());
    return texts;
  }

  asio::io_context tabletIO;
  std::shared_ptr<ServerController> server;
  std::unique_ptr<tablet::TabletSim> tablet;
  int setupsOpened = 0;

 private:
  std::uint8_t m_pings = 0;
};

}  // namespace qel::host::testing
