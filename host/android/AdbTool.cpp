/*
 * Finds, identifies and runs adb. The own copy lives under the application support folder.
 * knownADBPaths builds the ordered list of candidate locations. isOwnADB recognises the own copy
 * after resolving links. runProcess and adbRuns run adb through platform::ChildProcesses with a
 * time limit. Runs of the own copy get an environment with mDNS off and the own server port.
 */
#include "android/AdbTool.hpp"

#include <unistd.h>

#include <algorithm>

#include "protocol/PayloadText.hpp"

namespace qel::host::android {

namespace fs = std::filesystem;

namespace {

// The text of `path` with its symbolic links resolved as far as they go; the path itself when
// nothing of it exists.
fs::path resolvedLinks(const fs::path& path) {
  std::error_code error;
  // weakly_canonical resolves the existing leading part and keeps the rest lexically. On error the
  // path comes back unchanged.
  auto resolved = fs::weakly_canonical(path, error);
  return error ? path : resolved;
}

}  // namespace

fs::path applicationSupportFolder(platform::AppPaths& paths) {
  if (auto folder = paths.applicationSupport())
    return *folder;
  // Used only when the platform gives no application support folder.
  return paths.home() / ".local/share";
}

fs::path ownADBFolder(const fs::path& applicationSupport) {
  return applicationSupport / "Qelhost" / "adb";
}

std::vector<fs::path> ownADBPaths(const fs::path& applicationSupport) {
  const auto folder = ownADBFolder(applicationSupport);
  // Both the file and its folder, so either form of the own path matches.
  return {folder / "adb", folder};
}

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  // is_regular_file follows symlinks, and access checks that this process may execute the file.
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

Environment adbEnvironment(bool ownCopy, Environment environment) {
  if (ownCopy) {
    // Replaced as new entries: an assignment into the old value trips GCC 12's -Wrestrict.
    environment.erase("ADB_MDNS");
    environment.erase("ANDROID_ADB_SERVER_PORT");
    environment.emplace("ADB_MDNS", "0");
    environment.emplace("ANDROID_ADB_SERVER_PORT", kOwnServerPortText);
  }
  return environment;
}

std::vector<fs::path> knownADBPaths(const fs::path& applicationSupport, const fs::path& home,
                                    const std::optional<std::string>& searchPath,
                                    std::span<const fs::path> commonFolders) {
  const auto own = ownADBPaths(applicationSupport);
  // Order: the SDK path first, then the absolute search-path folders in order, then the common
  // folders, and the own copy last. Duplicates are skipped, and own paths are never placed in the
  // middle.
  std::vector<fs::path> candidates{home / "Android/Sdk/platform-tools/adb"};
  std::vector<fs::path> folders;
  if (searchPath) {
    std::string_view rest(*searchPath);
    // For example, "/usr/bin::bin:/opt" splits into "/usr/bin", "", "bin" and "/opt", of which
    // only "/usr/bin" and "/opt" are kept.
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto part = rest.substr(0, colon);
      // A relative entry would run an adb relative to whatever folder the program runs in.
      if (!part.empty() && part.front() == '/')
        folders.emplace_back(part);
      // An npos after the last part empties rest and ends the loop.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  folders.insert(folders.end(), commonFolders.begin(), commonFolders.end());
  for (const auto& folder : folders) {
    // Skips empty entries coming from commonFolders.
    if (folder.empty())
      continue;
    const auto candidate = folder / "adb";
    if (std::find(candidates.begin(), candidates.end(), candidate) != candidates.end() ||
        std::find(own.begin(), own.end(), candidate) != own.end())
      continue;
    candidates.push_back(candidate);
  }
  candidates.insert(candidates.end(), own.begin(), own.end());
  return candidates;
}

bool isOwnADB(const fs::path& path, const fs::path& applicationSupport) {
  // Both sides are resolved, so a symlink pointing at the own adb also counts as own.
  const auto resolved = resolvedLinks(path);
  const auto own = ownADBPaths(applicationSupport);
  return std::any_of(own.begin(), own.end(),
                     [&](const fs::path& ownPath) { return resolvedLinks(ownPath) == resolved; });
}

std::vector<std::int32_t> runningADBProcesses(platform::ChildProcesses& processes,
                                              std::span<const fs::path> paths) {
  return processes.pidsWithExecutable(paths);
}

std::optional<ProcessRun> runProcess(platform::ChildProcesses& processes,
                                     const fs::path& executable, std::vector<std::string> arguments,
                                     std::optional<Environment> environment, double timeLimit) {
  const auto result = processes.run({.executable = executable,
                                     .arguments = std::move(arguments),
                                     .environment = std::move(environment),
                                     .timeLimit = timeLimit,
                                     .drainTime = kDrainSeconds});
  // A run that yields no result is passed on as nullopt, separate from a nonzero exit status.
  if (!result)
    return std::nullopt;
  const auto& bytes = result->output;
  return ProcessRun{.status = result->status,
                    .output = protocol::payloadText(std::span(
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))};
}

bool adbRuns(platform::ChildProcesses& processes, const fs::path& path,
             const Environment& environment) {
  // Always applies the own-copy settings, whichever adb is checked. The check passes only on exit
  // status 0 with the banner text in the output.
  const auto run = runProcess(processes, path, {"version"}, adbEnvironment(true, environment),
                              kVersionCheckSeconds);
  return run && run->status == 0 && run->output.find("Android Debug Bridge") != std::string::npos;
}

}  // namespace qel::host::android
