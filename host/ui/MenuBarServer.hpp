// What the menu window shows of the server and what its controls ask of it. The program adapts its
// server to this; the window's tests give it a server of their own. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qel/wire_messages.hpp>

#include "link/PeerConnection.hpp"
#include "platform/Types.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/StreamQuality.hpp"

namespace qel::host::ui {

// What kind of thing is being streamed: each has its own symbol.
enum class StreamedKind : std::uint8_t { display, window, app, area };

struct MenuBarState {
  bool isAdvertising = false;
  std::optional<std::string> connectedDeviceName;
  std::optional<link::LinkTransport> linkTransport;
  bool isStreaming = false;
  std::int64_t encodedFPS = 0;
  std::optional<std::string> pairingCode;
  std::optional<std::string> lastError;
  StreamedKind streamedKind = StreamedKind::display;
  std::string streamedDescription;
  // The shortcut of each source action as the user reads it; an action without one is absent.
  std::map<settings::HotKeyAction, std::string> shortcuts;
  settings::StreamQuality quality = settings::StreamQuality::balanced;
  bool requirePairingCode = false;
  bool showFitButton = false;
  std::int64_t pairedDeviceCount = 0;
  std::optional<wire::HostStatsMessage> hostStats;
  std::vector<std::string> displayNames;
};

class MenuBarServer {
 public:
  virtual ~MenuBarServer() = default;

  virtual MenuBarState state() const = 0;
  // `onChange` runs after each change of what `state` answers, until the subscription ends.
  virtual platform::Subscription subscribe(std::function<void()> onChange) const = 0;

  // The server's copy of the permission states taken afresh.
  virtual void refreshPermissionState() = 0;
  // Goodbye to the connected tablet and its link closed shortly after; nothing without one.
  virtual void disconnect() = 0;
  // What a source action's global shortcut does: the source picker, the area selector, the
  // quick-stamp area or the main display whole.
  virtual void chooseSource(settings::HotKeyAction action) = 0;
  virtual void setQuality(settings::StreamQuality quality) = 0;
  virtual void setRequirePairingCode(bool required) = 0;
  virtual void setShowFitButton(bool show) = 0;
  virtual void forgetPairedDevices() = 0;
};

}  // namespace qel::host::ui
