// Reading, replacing and setting aside whole files so that nothing is lost on the way: a file is
// replaced through a complete copy beside it that takes its name in one step, flushed to disk
// first, so that a process killed at any moment (or a machine that loses power) leaves either
// the old file or the new one, whole; and a file set aside never takes a name already in use.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "base/Types.hpp"

namespace qel::host::base {

// The domain of the errors below; the code is the system's error number.
inline constexpr char kFileErrorDomain[] = "posix";

struct FileReadFailure {
  enum class Reason : unsigned char {
    missing,     // there is no file of that name (nothing else is wrong)
    notRegular,  // a device, a pipe or a socket (a link is followed to what it names)
    tooLarge,    // more bytes than the reader takes
    failed,      // the system refused (no permission, a folder, an input error)
  };
  Reason reason = Reason::failed;
  PlatformError error;
};

// Any thread. The whole content of a regular file of at most `maxBytes` bytes. Never waits on
// what is not a file: a pipe with no writer or a device is refused at once, unread.
std::expected<Bytes, FileReadFailure> readRegularFile(const std::filesystem::path& path,
                                                      std::uint64_t maxBytes);

// Any thread. Writes `bytes` to a file of the name `path`, which must not exist yet (else the
// error's code is EEXIST and nothing is written), and flushes it and its folder to disk. Readable
// and writable by its owner only.
Result<void> writeNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Any thread. The file `path` names once the symbolic links in its last part are followed (a link
// to a link too, relative ones from the folder they are in), whether or not that file exists;
// `path` itself when it is no link, or when the links go round.
std::filesystem::path linkTarget(const std::filesystem::path& path);

// Any thread. Writes `bytes` to a new file in the folder of `path` (which must exist), flushes it
// to disk, renames it over `path` and flushes the folder. On failure `path` is as it was and the
// new file is gone. A new file is readable by everyone and writable by its owner; a replaced
// file keeps its permissions. When `path` is a symbolic link, the file it names is replaced
// (or made) that way and the link stays, as people who keep their files elsewhere expect.
Result<void> replaceFileAtomically(const std::filesystem::path& path,
                                   std::span<const std::uint8_t> bytes);

// Any thread. Removes the copies that replacements of `path` (of the file a link names) cut short
// by a crash left in its folder.
void removeInterruptedReplacements(const std::filesystem::path& path);

// Any thread. Renames `from` to `to` in one step unless something already has the name `to`
// (then the error's code is EEXIST and nothing moved).
Result<void> moveWithoutReplacing(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// The error of a failed system call on `path`: the system's text after the path.
PlatformError fileError(int number, const std::filesystem::path& path);

}  // namespace qel::host::base
