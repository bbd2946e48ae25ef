// A running server with a second display and one tablet on its advertised listener: the world
// of the tests of what the tablet's messages do.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TabletWorld.hpp"

namespace qel::host::server {

using tablet::TabletSim;

class DispatchFixture : public ::testing::Test, public TabletWorld {
 public:
  // A second display, tablet-sized at twice the tablet's points.
  static constexpr video::DisplayId kSecondDisplay = 9;

  // `adjust` as for ServerWorld: parts swapped before the server's world is built.
  explicit DispatchFixture(const std::function<void(doubles::SimPlatform&)>& adjust = {})
      : TabletWorld(adjust) {
    sim.desktop->addDisplay(doubles::SimDisplay::make(kSecondDisplay, {1440, 0, 2388, 1668}, 1.0));
    start();
    server->requests().onOpenSetup = [this] { ++setupsOpened; };
  }

  // A tablet whose connection the server has taken as its active link; no hello yet.
  void connect(std::vector<std::string> capabilities = {},
               std::optional<base::SizeD> screenPoints = std::nullopt) {
    TabletSim::Options options;
    options.deviceName = "Tab";
    options.deviceID = "TAB-1";
    options.capabilities = std::move(capabilities);
    options.screenPoints = screenPoints;
    tablet = connectOnly(std::move(options), Via::advertised);
    ASSERT_TRUE(tablet);
    ASSERT_EQ(server->connection().acceptor().candidateCount(), 1u);
  }

  int setupsOpened = 0;
};

}  // namespace qel::host::server
