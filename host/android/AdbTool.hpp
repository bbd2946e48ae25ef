// Google's adb as a tool of the host: where it can be found and in which order the places are
// tried, the program's own copy and how it is recognised, the environment that gives the own
// copy a server of its own, the one way children of the Android support are run, the test that a
// file is a working adb, and the running copies of an adb.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppPaths.hpp"
#include "platform/ChildProcesses.hpp"

namespace qel::host::android {

using Environment = std::map<std::string, std::string>;

// The own copy's server listens here and nowhere else.
inline constexpr std::int64_t kOwnServerPort = 15037;
inline constexpr std::string_view kOwnServerPortText = "15037";
// Every child of the Android support is read this long after it has ended.
inline constexpr double kDrainSeconds = 1;
inline constexpr double kVersionCheckSeconds = 15;

// Where an adb is usually installed, tried after the search path: /usr/local/bin, then
// /usr/bin, where Debian's adb package puts it.
inline const std::vector<std::filesystem::path> kCommonADBFolders{"/usr/local/bin", "/usr/bin"};

// The per-user data folder ($XDG_DATA_HOME), or ~/.local/share when the system names none.
std::filesystem::path applicationSupportFolder(platform::AppPaths& paths);
// "Qelhost/adb" in the Application Support folder: where the own copy is installed.
std::filesystem::path ownADBFolder(const std::filesystem::path& applicationSupport);
// The own adb file, then the own folder: both count as the own copy.
std::vector<std::filesystem::path> ownADBPaths(const std::filesystem::path& applicationSupport);

// A regular file (symbolic links followed) that this user may execute.
bool isExecutableFile(const std::filesystem::path& path);

// For the own copy: `environment` with ADB_MDNS "0" and ANDROID_ADB_SERVER_PORT "15037";
// for any other adb: `environment` unchanged.
Environment adbEnvironment(bool ownCopy, Environment environment);

// The places adb is looked for, in order: the Android SDK's (~/Android/Sdk/platform-tools/adb),
// "adb" in each folder of `searchPath` (relative and empty entries skipped), then in each of
// `commonFolders`, each place once and none of them the own copy's, and last the own file and
// folder.
std::vector<std::filesystem::path> knownADBPaths(
    const std::filesystem::path& applicationSupport, const std::filesystem::path& home,
    const std::optional<std::string>& searchPath,
    std::span<const std::filesystem::path> commonFolders = kCommonADBFolders);

// Whether `path` is the own copy, symbolic links resolved on both sides.
bool isOwnADB(const std::filesystem::path& path, const std::filesystem::path& applicationSupport);

// The running processes whose executable is one of `paths`.
std::vector<std::int32_t> runningADBProcesses(platform::ChildProcesses& processes,
                                              std::span<const std::filesystem::path> paths);

// What a child wrote and how it ended; its output read as UTF-8, ill-formed bytes replaced.
struct ProcessRun {
  std::int32_t status = 0;
  std::string output;
  bool operator==(const ProcessRun&) const = default;
};

// Runs a child (blocking) with a drain time of 1 s. None when it could not be started or had to
// be given up; a child ended by a signal reports the signal's number, never 0.
std::optional<ProcessRun> runProcess(platform::ChildProcesses& processes,
                                     const std::filesystem::path& executable,
                                     std::vector<std::string> arguments,
                                     std::optional<Environment> environment, double timeLimit);

// Whether `path` is a working adb: "version" with the own server's environment (on
// `environment`) ends with status 0 within 15 s and says "Android Debug Bridge".
bool adbRuns(platform::ChildProcesses& processes, const std::filesystem::path& path,
             const Environment& environment);

}  // namespace qel::host::android
