// The program's Android USB support over the real platform: the monitor and the adb download
// that the setup checklist shows, and the bridge the server starts once its cable listener is
// up. Main thread; made before the server and ended after it.
#pragma once

#include <memory>

#include "android/ADBDownloadModel.hpp"
#include "android/AndroidUSBMonitor.hpp"
#include "android/PlatformToolsDownload.hpp"
#include "android/USBBridge.hpp"
#include "context/HostContext.hpp"
#include "platform/ArchiveReader.hpp"
#include "platform/HttpDownloader.hpp"
#include "runtime/QueueProvider.hpp"

namespace qel::host::app {

// When set, the only folders (colon-separated) an adb is looked for in besides the Android SDK's
// and the program's own copy: in place of the search path, /usr/local/bin and /usr/bin. The
// tests' programs get it empty, so that they never start the machine's adb server.
inline constexpr char kADBFoldersVariable[] = "QELHOST_ADB_FOLDERS";

class AndroidUsbSupport {
 public:
  // The context and the queues outlive it.
  AndroidUsbSupport(context::HostContext& host, runtime::QueueProvider& queues);
  // stop()
  ~AndroidUsbSupport();
  AndroidUsbSupport(const AndroidUsbSupport&) = delete;
  AndroidUsbSupport& operator=(const AndroidUsbSupport&) = delete;

  android::AndroidUSBMonitor& monitor() { return m_monitor; }
  android::ADBDownloadModel& download() { return *m_download; }
  android::USBBridge& bridge() { return *m_bridge; }

  // Ends a download under way (its partial file removed), then stops its queues, waiting for a
  // poll or an installation step under way, so that nothing runs on them once the platform they
  // use is gone. Idempotent.
  void stop();

 private:
  runtime::SerialQueue& m_usbQueue;
  runtime::SerialQueue& m_installQueue;
  std::unique_ptr<platform::HttpDownloader> m_downloader;
  std::unique_ptr<platform::ArchiveReader> m_archives;
  android::AndroidUSBMonitor m_monitor;
  std::unique_ptr<android::ADBDownloadModel> m_download;
  std::shared_ptr<android::USBBridge> m_bridge;
};

}  // namespace qel::host::app
