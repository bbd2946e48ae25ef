/*
 * Runs the download of the program's own adb as a single-flight job and mirrors its progress into
 * the published model. downloadADB asks m_job to start the operation. Only the press that actually
 * starts a job marks the model as downloading and clears the last result. A done callback, guarded
 * through m_alive, writes the outcome back. The operation copies the logger, fetch, destination,
 * rescan and version when the job starts, so the running work never reads the model.
 */
#include "android/ADBDownloadModel.hpp"

#include "android/AdbTool.hpp"

namespace qel::host::android {

// Only a value outside the four enumerators reaches the fallback "unknown".
std::string_view resultName(ADBDownloadResult result) {
  switch (result) {
    case ADBDownloadResult::installed:
      return "installed";
    case ADBDownloadResult::networkFailed:
      return "networkFailed";
    case ADBDownloadResult::checksumMismatch:
      return "checksumMismatch";
    case ADBDownloadResult::writeFailed:
      return "writeFailed";
  }
  return "unknown";
}

ADBDownloadModel::ADBDownloadModel(runtime::LogSink& logs, Fetch fetch,
                                   std::filesystem::path destination, std::string version)
    : m_log(logs, runtime::kHostSubsystem, "usb"),
      m_fetch(std::move(fetch)),
      m_destination(std::move(destination)),
      m_version(std::move(version)) {}

std::shared_ptr<ADBDownloadModel::Job> ADBDownloadModel::downloadADB() {
  // started is false while a job already runs; that press gets nullptr and leaves the published
  // state as the running job set it.
  auto [job, started] = m_job.run(operation());
  if (!started)
    return nullptr;
  m_published.set<&ADBDownloadPublished::isDownloading>(true);
  m_published.set<&ADBDownloadPublished::lastResult>(std::nullopt);
  // Captures a weak pointer to m_alive rather than this. Once the model is destroyed, lock fails
  // and the result is dropped; m_alive holds the model pointer, hence (*model)->.
  job->whenDone([alive = std::weak_ptr(m_alive)](const ADBDownloadResult& result) {
    if (auto model = alive.lock()) {
      (*model)->m_published.set<&ADBDownloadPublished::isDownloading>(false);
      (*model)->m_published.set<&ADBDownloadPublished::lastResult>(result);
    }
  });
  return job;
}

SingleFlight<ADBDownloadResult>::Operation ADBDownloadModel::operation() {
  // Taken now: a rescan set later serves the next download.
  return [log = m_log, fetch = m_fetch, destination = m_destination, rescan = rescan,
          version = m_version](SingleFlight<ADBDownloadResult>::Done done) {
    log.info("downloading adb %{public}s from Google", version);
    fetch(destination, [log, destination, rescan, done](ADBDownloadResult result) {
      // A fetch that reports installed is only provisional; every other result is logged and
      // passed on unchanged.
      if (result != ADBDownloadResult::installed) {
        log.error("adb download failed: %{public}s", resultName(result));
        done(result);
        return;
      }
      // Maps found to installed and not found to writeFailed. For example, a fetch that reports
      // installed while destination/adb is not executable ends as writeFailed.
      const auto confirm = [log, done](bool found) {
        log.info("adb download: installed%{public}s", found ? ", adb found" : ", adb not found");
        done(found ? ADBDownloadResult::installed : ADBDownloadResult::writeFailed);
      };
      if (rescan)
        rescan(confirm);
      else
        confirm(isExecutableFile(destination / "adb"));
    });
  };
}

}  // namespace qel::host::android
