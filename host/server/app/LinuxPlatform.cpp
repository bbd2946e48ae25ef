#include "server/app/LinuxPlatform.hpp"

#include "platform/linux/LinuxAppPaths.hpp"
#include "platform/linux/QSettingsDefaults.hpp"
#include "platform/sim/MemoryDefaults.hpp"
#include "platform/sim/SimCloudStore.hpp"

namespace qel::host {

platform::PlatformParts makeLinuxPlatform(platform::Executor& main, std::string version) {
  platform::PlatformParts parts;
  parts.logSink = std::make_unique<platform::StderrLogSink>();
  parts.appPaths = platform::makeLinuxAppPaths(std::move(version));
  if (auto file = platform::defaultsFile(*parts.appPaths)) {
    parts.userDefaults = platform::makeQSettingsDefaults(*file);
    parts.choices.push_back("user defaults: " + file->string());
  } else {
    parts.userDefaults = std::make_unique<platform::MemoryDefaults>();
    parts.choices.push_back("user defaults: in memory (no configuration folder)");
  }
  parts.cloudKeyValueStore = std::make_unique<platform::SimCloudStore>(main);
  parts.choices.push_back("synced store: simulated, no account");
  return parts;
}

}  // namespace qel::host
