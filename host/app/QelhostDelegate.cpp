#include "app/QelhostDelegate.hpp"

namespace qel::host::app {

QelhostDelegate::QelhostDelegate(MakeServer makeServer, ports::AppWindowsPort& appWindows,
                                 ports::AndroidUsbMonitorPort& androidUsb)
    : m_makeServer(std::move(makeServer)), m_appWindows(appWindows), m_androidUsb(androidUsb) {}

QelhostDelegate::~QelhostDelegate() {
  endServer();
}

void QelhostDelegate::endServer() {
  if (!m_server)
    return;
  // A tablet's message is handled on the network queue holding the server: stopped first, no
  // such call can be the last holder, which would end the server on that thread while the ports
  // and queues it uses are ending here.
  m_server->networkQueue().stop();
  m_server.reset();
}

server::ServerController& QelhostDelegate::server() {
  if (!m_server)
    m_server = m_makeServer();
  return *m_server;
}

void QelhostDelegate::applicationDidFinishLaunching() {
  m_appWindows.setProfiles(&server().profiles());
  m_appWindows.showSetupIfNeeded();
  host::ports::AppWindowsPort* windows = &m_appWindows;
  m_androidUsb.onNeedsADB = [windows] { windows->showSetup(); };
  server().requests().onOpenSetup = [windows] { windows->showSetup(); };
}

void QelhostDelegate::applicationWillTerminate() {
  // Only the adb server is ended: sockets, listeners and the stream end with the process.
  server().usbBridge().stopOwnServer();
}

}  // namespace qel::host::app
