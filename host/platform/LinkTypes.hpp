// What kind of network interface carries a connection: the stand-in for the path's interface
// types, from which the server derives the link type it shows and reports.
#pragma once

#include <cstdint>
#include <memory>

#include <asio/ip/address.hpp>

namespace qel::host::platform {

enum class InterfaceKind : std::uint8_t { Wired, Wifi, Loopback, Other };

class LinkTypes {
 public:
  virtual ~LinkTypes() = default;
  // Any thread. The kind of the interface that holds `local`, the local address of a
  // connection; Other when no interface holds it.
  virtual InterfaceKind kindOf(const asio::ip::address& local) = 0;
};

}  // namespace qel::host::platform
