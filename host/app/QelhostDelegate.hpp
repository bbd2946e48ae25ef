// The application's delegate: owns the one server, made the first time anyone asks for it, wires
// the windows to it once launching has finished, and stops the program's own adb server at quit.
// Main thread.
#pragma once

#include <functional>
#include <memory>

#include "ports/AppPorts.hpp"
#include "server/ServerController.hpp"

namespace qel::host {

class QelhostDelegate {
 public:
  using MakeServer = std::function<std::shared_ptr<ServerController>()>;
  // Makes no server yet. The ports outlive the delegate.
  QelhostDelegate(MakeServer makeServer, AppWindowsPort& appWindows,
                  AndroidUsbMonitorPort& androidUsb);
  // Stops the server's network queue, then ends the server here, on the main thread.
  ~QelhostDelegate();
  QelhostDelegate(const QelhostDelegate&) = delete;
  QelhostDelegate& operator=(const QelhostDelegate&) = delete;

  // The server, made on the first call and kept until the delegate ends.
  ServerController& server();
  bool hasServer() const { return m_server != nullptr; }

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

 private:
  MakeServer m_makeServer;
  AppWindowsPort& m_appWindows;
  AndroidUsbMonitorPort& m_androidUsb;
  std::shared_ptr<ServerController> m_server;
};

}  // namespace qel::host
