// How the tests and the tools connect to a port of the host under test.
#pragma once

#include <functional>

#include <asio/ip/tcp.hpp>

namespace qel::tablet {

// Readies a freshly opened socket before it connects: its options, an address to connect from.
using SocketPreparation = std::function<void(asio::ip::tcp::socket&, asio::error_code&)>;

// Opens `socket` and connects it to `peer` (blocking), never to itself. While nothing listens at
// a loopback port inside the system's range of ports to connect from (the cable port is), the
// system may pick that very port to connect from, and TCP's simultaneous open then connects the
// socket to itself: a client would take it for the host, and while it holds the port the host
// cannot listen there. Such a connection is closed and made again; where every attempt meets
// itself, the answer is "connection refused", the truth about that port. `prepare` runs on each
// socket before it connects.
asio::error_code connectToPeer(asio::ip::tcp::socket& socket, const asio::ip::tcp::endpoint& peer,
                               const SocketPreparation& prepare = {});

}  // namespace qel::tablet
