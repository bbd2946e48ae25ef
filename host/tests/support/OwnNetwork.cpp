#include "OwnNetwork.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace qel::host::testing {

std::optional<std::string> enterOwnNetwork() {
  if (::unshare(CLONE_NEWNET) != 0)
    return std::string("no network namespace: ") + std::strerror(errno);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP),
                   ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  ::close(fd);
  if (!up)
    return std::string("loopback stays down: ") + std::strerror(errno);
  // The system no longer picks the cable port to connect from in here, which it may do by chance
  // while nothing listens there (see PeerConnect.hpp). The tests' clients do not rely on it: they
  // never keep a connection to themselves, wherever they run.
  std::ofstream("/proc/sys/net/ipv4/ip_local_reserved_ports") << "47810\n";
  return std::nullopt;
}

}  // namespace qel::host::testing
