// The download the setup checklist offers when no adb is here: Google's Android SDK
// Platform-Tools for Linux, fetched over HTTPS, verified and installed, all on the installation
// queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "android/ADBDownloadModel.hpp"
#include "platform/AppPaths.hpp"
#include "platform/ArchiveReader.hpp"
#include "platform/ChildProcesses.hpp"
#include "platform/HttpDownloader.hpp"
#include "runtime/Executor.hpp"
#include "settings/SettingKeys.hpp"

namespace qel::host::android {

struct PlatformToolsArchive {
  std::string version = "37.0.1";
  // Google's SDK download server; a setting, so that tests can name a server of their own.
  std::string server = std::string(settings::kADBDownloadServer.defaultValue);
  std::string path = "/android/repository/platform-tools_r37.0.1-linux.zip";
  std::uint64_t size = 9'054'187;
  std::string sha256 = "d230f13842f60f782a8645f9c813f8f845bf36089ea7289f28c48f17979313f1";

  // The archive's address; none unless the server is an http or https address with a host.
  std::optional<std::string> url() const;
};

class PlatformToolsDownload {
 public:
  struct Services {
    runtime::Executor& main;
    runtime::Executor& install;  // "qelhost.adb-install"
    platform::HttpDownloader& downloader;
    platform::ArchiveReader& archives;
    platform::ChildProcesses& processes;
    platform::AppPaths& paths;
  };

  // The services outlive every download.
  PlatformToolsDownload(Services services, PlatformToolsArchive archive);

  // The model's fetch: `done` runs on the main thread.
  void operator()(const std::filesystem::path& destination, ADBDownloadModel::Done done) const;

  const PlatformToolsArchive& archive() const { return m_archive; }

 private:
  // On the installation queue: verify, install, remove the download.
  ADBDownloadResult install(const std::filesystem::path& download,
                            const std::filesystem::path& destination) const;

  Services m_services;
  PlatformToolsArchive m_archive;
};

}  // namespace qel::host::android
