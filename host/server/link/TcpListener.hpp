// Control-connection listeners over plain TCP on the network queue. The advertised listener is
// not announced on the local network (that takes a service advertiser): it listens on a port the
// system picks and reports itself waiting, so the server shows it as not advertising.
#pragma once

#include "server/ServerPorts.hpp"

namespace qel::host {

class TcpListeners final : public ListenerFactory {
 public:
  platform::Result<std::unique_ptr<ConnectionListener>> makeAdvertised(
      platform::SerialQueue& network, OnConnection onConnection, OnState onState) override;
  platform::Result<std::unique_ptr<ConnectionListener>> makeCable(
      platform::SerialQueue& network, std::uint16_t port, OnConnection onConnection) override;
};

// Listens on `port` (0: any) of every interface, IPv6 and IPv4 alike where the system allows,
// else IPv4 only. Connections go to `onConnection` on the network queue.
platform::Result<std::unique_ptr<ConnectionListener>> listenTcp(
    platform::SerialQueue& network, std::uint16_t port, ListenerFactory::OnConnection onConnection);

}  // namespace qel::host
