/*
 * Builds the Android USB support from the host's platform facilities. Two serial queues, a curl
 * downloader that writes into the temporary folder, and a libarchive reader go into a
 * PlatformToolsDownload. The ADBDownloadModel is then made with that download, the program's own
 * adb folder and the archive's version. The USB bridge gets the USB queue, the monitor and, when
 * the environment sets them, its adb folders. stop cancels the transfer before it stops either
 * queue.
 */
#include "app/AndroidUsbSupport.hpp"

#include "platform/linux/system/CurlHttpDownloader.hpp"
#include "platform/linux/system/LibarchiveReader.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::app {

AndroidUsbSupport::AndroidUsbSupport(context::HostContext& host, runtime::QueueProvider& queues)
    : m_usbQueue(queues.makeQueue("qelhost.usb")),
      m_installQueue(queues.makeQueue("qelhost.adb-install")) {
  auto& facilities = host.platform();
  m_downloader = linux_system::makeCurlHttpDownloader(
      {.temporaryFolder = facilities.appPaths->temporaryDirectory()});
  m_archives = linux_system::makeLibarchiveReader();
  android::PlatformToolsArchive archive;
  // The server comes from the user's settings. The same archive later gives the model its version,
  // so the model and the fetch always name one version.
  archive.server = settings::loadSetting(*facilities.userDefaults, settings::kADBDownloadServer);
  const android::PlatformToolsDownload fetch({.main = host.main(),
                                              .install = m_installQueue,
                                              .downloader = *m_downloader,
                                              .archives = *m_archives,
                                              .processes = *facilities.childProcesses,
                                              .paths = *facilities.appPaths},
                                             archive);
  m_download = std::make_unique<android::ADBDownloadModel>(
      *facilities.logSink, fetch,
      android::ownADBFolder(android::applicationSupportFolder(*facilities.appPaths)),
      archive.version);
  const auto environment = facilities.appPaths->environment();
  // An unset variable gives std::nullopt, so the bridge keeps its usual search. A set but empty
  // value is still passed on as a value.
  const auto folders = environment.find(kADBFoldersVariable);
  m_bridge = android::USBBridge::make(
      {.main = host.main(),
       .queue = m_usbQueue,
       .processes = *facilities.childProcesses,
       .usbDevices = *facilities.usbDevices,
       .paths = *facilities.appPaths,
       .logs = *facilities.logSink,
       .monitor = m_monitor,
       .adbFolders = folders == environment.end() ? std::nullopt : std::optional(folders->second)});
}

// This runs before any member is destroyed, so the queues stop while the downloader, the reader
// and the model they use still exist.
AndroidUsbSupport::~AndroidUsbSupport() {
  stop();
}

void AndroidUsbSupport::stop() {
  // A download under way ends now rather than holding the quit for as long as the server takes.
  m_downloader->stop();
  m_usbQueue.stop();
  m_installQueue.stop();
}

}  // namespace qel::host::app
