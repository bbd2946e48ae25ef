// The server's settings: the stream quality and the pairing-code requirement kept in the synced
// store, and the global shortcuts (their rules in sources::GlobalShortcuts) with the action each
// runs. The paired devices are the connection session's, the local preferences their own part's.
#include "server/ServerController.hpp"

#include "settings/SyncedSettings.hpp"

namespace qel::host::server {
namespace {

constexpr std::array<std::int64_t, 3> kQualityBitrates{40'000'000, 25'000'000, 15'000'000};
constexpr std::array<int, 3> kQualityLongestSides{0, 2560, 1920};

std::size_t index(ServerController::Quality quality) {
  return static_cast<std::size_t>(quality);
}

}  // namespace

std::int64_t targetBitrate(server::Quality quality) {
  return kQualityBitrates.at(index(quality));
}

int longestCaptureSide(server::Quality quality) {
  return kQualityLongestSides.at(index(quality));
}

void ServerController::setQuality(server::Quality quality) {
  m_settings.set<&PublishedState::quality>(quality);
  applyQuality();
}

void ServerController::applyQuality() {
  settings::SyncedSettings(m_env.cloudStore).setQuality(m_pub.state().quality);
  m_components.encoder->applyBitrate(targetBitrate(m_pub.state().quality));
  // The capture size follows the quality only from a stream's start.
  if (m_pub.state().isStreaming)
    m_env.main.post(weakly([](ServerController& self) { self.m_stream->restart(); }));
}

void ServerController::setRequirePairingCode(bool required) {
  m_settings.set<&PublishedState::requirePairingCode>(required);
  saveRequirePairingCode();
}

void ServerController::saveRequirePairingCode() {
  settings::SyncedSettings(m_env.cloudStore)
      .setRequirePairingCode(m_pub.state().requirePairingCode);
}

void ServerController::loadSyncedSettings() {
  settings::SyncedSettings synced(m_env.cloudStore);
  // A stored quality is written back to both stores; without one nothing is stored.
  if (auto quality = synced.quality())
    setQuality(*quality);
  // A security setting is written back only from a value read, never from the default.
  const auto requireCode = synced.requirePairingCode();
  m_settings.set<&PublishedState::requirePairingCode>(
      requireCode.value_or(settings::kRequirePairingCode.defaultValue));
  if (requireCode)
    saveRequirePairingCode();
  m_env.cloudStore.onExternalChange =
      weakly([](ServerController& self, const std::vector<std::string>& keys) {
        self.reloadSyncedSettings(keys);
      });
  m_components.encoder->applyBitrate(targetBitrate(m_pub.state().quality));
}

void ServerController::reloadSyncedSettings(const std::vector<std::string>& changedKeys) {
  settings::SyncedSettings synced(m_env.cloudStore);
  if (settings::kStreamQuality.isNamedIn(changedKeys))
    if (auto quality = synced.quality(); quality && *quality != m_pub.state().quality)
      setQuality(*quality);
  if (settings::kRequirePairingCode.isNamedIn(changedKeys)) {
    const auto requireCode = synced.requirePairingCode();
    m_settings.set<&PublishedState::requirePairingCode>(
        requireCode.value_or(settings::kRequirePairingCode.defaultValue));
    if (requireCode)
      saveRequirePairingCode();
  }
  // The paired devices are read afresh at each hello; the count waits for the next change here.
}

void ServerController::forgetPairedDevices() {
  m_connection->forgetPairedDevices();
}

void ServerController::setShowFitButton(bool show) {
  m_preferences->setShowFitButton(show);
}

void ServerController::setQuickRegionWidth(double width) {
  m_preferences->setQuickRegionWidth(width);
}

void ServerController::setQuickRegionHeight(double height) {
  m_preferences->setQuickRegionHeight(height);
}

void ServerController::loadHotKeys() {
  // Made here, once the server is shared: a press reaches it only through a weak handle.
  m_shortcuts = std::make_unique<sources::GlobalShortcuts>(
      m_ports.hotKeys, *m_env.platform.userDefaults,
      weakly([](ServerController& self, settings::HotKeyAction action) {
        self.hotKeyPressed(action);
      }));
  m_settings.set<&PublishedState::hotKeys>(m_shortcuts->load());
}

void ServerController::restoreDefaultHotKeys() {
  m_settings.set<&PublishedState::hotKeys>(m_shortcuts->restoreDefaults());
}

std::optional<std::string> ServerController::assignHotKey(settings::HotKeyAction action,
                                                          settings::RecordedShortcut shortcut) {
  auto assigned = m_shortcuts->assign(m_pub.state().hotKeys, action, shortcut);
  if (!assigned)
    return assigned.error();
  m_settings.set<&PublishedState::hotKeys>(std::move(*assigned));
  return std::nullopt;
}

void ServerController::hotKeyPressed(settings::HotKeyAction action) {
  // The open picker's own shortcut on the same combination wins: its area button closes it with
  // its choice, where the global action would leave it open with the choice pending.
  if (const auto bound = m_pub.state().hotKeys.find(action);
      bound != m_pub.state().hotKeys.end() && m_ports.sourcePicker.takeShortcut(bound->second))
    return;
  switch (action) {
    case settings::HotKeyAction::picker:
      m_sourceChoice->showSourcePicker();
      break;
    case settings::HotKeyAction::region:
      m_sourceChoice->showRegionSelector();
      break;
    case settings::HotKeyAction::quickRegion:
      m_sourceChoice->startQuickRegion();
      break;
    case settings::HotKeyAction::fullDisplay:
      m_sourceChoice->streamFullDisplay();
      break;
  }
}

}  // namespace qel::host::server
