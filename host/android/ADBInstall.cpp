/*
 * Installs a Platform-Tools archive as the program's own adb. installADBArchive takes one
 * process-wide mutex and creates a uniquely named staging folder beside the target. It unpacks the
 * archive with unzipADB, runs the caller's check on the staged adb, then calls swapIntoPlace. The
 * staging folder is deleted on any failure. Random UUIDs in the sibling names keep the staging and
 * set-aside folders of separate attempts apart. verifyDownload stands apart from this chain.
 */
#include "android/ADBInstall.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

namespace qel::host::android {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHashReadSize = 1 << 20;

// A function-local static, so every installADBArchive call in the process locks the same mutex.
std::mutex& installationLock() {
  static std::mutex lock;
  return lock;
}

// A version 4 UUID in its standard upper-case form.
std::string newUUIDText() {
  std::random_device source;
  std::uint8_t bytes[16];
  for (auto& byte : bytes)
    byte = static_cast<std::uint8_t>(source() & 0xFF);
  // Forces the version nibble to 4 and the two variant bits to 10; the other 122 bits stay random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits, 36 characters in
    // all.
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text += '-';
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

// Errors are ignored because this only cleans up and must not change the result being returned.
void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

std::string sha256Hex(const base::Sha256::Digest& digest) {
  std::string text;
  for (const auto byte : digest) {
    char digits[3];
    // A 3-byte buffer holds two hex digits plus the terminator; 32 digest bytes give 64
    // characters.
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

bool verifyDownload(const fs::path& archive, std::uint64_t expectedSize,
                    std::string_view expectedSHA256) {
  std::error_code error;
  const auto size = fs::file_size(archive, error);
  // The size is compared before hashing, so a file of the wrong length, or one whose size cannot
  // be read, is rejected without being read.
  if (error || size != expectedSize)
    return false;
  std::ifstream in(archive, std::ios::binary);
  if (!in)
    return false;
  base::Sha256 hash;
  std::vector<char> buffer(kHashReadSize);
  // The last, short read sets failbit but gcount still counts its bytes, so the tail is hashed
  // before the loop ends. A 2.5 MiB file gives updates of 1, 1 and 0.5 MiB.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got <= 0)
      break;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                          static_cast<std::size_t>(got)));
  }
  // Lowered so that an upper-case expected hash compares equal to the lower-case text from
  // sha256Hex.
  std::string expected(expectedSHA256);
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return sha256Hex(hash.finish()) == expected;
}

fs::path siblingURL(const fs::path& location, std::string_view word) {
  // For example, /x/adb with "staging" gives /x/adb.staging-<UUID>, in the same parent folder as
  // the location.
  return location.parent_path() /
         (location.filename().string() + "." + std::string(word) + "-" + newUUIDText());
}

std::expected<void, ADBInstallError> unzipADB(platform::ArchiveReader& archives,
                                              const fs::path& archive, const fs::path& staging,
                                              std::uint64_t maxEntryBytes) {
  using Kind = ADBInstallError::Kind;
  const auto listed = archives.entries(archive);
  if (!listed)
    return std::unexpected(ADBInstallError::of(Kind::notAnArchive));
  const auto has = [&](std::string_view name) {
    return std::find(listed->begin(), listed->end(), name) != listed->end();
  };
  std::vector<std::string> wanted;
  // Only entries present in the listing are requested. An absent optional entry is dropped, and an
  // absent required one fails before anything is extracted.
  for (const auto& entry : kADBEntries) {
    if (has(entry.name))
      wanted.emplace_back(entry.name);
    else if (entry.required)
      return std::unexpected(ADBInstallError::of(Kind::missingADB));
  }
  // A false from extractFlat is reported as notAnArchive.
  if (!archives.extractFlat(archive, wanted, staging, maxEntryBytes))
    return std::unexpected(ADBInstallError::of(Kind::notAnArchive));
  for (const auto& entry : kADBEntries) {
    const auto file = staging / entry.file;
    std::error_code error;
    // symlink_status does not follow links, so a symlink among the extracted files is refused. For
    // adb that is missingADB; for the others it is notAnArchive.
    const auto status = fs::symlink_status(file, error);
    if (error || status.type() == fs::file_type::not_found) {
      if (entry.required)
        return std::unexpected(ADBInstallError::of(Kind::missingADB));
      continue;
    }
    if (status.type() != fs::file_type::regular)
      return std::unexpected(
          ADBInstallError::of(entry.required ? Kind::missingADB : Kind::notAnArchive));
    // replace sets exactly the table's mode, for example 0755 for adb, whatever the extraction
    // left.
    fs::permissions(file, entry.permissions, fs::perm_options::replace, error);
    if (error)
      return std::unexpected(ADBInstallError::writeFailed(error.message()));
  }
  return {};
}

std::expected<void, ADBInstallError> swapIntoPlace(const fs::path& destination,
                                                   const fs::path& staging) {
  std::error_code error;
  // A dangling symlink at the destination counts as existing and is moved aside like a real
  // folder.
  const bool exists = fs::symlink_status(destination, error).type() != fs::file_type::not_found;
  if (!exists) {
    fs::rename(staging, destination, error);
    if (error)
      return std::unexpected(ADBInstallError::writeFailed(error.message()));
    return {};
  }
  // The old destination is renamed aside first so that it can be restored if the second rename
  // fails.
  const auto aside = siblingURL(destination, "old");
  fs::rename(destination, aside, error);
  if (error)
    return std::unexpected(ADBInstallError::writeFailed(error.message()));
  fs::rename(staging, destination, error);
  if (error) {
    std::error_code ignored;
    fs::rename(aside, destination, ignored);
    return std::unexpected(ADBInstallError::writeFailed(error.message()));
  }
  // The old copy is removed only once the new one is in place.
  removeQuietly(aside);
  return {};
}

std::expected<void, ADBInstallError> installADBArchive(platform::ArchiveReader& archives,
                                                       const fs::path& archive,
                                                       const fs::path& destination,
                                                       const ADBCheck& check) {
  std::lock_guard lock(installationLock());
  // Normalising removes "." and ".." parts, so the staging folder lands beside the real last
  // component.
  auto target = destination.lexically_normal();
  if (!target.has_filename())
    target = target.parent_path();  // "adb/" names the folder "adb"
  const auto staging = siblingURL(target, "staging");
  std::error_code error;
  fs::create_directories(staging, error);
  if (error)
    return std::unexpected(ADBInstallError::writeFailed(error.message()));
  auto result = unzipADB(archives, archive, staging);
  // The check runs on the staged copy, before anything at the target changes.
  if (result && !check(staging / "adb"))
    result = std::unexpected(ADBInstallError::of(ADBInstallError::Kind::doesNotRun));
  if (result)
    result = swapIntoPlace(target, staging);
  // On success the staging folder has already become the target, so only failures leave one to
  // remove.
  if (!result)
    removeQuietly(staging);
  return result;
}

}  // namespace qel::host::android
