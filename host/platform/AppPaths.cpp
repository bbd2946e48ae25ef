#include "platform/AppPaths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace qel::host::platform {

std::expected<std::filesystem::path, std::error_code> ensureFolder(
    const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error))
    return folder;
  // mkdir per level so that every folder made here gets 0700, as the XDG base folders should.
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (std::filesystem::is_directory(built, error) || ::mkdir(built.c_str(), 0700) == 0)
      continue;
    const int failed = errno;
    // Made meanwhile by another process.
    if (std::filesystem::is_directory(built, error))
      continue;
    // Something that is not a folder stands in the folder's place.
    return std::unexpected(
        std::error_code(failed == EEXIST ? ENOTDIR : failed, std::generic_category()));
  }
  return folder;
}

}  // namespace qel::host::platform
