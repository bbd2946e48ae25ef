// The state the windows show, which the server's parts publish on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qel/wire_messages.hpp>

#include "link/PeerConnection.hpp"
#include "platform/LinkTypes.hpp"
#include "ports/PermissionStates.hpp"
#include "protocol/SessionRecords.hpp"
#include "runtime/ObservableModel.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/SettingKeys.hpp"
#include "settings/StreamQuality.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

using Quality = settings::StreamQuality;
// The bit rate aimed at, in bits per second.
std::int64_t targetBitrate(server::Quality quality);
// The longest side of the captured picture in pixels; 0: no limit.
int longestCaptureSide(server::Quality quality);

struct PublishedState {
  bool isAdvertising = false;
  std::optional<std::string> connectedDeviceName;
  std::optional<link::LinkTransport> linkTransport;
  bool isStreaming = false;
  std::vector<protocol::DisplayInfo> displays;
  std::optional<std::string> pairingCode;
  std::optional<std::string> lastError;
  std::int64_t encodedFPS = 0;
  bool hasScreenRecording = false;
  bool hasAccessibility = false;
  ports::PermissionState screenRecordingState = ports::PermissionState::notGranted;
  ports::PermissionState accessibilityState = ports::PermissionState::notGranted;
  server::Quality quality = settings::kStreamQuality.defaultValue;
  bool requirePairingCode = settings::kRequirePairingCode.defaultValue;
  bool showFitButton = settings::kShowFitButton.defaultValue;
  double quickRegionWidth = settings::kQuickRegionWidth.defaultValue;
  double quickRegionHeight = settings::kQuickRegionHeight.defaultValue;
  video::CaptureSource activeSource = video::CaptureSource::display(0);
  std::int64_t pairedDeviceCount = 0;
  std::map<settings::HotKeyAction, settings::RecordedShortcut> hotKeys;
  std::optional<wire::HostStatsMessage> hostStats;
};

// Main thread: each assignment notifies, changed or not.
using PublishedModel = runtime::ObservableModel<PublishedState>;

}  // namespace qel::host::server
