/*
 * Passes the settings window's changes to the server controller, and those about staying available
 * or opening at login to its headless support instead.
 */
#include "app/ServerSettings.hpp"

namespace qel::host::app {

// Persistent content capture is asked of the headless support once here, so later reads never ask
// again.
ServerSettings::ServerSettings(server::ServerController& server)
    : m_server(server),
      m_hasPersistentContentCapture(server.headless().hasPersistentContentCapture()) {}

// The server's optional text answer for the assignment is passed back unchanged.
std::optional<std::string> ServerSettings::assignHotKey(settings::HotKeyAction action,
                                                        settings::RecordedShortcut shortcut) {
  return m_server.assignHotKey(action, shortcut);
}

void ServerSettings::restoreDefaultHotKeys() {
  m_server.restoreDefaultHotKeys();
}

void ServerSettings::setQuickRegionWidth(double width) {
  m_server.setQuickRegionWidth(width);
}

void ServerSettings::setQuickRegionHeight(double height) {
  m_server.setQuickRegionHeight(height);
}

void ServerSettings::setKeepAvailable(bool keepAvailable) {
  m_server.headless().setKeepAvailable(keepAvailable);
}

void ServerSettings::setOpensAtLogin(bool opensAtLogin) {
  m_server.headless().setOpensAtLogin(opensAtLogin);
}

}  // namespace qel::host::app
