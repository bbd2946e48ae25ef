#include "OwnNetwork.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  return std::nullopt;
}

}  // namespace qel::host::testing
