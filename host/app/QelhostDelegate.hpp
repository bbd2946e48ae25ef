// The application's delegate: owns the one server, made the first time anyone asks for it, wires
// the windows to it once launching has finished, and stops the program's own adb server at quit.
// Main thread.
#pragma once

#include <functional>
#include <memory>

#include "ports/AppPorts.hpp"
#include "server/ServerController.hpp"

namespace qel::host::app {

class QelhostDelegate {
 public:
  using MakeServer = std::function<std::shared_ptr<server::ServerController>()>;
  // Makes no server yet. The ports outlive the delegate.
  QelhostDelegate(MakeServer makeServer, ports::AppWindowsPort& appWindows,
                  ports::AndroidUsbMonitorPort& androidUsb);
  // endServer()
  ~QelhostDelegate();
  QelhostDelegate(const QelhostDelegate&) = delete;
  QelhostDelegate& operator=(const QelhostDelegate&) = delete;

  // The server, made on the first call and kept until the delegate ends.
  server::ServerController& server();
  bool hasServer() const { return m_server != nullptr; }

  // Stops the server's network queue, then lets go of the server here, on the main thread. What
  // else holds it (a job waiting on the main queue) ends it when it lets go.
  void endServer();

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

 private:
  MakeServer m_makeServer;
  ports::AppWindowsPort& m_appWindows;
  ports::AndroidUsbMonitorPort& m_androidUsb;
  std::shared_ptr<server::ServerController> m_server;
};

}  // namespace qel::host::app
