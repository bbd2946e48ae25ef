// What tests of the program as a user runs it share: an X server in a network of the test's own,
// and a tablet on the cable port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <asio/ip/address_v4.hpp>

#include "RunningContext.hpp"
#include "TabletSim.hpp"
#include "XServerInOwnNetwork.hpp"

namespace qel::host::app {

// A tablet on the cable port, its messages handled on a thread of the test.
class CableTablet {
 public:
  explicit CableTablet(std::string deviceID, std::vector<std::string> capabilities = {"profiles"}) {
    tablet::TabletSim::Options options;
    options.deviceName = "Pad " + deviceID;
    options.deviceID = deviceID;
    options.capabilities = std::move(capabilities);
    auto made = tablet::TabletSim::connect(m_network.io, {asio::ip::address_v4::loopback(), 47810},
                                           options);
    if (made)
      sim = std::move(*made);
  }
  ~CableTablet() {
    m_network.stop();
    sim.reset();
  }
  CableTablet(const CableTablet&) = delete;
  CableTablet& operator=(const CableTablet&) = delete;

  std::unique_ptr<tablet::TabletSim> sim;

 private:
  tablet::RunningContext m_network;
};

inline std::string textOf(const tablet::TabletSim::Received& message) {
  return {message.payload.begin(), message.payload.end()};
}

}  // namespace qel::host::app
