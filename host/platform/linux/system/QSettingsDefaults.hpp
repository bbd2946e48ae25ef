#pragma once

#include <filesystem>
#include <memory>

#include "platform/AppPaths.hpp"
#include "platform/UserDefaults.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::linux_system {

// User defaults in an INI file through QSettings, each value kept as tagged JSON text so that its
// kind survives (INI keeps only texts). Every change is written to the file at once. A value the
// file holds in another form (edited by hand) reads as absent. A change that cannot be written
// (a full disk, a folder that cannot be made) is logged on `log` when one is given; it outlives
// the defaults.
std::unique_ptr<platform::UserDefaults> makeQSettingsDefaults(const std::filesystem::path& iniFile,
                                                              runtime::LogSink* log = nullptr);

// The application's defaults file: <configuration>/Qelhost/Qelhost.ini.
std::optional<std::filesystem::path> defaultsFile(platform::AppPaths& paths);

}  // namespace qel::host::linux_system
