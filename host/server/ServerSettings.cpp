// The server's settings: the stream quality and the pairing-code requirement kept in the synced
// store, the paired-device count derived from it, and the global shortcuts kept in the user
// defaults.
#include <set>

#include "server/ServerController.hpp"
#include "server/internal/ServerObserver.hpp"
#include "settings/HotKeySettings.hpp"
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
  m_pub.set<&PublishedState::quality>(quality);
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
  m_pub.set<&PublishedState::requirePairingCode>(required);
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
  setRequirePairingCode(synced.requirePairingCode());
  const auto paired = synced.pairedDevices();
  m_pub.set<&PublishedState::pairedDeviceCount>(
      static_cast<std::int64_t>(std::set<std::string>(paired.begin(), paired.end()).size()));
  m_env.cloudStore.onExternalChange =
      weakly([](ServerController& self, const std::vector<std::string>& keys) {
        self.reloadSyncedSettings(keys);
      });
  m_components.encoder->applyBitrate(targetBitrate(m_pub.state().quality));
  note("synced settings");
}

void ServerController::reloadSyncedSettings(const std::vector<std::string>& changedKeys) {
  settings::SyncedSettings synced(m_env.cloudStore);
  if (settings::kStreamQuality.isNamedIn(changedKeys))
    if (auto quality = synced.quality(); quality && *quality != m_pub.state().quality)
      setQuality(*quality);
  if (settings::kRequirePairingCode.isNamedIn(changedKeys))
    setRequirePairingCode(synced.requirePairingCode());
  // The paired devices are read afresh at each hello; the count waits for the next change here.
}

void ServerController::loadHotKeys() {
  m_pub.set<&PublishedState::hotKeys>(host::settings::loadHotKeys(*m_env.platform.userDefaults));
  // A refused registration leaves the shortcut shown but idle until it is assigned again.
  for (auto action : settings::kAllHotKeyActions)
    m_ports.hotKeys.registerHotKey(
        settings::rawValue(action), m_pub.state().hotKeys.at(action),
        weakly([action](ServerController& self) { self.hotKeyPressed(action); }));
  note("hot keys");
}

void ServerController::hotKeyPressed(settings::HotKeyAction action) {
  // The source actions come with the picker and area tools.
  (void)action;
}

}  // namespace qel::host::server
