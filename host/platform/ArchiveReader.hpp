// Reading entries out of a zip archive.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.hpp"

namespace qel::host::platform {

// Any thread.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // The names of every entry, in archive order.
  virtual Result<std::vector<std::string>> entries(const std::filesystem::path& archive) = 0;
  // Writes each named entry into `folder` under the last part of its name alone, replacing what
  // is there (a symbolic link is replaced, never followed); a symbolic link entry becomes a
  // symbolic link. Other entries are left alone.
  virtual Result<void> extractFlat(const std::filesystem::path& archive,
                                   std::span<const std::string> names,
                                   const std::filesystem::path& folder) = 0;
};

}  // namespace qel::host::platform
