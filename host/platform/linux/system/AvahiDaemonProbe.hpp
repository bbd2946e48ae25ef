// Whether the Avahi daemon answers: a running daemon listens on its own socket, which a client
// can reach without the message bus (asking over the bus would have libdbus start a session bus
// of its own where none runs).
#pragma once

#include <initializer_list>

namespace qel::host::linux_system {

// The daemon's socket, where Debian and the daemon's own default put it.
inline constexpr std::initializer_list<const char*> kAvahiDaemonSockets{
    "/run/avahi-daemon/socket", "/var/run/avahi-daemon/socket"};

// Whether something accepts a connection on one of `sockets`; connects and closes at once. Any
// thread.
bool avahiDaemonAnswers(std::initializer_list<const char*> sockets = kAvahiDaemonSockets);

}  // namespace qel::host::linux_system
