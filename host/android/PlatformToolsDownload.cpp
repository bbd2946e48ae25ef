/*
 * Fetches the Platform-Tools archive and installs adb from it, reporting one ADBDownloadResult to
 * the caller's `done` on the main queue. operator() builds the address and hands the work to the
 * installation queue. There the archive is downloaded to a temporary file, the HTTP status is
 * checked and install is called. install checks size and SHA-256, unpacks through
 * installADBArchive with adbRuns as the test of the unpacked adb, and removes the download in
 * every case.
 */
#include "android/PlatformToolsDownload.hpp"

#include "android/ADBInstall.hpp"
#include "android/AdbTool.hpp"

namespace qel::host::android {

namespace {

// A body this much larger than the expected archive is not the archive.
constexpr std::uint64_t kLargestBody = 256ull << 20;

}  // namespace

// Accepts only a scheme followed by a character other than a slash, and strips trailing slashes
// from the server so that joining it with the path, which starts with a slash, gives a single
// slash.
std::optional<std::string> PlatformToolsArchive::url() const {
  for (const std::string_view scheme : {"https://", "http://"})
    if (server.starts_with(scheme) && server.size() > scheme.size() &&
        server[scheme.size()] != '/') {
      std::string base = server;
      while (base.ends_with('/'))
        base.pop_back();
      return base + path;
    }
  return std::nullopt;
}

PlatformToolsDownload::PlatformToolsDownload(Services services, PlatformToolsArchive archive)
    : m_services(services), m_archive(std::move(archive)) {}

void PlatformToolsDownload::operator()(const std::filesystem::path& destination,
                                       ADBDownloadModel::Done done) const {
  auto& main = m_services.main;
  const auto url = m_archive.url();
  if (!url) {
    // Posted even on this failure, so `done` always runs later on the main thread, never inside
    // this call.
    main.post([done] { done(ADBDownloadResult::networkFailed); });
    return;
  }
  // The copy of *this carries the archive and the service references onto the installation queue.
  m_services.install.post([self = *this, url = *url, destination, done] {
    auto& mainQueue = self.m_services.main;
    const auto download = self.m_services.downloader.downloadToTemporaryFile(url, kLargestBody);
    if (!download) {
      mainQueue.post([done] { done(ADBDownloadResult::networkFailed); });
      return;
    }
    // Any status but 200 counts as a network failure; the body is removed first.
    if (download->httpStatus != 200) {
      std::error_code ignored;
      std::filesystem::remove(download->file, ignored);
      mainQueue.post([done] { done(ADBDownloadResult::networkFailed); });
      return;
    }
    const auto result = self.install(download->file, destination);
    mainQueue.post([done, result] { done(result); });
  });
}

ADBDownloadResult PlatformToolsDownload::install(const std::filesystem::path& download,
                                                 const std::filesystem::path& destination) const {
  auto result = ADBDownloadResult::installed;
  if (!verifyDownload(download, m_archive.size, m_archive.sha256)) {
    result = ADBDownloadResult::checksumMismatch;
  } else {
    const auto environment = m_services.paths.environment();
    const auto installed = installADBArchive(
        m_services.archives, download, destination, [&](const std::filesystem::path& adb) {
          return adbRuns(m_services.processes, adb, environment);
        });
    if (!installed) {
      using Kind = ADBInstallError::Kind;
      const auto kind = installed.error().kind;
      // An archive that cannot be read or holds no adb is reported as a checksum mismatch, since
      // the bytes are not the expected archive; any other error is a write failure.
      result = kind == Kind::notAnArchive || kind == Kind::missingADB
                   ? ADBDownloadResult::checksumMismatch
                   : ADBDownloadResult::writeFailed;
    }
  }
  std::error_code ignored;
  std::filesystem::remove(download, ignored);
  return result;
}

}  // namespace qel::host::android
