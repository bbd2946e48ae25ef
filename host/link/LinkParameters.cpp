/*
 * Builds the control link's default parameters and puts them on a connected socket as TCP_NODELAY
 * plus, for interactive video, a traffic class chosen by the socket's address family.
 */
#include "link/LinkParameters.hpp"

#include <netinet/in.h>
#include <netinet/ip.h>

namespace qel::host::link {

namespace {
// DSCP AF41 (interactive video) in the upper six bits of the traffic-class byte.
constexpr int kTrafficClassAF41 = 0x22 << 2;
}  // namespace

LinkParameters makeLinkParameters() {
  return LinkParameters{};
}

asio::error_code applyLinkParameters(asio::ip::tcp::socket& socket,
                                     const LinkParameters& parameters) {
  asio::error_code error;
  socket.set_option(asio::ip::tcp::no_delay(parameters.noDelay), error);
  // A failed no-delay option returns at once, so the traffic class is then left unset.
  if (error)
    return error;
  if (parameters.serviceClass == LinkParameters::ServiceClass::interactiveVideo) {
    // The local endpoint's family picks the option: IPV6_TCLASS for IPv6, IP_TOS for IPv4; an
    // unconnected socket fails here.
    const bool v6 = socket.local_endpoint(error).address().is_v6();
    if (error)
      return error;
    if (v6) {
      socket.set_option(
          asio::detail::socket_option::integer<IPPROTO_IPV6, IPV6_TCLASS>(kTrafficClassAF41),
          error);
    } else {
      socket.set_option(asio::detail::socket_option::integer<IPPROTO_IP, IP_TOS>(kTrafficClassAF41),
                        error);
    }
  }
  // The traffic-class option's error, or none.
  return error;
}

}  // namespace qel::host::link
