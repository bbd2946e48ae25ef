// The state the windows show, which the server's parts publish on the main thread: each
// assignment notifies its field, changed or not.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qel/wire_messages.hpp>

#include "platform/ChangeNotifier.hpp"
#include "platform/LinkTypes.hpp"
#include "protocol/SessionRecords.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/SettingKeys.hpp"
#include "settings/StreamQuality.hpp"
#include "ui/PermissionModel.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host {

using Quality = StreamQuality;
// The bit rate aimed at, in bits per second.
std::int64_t targetBitrate(Quality quality);
// The longest side of the captured picture in pixels; 0: no limit.
int longestCaptureSide(Quality quality);

enum class Published : std::uint8_t {
  isAdvertising,
  connectedDeviceName,
  linkTransport,
  isStreaming,
  displays,
  pairingCode,
  lastError,
  encodedFPS,
  hasScreenRecording,
  hasAccessibility,
  screenRecordingState,
  accessibilityState,
  quality,
  requirePairingCode,
  showFitButton,
  quickRegionWidth,
  quickRegionHeight,
  activeSource,
  pairedDeviceCount,
  hotKeys,
  hostStats,
};

struct PublishedState {
  bool isAdvertising = false;
  std::optional<std::string> connectedDeviceName;
  std::optional<LinkTransport> linkTransport;
  bool isStreaming = false;
  std::vector<DisplayInfo> displays;
  std::optional<std::string> pairingCode;
  std::optional<std::string> lastError;
  std::int64_t encodedFPS = 0;
  bool hasScreenRecording = false;
  bool hasAccessibility = false;
  ui::PermissionState screenRecordingState = ui::PermissionState::notGranted;
  ui::PermissionState accessibilityState = ui::PermissionState::notGranted;
  Quality quality = kStreamQuality.defaultValue;
  bool requirePairingCode = kRequirePairingCode.defaultValue;
  bool showFitButton = kShowFitButton.defaultValue;
  double quickRegionWidth = kQuickRegionWidth.defaultValue;
  double quickRegionHeight = kQuickRegionHeight.defaultValue;
  video::CaptureSource activeSource = video::CaptureSource::display(0);
  std::int64_t pairedDeviceCount = 0;
  std::map<HotKeyAction, RecordedShortcut> hotKeys;
  std::optional<wire::HostStatsMessage> hostStats;
};

// Main thread.
class PublishedModel {
 public:
  const PublishedState& state() const { return m_state; }
  platform::ChangeNotifier<Published>& changes() { return m_changes; }

  // Assigns one field and notifies it.
  template <auto Member, class V>
  void publish(Published field, V&& value) {
    m_state.*Member = std::forward<V>(value);
    m_changes.notify(field);
  }
  // The values the construction starts from, set before anyone can observe them.
  PublishedState& defaults() { return m_state; }

 private:
  PublishedState m_state;
  platform::ChangeNotifier<Published> m_changes;
};

}  // namespace qel::host
