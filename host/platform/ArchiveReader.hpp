// Reading entries out of a zip archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

// Any thread.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // The names of every entry, in archive order.
  virtual base::Result<std::vector<std::string>> entries(const std::filesystem::path& archive) = 0;
  // Writes each named entry into `folder` under the last part of its name alone, replacing what
  // is there (a symbolic link is replaced, never followed); a symbolic link entry becomes a
  // symbolic link. Other entries are left alone. An entry longer than `maxEntryBytes` (as the
  // archive says, or as it turns out while being written) is refused before it is written
  // further, and what was written of it removed.
  virtual base::Result<void> extractFlat(const std::filesystem::path& archive,
                                         std::span<const std::string> names,
                                         const std::filesystem::path& folder,
                                         std::uint64_t maxEntryBytes) = 0;
};

}  // namespace qel::host::platform
