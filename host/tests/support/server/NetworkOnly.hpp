// Runs a tablet's end and the host's network queue and nothing else, as if the main thread were
// busy elsewhere: what the network queue reads and hands over piles up for the main thread.
#pragma once

#include <chrono>

#include <asio/io_context.hpp>

#include "runtime/SerialQueue.hpp"

namespace qel::host::testing {

// Returns once a tenth of a second has passed with nothing to do on either.
inline void runNetworkOnly(asio::io_context& tabletIO, runtime::SerialQueue& network) {
  auto quietSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(100)) {
    tabletIO.restart();
    if (tabletIO.poll() + network.runReady() > 0)
      quietSince = std::chrono::steady_clock::now();
  }
}

}  // namespace qel::host::testing
