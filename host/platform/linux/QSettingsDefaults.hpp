#pragma once

#include <filesystem>
#include <memory>

#include "platform/AppPaths.hpp"
#include "platform/UserDefaults.hpp"

namespace qel::host::platform {

// User defaults in an INI file through QSettings, each value kept as tagged JSON text so that its
// kind survives (INI keeps only texts). Every change is written to the file at once. A value the
// file holds in another form (edited by hand) reads as absent.
std::unique_ptr<UserDefaults> makeQSettingsDefaults(const std::filesystem::path& iniFile);

// The application's defaults file: <configuration>/Qelhost/Qelhost.ini.
std::optional<std::filesystem::path> defaultsFile(AppPaths& paths);

}  // namespace qel::host::platform
