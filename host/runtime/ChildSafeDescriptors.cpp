#include "runtime/ChildSafeDescriptors.hpp"

#include <fcntl.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::host::runtime {

bool setCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

void keepAllFromChildren() {
  std::vector<int> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc() && fd > 2)
      found.push_back(fd);
  }
  // The listing's own descriptor is gone by now; setting the flag on it does nothing.
  for (const int fd : found)
    setCloseOnExec(fd);
}

}  // namespace qel::host::runtime
