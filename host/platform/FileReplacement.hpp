// Reading, replacing and setting aside whole files so that nothing is lost on the way: a file is
// replaced through a complete copy beside it that takes its name in one step, flushed to disk
// first, so that a process killed at any moment (or a machine that loses power) leaves either
// the old file or the new one, whole; and a file set aside never takes a name already in use.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "platform/Types.hpp"

namespace qel::host::platform {

// The domain of the errors below; the code is the system's error number.
inline constexpr char kFileErrorDomain[] = "posix";

struct FileReadFailure {
  bool missing = false;  // there is no file of that name (nothing else is wrong)
  PlatformError error;
};

// Any thread. The whole content of the file.
std::expected<Bytes, FileReadFailure> readWholeFile(const std::filesystem::path& path);

// Any thread. Writes `bytes` to a new file in the folder of `path` (which must exist), flushes it
// to disk, renames it over `path` and flushes the folder. On failure `path` is as it was and the
// new file is gone. A new file is readable by everyone and writable by its owner; a replaced
// file keeps its permissions.
Result<void> replaceFileAtomically(const std::filesystem::path& path,
                                   std::span<const std::uint8_t> bytes);

// Any thread. Removes the copies that replacements of `path` cut short by a crash left in its
// folder.
void removeInterruptedReplacements(const std::filesystem::path& path);

// Any thread. Renames `from` to `to` in one step unless something already has the name `to`
// (then the error's code is EEXIST and nothing moved).
Result<void> moveWithoutReplacing(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// The error of a failed system call on `path`: the system's text after the path.
PlatformError fileError(int number, const std::filesystem::path& path);

}  // namespace qel::host::platform
