#include "platform/AppPaths.hpp"

#include <sys/stat.h>

#include <system_error>

namespace qel::host::platform {

std::optional<std::filesystem::path> ensureFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error))
    return folder;
  // mkdir per level so that every folder made here gets 0700, as the XDG base folders should.
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (std::filesystem::is_directory(built, error))
      continue;
    if (::mkdir(built.c_str(), 0700) != 0 && !std::filesystem::is_directory(built, error))
      return std::nullopt;
  }
  return folder;
}

}  // namespace qel::host::platform
