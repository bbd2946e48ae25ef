// What lets an Android tablet on a cable reach the host: every 3 s, on its own queue, the bridge
// finds an adb, asks it for the attached devices, re-applies the reverse rule from each ready
// tablet's port 47810 to the cable port here, looks at the USB devices, decides the Android USB
// state and publishes it on the main thread. It stops the own copy's servers left over from an
// earlier run at its first tick, and the own copy's server at quit.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "android/AdbTool.hpp"
#include "android/AndroidUSBMonitor.hpp"
#include "platform/AppPaths.hpp"
#include "platform/ChildProcesses.hpp"
#include "platform/UsbDevices.hpp"
#include "ports/ServerPorts.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "runtime/TaskHandle.hpp"

namespace qel::host::android {

class USBBridge final : public ports::UsbBridgePort,
                        public std::enable_shared_from_this<USBBridge> {
 public:
  struct Services {
    runtime::Executor& main;
    runtime::Executor& queue;  // "qelhost.usb": every tick and every child runs here
    platform::ChildProcesses& processes;
    platform::UsbDevices& usbDevices;
    platform::AppPaths& paths;
    runtime::LogSink& logs;
    AndroidUSBMonitor& monitor;  // outlives the bridge
    // The folders an adb is looked for in between the Android SDK's and the own copy,
    // colon-separated; none: the search path, then /usr/local/bin and /usr/bin.
    std::optional<std::string> adbFolders = std::nullopt;
  };

  static constexpr double kTickSeconds = 3;

  // Starts nothing.
  static std::shared_ptr<USBBridge> make(Services services);
  ~USBBridge() override;

  // Main thread. A first tick at once, then one every 3 s; a second start changes nothing.
  void start() override;
  // Main thread, at quit: no tick after it; when the own copy's server was in use, runs its
  // kill-server (blocking up to 3 s and the drain time).
  void stopOwnServer() override;
  // Main thread. After any tick in progress, looks for an adb unless one is known; `done` runs
  // on the main thread with whether one is known now.
  void rescanADB(std::function<void(bool)> done) override;

 private:
  explicit USBBridge(Services services);

  // On the queue.
  void tick();
  void locateADB();
  void stopLeftoverServers();
  void publish(AndroidUSBState state);

  Services m_services;
  runtime::Logger m_log;
  // Main thread.
  std::unique_ptr<runtime::RepeatingTimer> m_timer;
  std::atomic<bool> m_polling{false};
  // The queue's alone.
  std::optional<std::filesystem::path> m_adbPath;
  bool m_ownADB = false;
  bool m_leftoverServersStopped = false;
  std::int64_t m_heldStreak = 0;
  // Written on the queue, read at quit on the main thread.
  std::mutex m_ownServerLock;
  std::optional<std::filesystem::path> m_ownServerADB;
};

}  // namespace qel::host::android
