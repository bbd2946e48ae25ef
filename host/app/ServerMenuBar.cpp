#include "app/ServerMenuBar.hpp"

#include "sources/RecordedShortcuts.hpp"

namespace qel::host::app {
namespace {

ui::StreamedKind streamedKind(const video::CaptureSource& source) {
  if (source.as<video::CaptureSource::Window>())
    return ui::StreamedKind::window;
  if (source.as<video::CaptureSource::App>())
    return ui::StreamedKind::app;
  if (source.as<video::CaptureSource::Region>())
    return ui::StreamedKind::area;
  return ui::StreamedKind::display;
}

}  // namespace

ui::MenuBarState menuBarState(const server::PublishedState& published) {
  ui::MenuBarState state{
      .isAdvertising = published.isAdvertising,
      .connectedDeviceName = published.connectedDeviceName,
      .linkTransport = published.linkTransport,
      .isStreaming = published.isStreaming,
      .encodedFPS = published.encodedFPS,
      .pairingCode = published.pairingCode,
      .lastError = published.lastError,
      .streamedKind = streamedKind(published.activeSource),
      .streamedDescription = published.activeSource.description(),
      .shortcuts = {},
      .quality = published.quality,
      .requirePairingCode = published.requirePairingCode,
      .showFitButton = published.showFitButton,
      .pairedDeviceCount = published.pairedDeviceCount,
      .hostStats = published.hostStats,
      .displayNames = {},
  };
  for (const auto& [action, shortcut] : published.hotKeys)
    state.shortcuts.emplace(action, sources::displayString(shortcut));
  for (const auto& display : published.displays)
    state.displayNames.push_back(display.name);
  return state;
}

ui::MenuBarState ServerMenuBar::state() const {
  return menuBarState(m_server.published().state());
}

platform::Subscription ServerMenuBar::subscribe(std::function<void()> onChange) const {
  return m_server.published().subscribe(
      [onChange = std::move(onChange)](platform::ModelField) { onChange(); });
}

void ServerMenuBar::refreshPermissionState() {
  m_server.connection().refreshPermissionState();
}

void ServerMenuBar::disconnect() {
  m_server.connection().handshake().disconnectFromMenu();
}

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
