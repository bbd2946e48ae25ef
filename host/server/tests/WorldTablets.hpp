// Tablets over real loopback sockets for a server of a ServerWorld: each connection is accepted
// on the server's network queue and handed to the fake listeners as the advertised listener (or
// the cable listener) would hand it over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "ServerWorld.hpp"
#include "TabletSim.hpp"

namespace qel::host::fakes {

class WorldTablets {
 public:
  static constexpr std::chrono::seconds kRealTimeout{20};

  explicit WorldTablets(ServerWorld& world) : m_world(world) {
    world.loop.addPoller([this] {
      m_io.restart();
      return m_io.poll();
    });
  }

  // A tablet whose link the server has slotted; its hello not yet sent.
  std::unique_ptr<tablet::TabletSim> connect(tablet::TabletSim::Options options,
                                             bool viaCable = false) {
    auto& network = m_world.queues["qelhost.network"];
    asio::ip::tcp::acceptor acceptor(network.io(), {asio::ip::address_v4::loopback(), 0});
    auto made = tablet::TabletSim::connect(m_io, acceptor.local_endpoint(), std::move(options),
                                           [this] { m_world.loop.runUntilIdle(); });
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (!made)
      return nullptr;
    asio::ip::tcp::socket accepted(network.io());
    acceptor.accept(accepted);
    auto& handOver =
        viaCable ? m_world.listeners.cableConnection : m_world.listeners.advertisedConnection;
    handOver(std::move(accepted));
    m_world.loop.runUntilIdle();
    return std::move(*made);
  }

  // Sends the hello and waits for its answer.
  bool hello(tablet::TabletSim& tablet) {
    tablet.hello();
    const bool answered =
        tablet.waitUntil([&] { return countOf(tablet, MessageType::helloAck) > 0; }, kRealTimeout);
    m_world.loop.runUntilIdle();
    return answered;
  }

  // Waits until the tablet has received `count` messages of `type` in all.
  bool waitFor(tablet::TabletSim& tablet, MessageType type, std::size_t count) {
    return tablet.waitUntil([&] { return countOf(tablet, type) >= count; }, kRealTimeout);
  }

  static std::size_t countOf(const tablet::TabletSim& tablet, MessageType type) {
    const auto received = tablet.received();
    return static_cast<std::size_t>(std::ranges::count_if(
        received, [type](const auto& message) { return message.type == type; }));
  }

  // The payloads of every message of `type`, as text, in order.
  static std::vector<std::string> textsOf(const tablet::TabletSim& tablet, MessageType type) {
    std::vector<std::string> texts;
    for (const auto& message : tablet.received())
      if (message.type == type)
        texts.emplace_back(message.payload.begin(), message.payload.end());
    return texts;
  }

 private:
  ServerWorld& m_world;
  asio::io_context m_io;
};

}  // namespace qel::host::fakes
