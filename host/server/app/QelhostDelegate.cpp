#include "server/app/QelhostDelegate.hpp"

namespace qel::host {

QelhostDelegate::QelhostDelegate(MakeServer makeServer, AppWindowsPort& appWindows,
                                 AndroidUsbMonitorPort& androidUsb)
    : m_makeServer(std::move(makeServer)), m_appWindows(appWindows), m_androidUsb(androidUsb) {}

ServerController& QelhostDelegate::server() {
  if (!m_server)
    m_server = m_makeServer();
  return *m_server;
}

void QelhostDelegate::applicationDidFinishLaunching() {
  m_appWindows.setProfiles(&server().profiles());
  m_appWindows.showSetupIfNeeded();
  AppWindowsPort* windows = &m_appWindows;
  m_androidUsb.onNeedsADB = [windows] { windows->showSetup(); };
  server().onOpenSetup = [windows] { windows->showSetup(); };
}

void QelhostDelegate::applicationWillTerminate() {
  // Only the adb server is ended: sockets, listeners and the stream end with the process.
  server().usbBridge().stopOwnServer();
}

}  // namespace qel::host
