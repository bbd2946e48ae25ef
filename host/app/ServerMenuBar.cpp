/*
 * Hands each menu window control straight to the server controller it holds, with nothing kept or
 * checked here.
 */
#include "app/ServerMenuBar.hpp"

namespace qel::host::app {

void ServerMenuBar::refreshPermissionState() {
  m_server.refreshPermissionState();
}

void ServerMenuBar::disconnect() {
  m_server.disconnectTablet();
}

// Choosing a source from the menu takes the same path as pressing that action's hot key.
void ServerMenuBar::chooseSource(settings::HotKeyAction action) {
  m_server.hotKeyPressed(action);
}

void ServerMenuBar::setQuality(settings::StreamQuality quality) {
  m_server.setQuality(quality);
}

void ServerMenuBar::setRequirePairingCode(bool required) {
  m_server.setRequirePairingCode(required);
}

void ServerMenuBar::setShowFitButton(bool show) {
  m_server.setShowFitButton(show);
}

void ServerMenuBar::forgetPairedDevices() {
  m_server.forgetPairedDevices();
}

}  // namespace qel::host::app
