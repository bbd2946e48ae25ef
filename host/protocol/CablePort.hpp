// The control port for tablets on a USB cable: the cable's reverse rule forwards the tablet's
// connections to this port on the host's loopback, so both ends know it without being told.
#pragma once

#include <cstdint>

namespace qel::host::protocol {

inline constexpr std::uint16_t kCablePort = 47810;

}  // namespace qel::host::protocol
