// Putting a downloaded Platform-Tools archive in place as the program's own adb: the check of
// its size and SHA-256, the extraction of the three entries into a staging folder beside the
// destination, the check that the new adb runs, and a swap into place that is undone when it
// fails halfway. Runs on the installation queue; one installation at a time in the process.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/Sha256.hpp"
#include "platform/ArchiveReader.hpp"

namespace qel::host::android {

struct ADBInstallError {
  enum class Kind : unsigned char { writeFailed, notAnArchive, missingADB, doesNotRun };
  Kind kind = Kind::writeFailed;
  std::string description;  // writeFailed only: what the system said

  static ADBInstallError writeFailed(std::string description) {
    return {Kind::writeFailed, std::move(description)};
  }
  static ADBInstallError of(Kind kind) { return {kind, {}}; }
  bool operator==(const ADBInstallError&) const = default;
};

// The entries taken from the archive, the first required; each lands in the destination under
// its last name part, with these permissions.
struct ArchiveEntry {
  std::string_view name;
  std::string_view file;
  std::filesystem::perms permissions;
  bool required;
};
inline constexpr ArchiveEntry kADBEntries[] = {
    {"platform-tools/adb", "adb", std::filesystem::perms(0755), true},
    {"platform-tools/NOTICE.txt", "NOTICE.txt", std::filesystem::perms(0644), false},
    {"platform-tools/source.properties", "source.properties", std::filesystem::perms(0644), false},
};

// No entry of the archive is this long (adb itself is some ten megabytes): a longer one is
// refused before it fills the disk.
inline constexpr std::uint64_t kLargestEntryBytes = 128ull << 20;

// 64 lower-case hexadecimal digits.
std::string sha256Hex(const base::Sha256::Digest& digest);

// Whether the file has exactly `expectedSize` bytes and their SHA-256 is `expectedSHA256`
// (hexadecimal, either case). Read in 1 MiB pieces.
bool verifyDownload(const std::filesystem::path& archive, std::uint64_t expectedSize,
                    std::string_view expectedSHA256);

// The folder beside `location` named "<its name>.<word>-<a new upper-case UUID>".
std::filesystem::path siblingURL(const std::filesystem::path& location, std::string_view word);

// Extracts the entries into `staging` and gives them their permissions; an entry longer than
// `maxEntryBytes` makes it not the archive.
std::expected<void, ADBInstallError> unzipADB(platform::ArchiveReader& archives,
                                              const std::filesystem::path& archive,
                                              const std::filesystem::path& staging,
                                              std::uint64_t maxEntryBytes = kLargestEntryBytes);

// Puts `staging` where `destination` is; what was there before is back when that fails.
std::expected<void, ADBInstallError> swapIntoPlace(const std::filesystem::path& destination,
                                                   const std::filesystem::path& staging);

// Whether the adb about to become the own copy works.
using ADBCheck = std::function<bool(const std::filesystem::path& adb)>;

// Stages, checks and swaps in the archive's adb; the destination is untouched on any failure
// before the swap. Holds the process's one installation lock throughout.
std::expected<void, ADBInstallError> installADBArchive(platform::ArchiveReader& archives,
                                                       const std::filesystem::path& archive,
                                                       const std::filesystem::path& destination,
                                                       const ADBCheck& check);

}  // namespace qel::host::android
