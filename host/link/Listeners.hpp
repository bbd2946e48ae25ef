// The listeners for control connections, as the server asks for them: one found on the local
// network and one for tablets on a cable. Implemented over Asio by TcpListener; tests give fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <asio/ip/tcp.hpp>

#include "base/Types.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::link {

// The states of the advertised listener.
enum class ListenerState : std::uint8_t { setup, waiting, ready, failed, cancelled };

// A listener for control connections. Destroying it stops accepting.
class ConnectionListener {
 public:
  virtual ~ConnectionListener() = default;
  // Any thread. The bound port.
  virtual std::uint16_t port() const = 0;
};

// Makes the listeners; the handlers run on the network queue given.
class ListenerFactory {
 public:
  using OnConnection = std::function<void(asio::ip::tcp::socket)>;
  using OnState = std::function<void(ListenerState, std::optional<base::PlatformError>)>;
  virtual ~ListenerFactory() = default;
  // The listener found on the local network, on a port the system picks. The error's
  // description is what the user is shown.
  virtual base::Result<std::unique_ptr<ConnectionListener>> makeAdvertised(
      runtime::SerialQueue& network, OnConnection onConnection, OnState onState) = 0;
  // The listener for tablets on a cable, on a fixed port, neither advertised nor observed.
  virtual base::Result<std::unique_ptr<ConnectionListener>> makeCable(
      runtime::SerialQueue& network, std::uint16_t port, OnConnection onConnection) = 0;
};

}  // namespace qel::host::link
