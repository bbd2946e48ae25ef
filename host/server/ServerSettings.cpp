// The server's settings: the stream quality and the pairing-code requirement kept in the synced
// store, the paired-device count derived from it, and the global shortcuts kept in the user
// defaults.
#include <set>

#include <qel/json.hpp>

#include "server/ServerController.hpp"
#include "server/internal/ServerObserver.hpp"

namespace qel::host {
namespace {

constexpr std::array<std::string_view, 3> kQualityNames{"retina", "balanced", "performance"};
constexpr std::array<std::int64_t, 3> kQualityBitrates{40'000'000, 25'000'000, 15'000'000};
constexpr std::array<int, 3> kQualityLongestSides{0, 2560, 1920};

std::size_t index(ServerController::Quality quality) {
  return static_cast<std::size_t>(quality);
}

std::optional<std::uint32_t> unsigned32(const json::Value& value) {
  if (value.kind() != json::Value::Kind::Unsigned || value.as_unsigned() > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::uint32_t>(value.as_unsigned());
}

// The stored shortcuts by action name; empty when the text is not an object of shortcut objects
// throughout (one bad member spoils them all).
std::map<std::string, RecordedShortcut> decodeHotKeys(std::string_view text) {
  auto parsed = json::parse_value(text);
  if (!parsed || parsed->kind() != json::Value::Kind::Object)
    return {};
  std::map<std::string, RecordedShortcut> shortcuts;
  for (const auto& [name, value] : parsed->as_object()) {
    if (value.kind() != json::Value::Kind::Object)
      return {};
    const auto& members = value.as_object();
    const auto keyCode = members.find("keyCode");
    const auto modifiers = members.find("carbonModifiers");
    if (keyCode == members.end() || modifiers == members.end())
      return {};
    const auto code = unsigned32(keyCode->second);
    const auto mask = unsigned32(modifiers->second);
    if (!code || !mask)
      return {};
    shortcuts[name] = RecordedShortcut{*code, *mask};
  }
  return shortcuts;
}

}  // namespace

std::string_view ServerController::rawValue(Quality quality) {
  return kQualityNames.at(index(quality));
}

std::optional<ServerController::Quality> ServerController::qualityFrom(std::string_view raw) {
  for (std::size_t i = 0; i < kQualityNames.size(); ++i)
    if (kQualityNames[i] == raw)
      return static_cast<Quality>(i);
  return std::nullopt;
}

std::int64_t ServerController::targetBitrate(Quality quality) {
  return kQualityBitrates.at(index(quality));
}

int ServerController::longestCaptureSide(Quality quality) {
  return kQualityLongestSides.at(index(quality));
}

void ServerController::setQuality(Quality quality) {
  m_pub.set<&PublishedState::quality>(quality);
  applyQuality();
}

void ServerController::applyQuality() {
  m_env.cloudStore.setString("sync.macQuality", std::string(rawValue(m_pub.state().quality)));
  m_encoder->applyBitrate(targetBitrate(m_pub.state().quality));
  // The capture size follows the quality only from a stream's start.
  if (m_pub.state().isStreaming)
    m_env.main.post(weakly(
        [](ServerController& self) { self.startStreaming(self.m_pub.state().activeSource); }));
}

void ServerController::setRequirePairingCode(bool required) {
  m_pub.set<&PublishedState::requirePairingCode>(required);
  saveRequirePairingCode();
}

void ServerController::saveRequirePairingCode() {
  const std::string_view text = m_pub.state().requirePairingCode ? "true" : "false";
  m_env.cloudStore.setData("sync.macRequireCode", platform::Bytes(text.begin(), text.end()));
}

void ServerController::loadSyncedSettings() {
  auto& cloud = m_env.cloudStore;
  // A stored quality is written back to both stores; without one nothing is stored.
  if (auto raw = cloud.string("sync.macQuality"))
    if (auto quality = qualityFrom(*raw))
      setQuality(*quality);
  setRequirePairingCode(cloud.decodedValue<bool>("sync.macRequireCode").value_or(false));
  const auto paired = cloud.decodedValue<std::vector<std::string>>("sync.pairedDevices")
                          .value_or(std::vector<std::string>{});
  m_pub.set<&PublishedState::pairedDeviceCount>(
      static_cast<std::int64_t>(std::set<std::string>(paired.begin(), paired.end()).size()));
  cloud.onExternalChange = weakly([](ServerController& self, const std::vector<std::string>& keys) {
    self.reloadSyncedSettings(keys);
  });
  m_encoder->applyBitrate(targetBitrate(m_pub.state().quality));
  note("synced settings");
}

void ServerController::reloadSyncedSettings(const std::vector<std::string>& changedKeys) {
  auto changed = [&](std::string_view key) {
    return std::find(changedKeys.begin(), changedKeys.end(), key) != changedKeys.end();
  };
  auto& cloud = m_env.cloudStore;
  if (changed("sync.macQuality"))
    if (auto raw = cloud.string("sync.macQuality"))
      if (auto quality = qualityFrom(*raw); quality && *quality != m_pub.state().quality)
        setQuality(*quality);
  if (changed("sync.macRequireCode"))
    setRequirePairingCode(cloud.decodedValue<bool>("sync.macRequireCode").value_or(false));
  // The paired devices are read afresh at each hello; the count waits for the next change here.
}

void ServerController::loadHotKeys() {
  std::map<std::string, RecordedShortcut> stored;
  if (auto data = m_env.platform.userDefaults->data("hotKeys"))
    stored =
        decodeHotKeys(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  auto shortcuts = m_pub.state().hotKeys;
  for (auto action : kAllHotKeyActions) {
    const auto found = stored.find(std::string(host::rawValue(action)));
    shortcuts[action] = found != stored.end() ? found->second : defaultShortcut(action);
  }
  m_pub.set<&PublishedState::hotKeys>(std::move(shortcuts));
  // A refused registration leaves the shortcut shown but idle until it is assigned again.
  for (auto action : kAllHotKeyActions)
    m_ports.hotKeys.registerHotKey(
        host::rawValue(action), m_pub.state().hotKeys.at(action),
        weakly([action](ServerController& self) { self.hotKeyPressed(action); }));
  note("hot keys");
}

void ServerController::hotKeyPressed(HotKeyAction action) {
  // The source actions come with the picker and area tools.
  (void)action;
}

}  // namespace qel::host
