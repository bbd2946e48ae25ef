// What kind of network interface carries a connection, and whether it still can: the stand-in for
// the path's interface types (from which the server derives the link type it shows and reports)
// and for its viability.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <asio/ip/address.hpp>

#include "base/Types.hpp"

namespace qel::host::platform {

enum class InterfaceKind : std::uint8_t { Wired, Wifi, Loopback, Other };

class LinkTypes {
 public:
  virtual ~LinkTypes() = default;
  // Any thread. The kind of the interface that holds `local`, the local address of a
  // connection; Other when no interface holds it.
  virtual InterfaceKind kindOf(const asio::ip::address& local) = 0;

  // Any thread. Follows whether the interface that holds `local` can still carry a connection:
  // `onChange` hears false once the address has gone from it or the interface is down, and true
  // when both are back; only changes are reported, the first one against the state at the call.
  // The handler runs on whatever thread the facility reports on, until the subscription ends
  // (which may also be on any thread).
  virtual base::Subscription watchPath(const asio::ip::address& local,
                                       std::function<void(bool usable)> onChange) = 0;
};

}  // namespace qel::host::platform
