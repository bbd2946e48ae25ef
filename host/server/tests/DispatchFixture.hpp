// A running server on the simulated platform with one tablet talking to it over loopback, and a
// way to know that the server has handled everything the tablet sent.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ServerWorld.hpp"
#include "TabletSim.hpp"
#include "WorldTablets.hpp"
#include "server/ServerController.hpp"

namespace qel::host::testing {

class DispatchFixture : public ::testing::Test, public fakes::ServerWorld {
 public:
  // A second display, tablet-sized at twice the tablet's points.
  static constexpr video::DisplayId kSecondDisplay = 9;

  // `adjust` as for ServerWorld: parts swapped before the server's world is built.
  explicit DispatchFixture(const std::function<void(platform::SimPlatform&)>& adjust = {})
      : ServerWorld(adjust) {
    sim.desktop->addDisplay(platform::SimDisplay::make(kSecondDisplay, {1440, 0, 2388, 1668}, 1.0));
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
    tablet::TabletSim::Options options;
    options.deviceName = "Tab";
    options.deviceID = "TAB-1";
    options.capabilities = std::move(capabilities);
    options.screenPoints = screenPoints;
    tablet = tablets.connect(std::move(options));
    ASSERT_TRUE(tablet);
    ASSERT_NE(server->acceptor().peer(), nullptr);
  }

  // Sends the hello and waits until the server has accepted it.
  void hello() {
    ASSERT_TRUE(tablets.hello(*tablet));
    ASSERT_TRUE(server->acceptor().handshakeDone());
  }

  // Returns once the server has handled everything the tablet sent before: the server answers
  // a ping in arrival order, and the main thread then runs what the messages before it posted.
  void roundTrip() {
    const platform::Bytes mark{++m_pings};
    tablet->ping(mark);
    ASSERT_TRUE(tablet->waitFor(
        MessageType::pong, [&](const auto& message) { return message.payload == mark; },
        fakes::WorldTablets::kRealTimeout));
    loop.runUntilIdle();
  }

  void sendText(MessageType type, std::string_view text) {
    tablet->send(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  std::size_t countOf(MessageType type) const {
    return fakes::WorldTablets::countOf(*tablet, type);
  }
  std::vector<MessageType> receivedTypes() const {
    std::vector<MessageType> types;
    for (const auto& message : tablet->received())
      types.push_back(message.type);
    return types;
  }
  std::vector<std::string> textsOf(MessageType type) const {
    return fakes::WorldTablets::textsOf(*tablet, type);
  }

  fakes::WorldTablets tablets{*this};
  std::shared_ptr<ServerController> server;
  std::unique_ptr<tablet::TabletSim> tablet;
  int setupsOpened = 0;

 private:
  std::uint8_t m_pings = 0;
};

}  // namespace qel::host::testing
