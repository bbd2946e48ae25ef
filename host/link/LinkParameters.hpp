// The TCP settings of the control link: both listeners are made with them and every accepted
// connection gets them.
#pragma once

#include <chrono>
#include <cstdint>

#include <asio/ip/tcp.hpp>

namespace qel::host::link {

struct LinkParameters {
  enum class ServiceClass : std::uint8_t { interactiveVideo };

  bool tls = false;
  bool noDelay = true;  // small input and control messages leave at once
  std::chrono::seconds connectionTimeout{5};
  bool includePeerToPeer = true;
  ServiceClass serviceClass = ServiceClass::interactiveVideo;

  bool operator==(const LinkParameters&) const = default;
};

// The parameters of every control link. No keep-alive and no other option.
LinkParameters makeLinkParameters();

// Sets the socket options the parameters stand for on a connected socket: TCP_NODELAY, and for
// interactive video the AF41 traffic class. Peer-to-peer interfaces need nothing on Linux (every
// interface is eligible), and the connection timeout only concerns outgoing connections.
// Failures are returned, not thrown; a failing option leaves the socket usable.
asio::error_code applyLinkParameters(asio::ip::tcp::socket& socket,
                                     const LinkParameters& parameters);

}  // namespace qel::host::link
