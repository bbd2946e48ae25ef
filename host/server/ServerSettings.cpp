// The server's settings: the stream quality and the pairing-code requirement kept in the synced
// store, the paired-device count derived from it, and the global shortcuts kept in the user
// defaults.
#include <set>

#include <qel/modifiers.hpp>

#include "input/KeyCombinations.hpp"
#include "server/ServerController.hpp"
#include "server/internal/ServerObserver.hpp"
#include "settings/HotKeySettings.hpp"
#include "settings/LocalSettings.hpp"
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
  // A security setting is written back only from a value read, never from the default.
  const auto requireCode = synced.requirePairingCode();
  m_pub.set<&PublishedState::requirePairingCode>(
      requireCode.value_or(settings::kRequirePairingCode.defaultValue));
  if (requireCode)
    saveRequirePairingCode();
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
  if (settings::kRequirePairingCode.isNamedIn(changedKeys)) {
    const auto requireCode = synced.requirePairingCode();
    m_pub.set<&PublishedState::requirePairingCode>(
        requireCode.value_or(settings::kRequirePairingCode.defaultValue));
    if (requireCode)
      saveRequirePairingCode();
  }
  // The paired devices are read afresh at each hello; the count waits for the next change here.
}

void ServerController::forgetPairedDevices() {
  settings::SyncedSettings(m_env.cloudStore).setPairedDevices({});
  m_pub.set<&PublishedState::pairedDeviceCount>(0);
}

void ServerController::setShowFitButton(bool show) {
  m_pub.set<&PublishedState::showFitButton>(show);
  applyShowFitButton();
}

void ServerController::applyShowFitButton() {
  settings::saveSetting(*m_env.platform.userDefaults, settings::kShowFitButton,
                        m_pub.state().showFitButton);
  m_ports.fitButton.setEnabled(m_pub.state().showFitButton);
}

void ServerController::setQuickRegionWidth(double width) {
  m_pub.set<&PublishedState::quickRegionWidth>(width);
  settings::saveSetting(*m_env.platform.userDefaults, settings::kQuickRegionWidth, width);
}

void ServerController::setQuickRegionHeight(double height) {
  m_pub.set<&PublishedState::quickRegionHeight>(height);
  settings::saveSetting(*m_env.platform.userDefaults, settings::kQuickRegionHeight, height);
}

void ServerController::loadHotKeys() {
  m_pub.set<&PublishedState::hotKeys>(host::settings::loadHotKeys(*m_env.platform.userDefaults));
  // A refused registration leaves the shortcut shown but idle until it is assigned again.
  for (auto action : settings::kAllHotKeyActions)
    registerHotKey(action, m_pub.state().hotKeys.at(action));
  note("hot keys");
}

int ServerController::registerHotKey(settings::HotKeyAction action,
                                     settings::RecordedShortcut shortcut) {
  return m_ports.hotKeys.registerHotKey(
      settings::rawValue(action), shortcut,
      weakly([action](ServerController& self) { self.hotKeyPressed(action); }));
}

void ServerController::restoreDefaultHotKeys() {
  auto bindings = m_pub.state().hotKeys;
  for (auto action : settings::kAllHotKeyActions) {
    bindings[action] = settings::defaultShortcut(action);
    registerHotKey(action, bindings[action]);
  }
  m_pub.set<&PublishedState::hotKeys>(std::move(bindings));
  saveHotKeys();
}

std::optional<std::string> ServerController::assignHotKey(settings::HotKeyAction action,
                                                          settings::RecordedShortcut shortcut) {
  using settings::RecordedShortcut;
  constexpr auto kShortcutModifiers =
      RecordedShortcut::kCommand | RecordedShortcut::kOption | RecordedShortcut::kControl;
  if ((shortcut.carbonModifiers & kShortcutModifiers) == 0)
    return "Include at least one of " + input::modifiersLabel(modifiers::kCommand) + ", " +
           input::modifiersLabel(modifiers::kOption) + " or " +
           input::modifiersLabel(modifiers::kControl) + " so normal typing isn't intercepted.";
  const auto& bindings = m_pub.state().hotKeys;
  for (auto other : settings::kAllHotKeyActions) {
    if (other == action)
      continue;
    if (const auto bound = bindings.find(other);
        bound != bindings.end() && bound->second == shortcut)
      return "Already assigned to “" + std::string(settings::hotKeyTitle(other)) + "”.";
  }
  if (m_ports.hotKeys.isSystemShortcut(shortcut))
    return "That combination is one of the desktop's own shortcuts (see the keyboard shortcuts in "
           "your desktop's settings).";
  if (registerHotKey(action, shortcut) != 0) {
    // The name lost its shortcut with the refused registration: the earlier one comes back.
    if (const auto bound = bindings.find(action); bound != bindings.end())
      registerHotKey(action, bound->second);
    return "The X server refused that combination — most likely another program already uses "
           "it.";
  }
  auto changed = bindings;
  changed[action] = shortcut;
  m_pub.set<&PublishedState::hotKeys>(std::move(changed));
  saveHotKeys();
  return std::nullopt;
}

void ServerController::saveHotKeys() {
  settings::saveHotKeys(*m_env.platform.userDefaults, m_pub.state().hotKeys);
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
