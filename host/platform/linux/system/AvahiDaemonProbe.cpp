#include "platform/linux/system/AvahiDaemonProbe.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace qel::host::linux_system {

bool avahiDaemonAnswers(std::initializer_list<const char*> sockets) {
  for (const char* path : sockets) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof(address.sun_path))
      continue;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return false;
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    if (answered)
      return true;
  }
  return false;
}

}  // namespace qel::host::linux_system
