// The download of the program's own adb as the setup checklist shows it: whether one runs, how
// the last one ended, and the one running job that every press joins. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "android/SingleFlight.hpp"
#include "ports/ServerPorts.hpp"
#include "runtime/Logger.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::android {

enum class ADBDownloadResult : unsigned char {
  installed,
  networkFailed,
  checksumMismatch,
  writeFailed
};
std::string_view resultName(ADBDownloadResult result);

struct ADBDownloadPublished {
  bool isDownloading = false;
  // How the last download ended; none before the first and while one runs.
  std::optional<ADBDownloadResult> lastResult;
};

class ADBDownloadModel final : public ports::AdbDownloadPort {
 public:
  using Done = std::function<void(ADBDownloadResult)>;
  // Downloads and installs into the destination; `done` runs once, on the main thread.
  using Fetch = std::function<void(const std::filesystem::path& destination, Done done)>;
  using Job = SingleFlight<ADBDownloadResult>::Job;

  // `version`: the Platform-Tools version the log names. The sink outlives the model.
  ADBDownloadModel(runtime::LogSink& logs, Fetch fetch, std::filesystem::path destination,
                   std::string version);

  const runtime::ObservableModel<ADBDownloadPublished>& published() const { return m_published; }
  // Shows sample states (the preview).
  runtime::ObservableModel<ADBDownloadPublished>& published() { return m_published; }
  const std::filesystem::path& destination() const { return m_destination; }

  // Starts the download unless one runs; the job when this press started it, else none.
  std::shared_ptr<Job> downloadADB();

 private:
  // What the job does: fetch, then make sure the bridge (or, without one, the file system)
  // finds the new adb.
  SingleFlight<ADBDownloadResult>::Operation operation();

  runtime::Logger m_log;
  Fetch m_fetch;
  std::filesystem::path m_destination;
  std::string m_version;
  SingleFlight<ADBDownloadResult> m_job;
  runtime::ObservableModel<ADBDownloadPublished> m_published;
  // Jobs that end after the model do nothing to it.
  std::shared_ptr<ADBDownloadModel*> m_alive = std::make_shared<ADBDownloadModel*>(this);
};

}  // namespace qel::host::android
