// Where the host keeps its files, and the facts about this machine it reports.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace qel::host::platform {

// Any thread.
class AppPaths {
 public:
  virtual ~AppPaths() = default;

  // The per-user folders (XDG data, config and cache homes). Each is created, owner-only, when
  // it is missing; none when it cannot be. Callers append the application's own folder.
  virtual std::optional<std::filesystem::path> applicationSupport() = 0;  // data
  virtual std::optional<std::filesystem::path> configuration() = 0;
  virtual std::optional<std::filesystem::path> caches() = 0;

  virtual std::filesystem::path home() = 0;
  virtual std::filesystem::path executable() = 0;
  virtual std::filesystem::path temporaryDirectory() = 0;
  // The machine's name for people; empty when it has none.
  virtual std::string hostName() = 0;
  virtual std::string osVersionText() = 0;
  virtual std::optional<std::string> shortVersion() = 0;
  virtual std::map<std::string, std::string> environment() = 0;
};

// Creates `folder` and its parents (new ones owner-only) unless it is a folder already; the
// system's reason when it cannot (ENOTDIR where something else stands in a folder's place).
std::expected<std::filesystem::path, std::error_code> ensureFolder(
    const std::filesystem::path& folder);

}  // namespace qel::host::platform
