// Control-connection listeners over plain TCP on the network queue. The advertised listener
// listens on a port the system picks and reports itself ready once listening; announcing it on
// the local network is the acceptor's (through a service advertiser).
#pragma once

#include <optional>

#include <asio/ip/address.hpp>

#include "link/Listeners.hpp"

namespace qel::host::link {

class TcpListeners final : public ListenerFactory {
 public:
  // On every interface.
  TcpListeners() = default;
  // On `address` alone (tests listen on loopback).
  explicit TcpListeners(asio::ip::address address) : m_address(address) {}

  base::Result<std::unique_ptr<ConnectionListener>> makeAdvertised(runtime::SerialQueue& network,
                                                                   OnConnection onConnection,
                                                                   OnState onState) override;
  base::Result<std::unique_ptr<ConnectionListener>> makeCable(runtime::SerialQueue& network,
                                                              std::uint16_t port,
                                                              OnConnection onConnection) override;

 private:
  std::optional<asio::ip::address> m_address;
};

// Listens on `port` (0: any) of every interface, IPv6 and IPv4 alike where the system allows,
// else IPv4 only; or of `address` alone when one is given. Connections go to `onConnection` on
// the network queue.
base::Result<std::unique_ptr<ConnectionListener>> listenTcp(
    runtime::SerialQueue& network, std::uint16_t port, ListenerFactory::OnConnection onConnection,
    std::optional<asio::ip::address> address = std::nullopt);

}  // namespace qel::host::link
