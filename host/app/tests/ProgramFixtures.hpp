// What tests of the program as a user runs it share: an X server in a network of the test's own,
// and a tablet on the cable port.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>

#include "TabletSim.hpp"
#include "XServerInOwnNetwork.hpp"

namespace qel::testing {

// A tablet on the cable port, its messages handled on a thread of the test.
class CableTablet {
 public:
  explicit CableTablet(std::string deviceID, std::vector<std::string> capabilities = {"profiles"}) {
    tablet::TabletSim::Options options;
    options.deviceName = "Pad " + deviceID;
    options.deviceID = deviceID;
    options.capabilities = std::move(capabilities);
    auto made =
        tablet::TabletSim::connect(m_io, {asio::ip::address_v4::loopback(), 47810}, options);
    if (made)
      sim = std::move(*made);
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~CableTablet() {
    sim.reset();
    m_work.reset();
    m_thread.join();
  }
  CableTablet(const CableTablet&) = delete;
  CableTablet& operator=(const CableTablet&) = delete;

  std::unique_ptr<tablet::TabletSim> sim;

 private:
  asio::io_context m_io;
  asio::executor_work_guard<asio::io_context::executor_type> m_work{m_io.get_executor()};
  std::thread m_thread;
};

inline std::string textOf(const tablet::TabletSim::Received& message) {
  return {message.payload.begin(), message.payload.end()};
}

}  // namespace qel::testing
