// Every setting the host keeps, with the key it is stored under, the type it reads as and the
// value it has while nothing usable is stored. Nothing else spells a key. Where each is kept:
// this machine's user defaults, or the synced store (CloudStore, which mirrors it into the user
// defaults). The stores that read and write them: LocalSettings.hpp, HotKeySettings.hpp and
// SyncedSettings.hpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.hpp"
#include "settings/HotKeyTypes.hpp"
#include "settings/StreamQuality.hpp"

namespace qel::host::settings {

template <class T>
struct Setting {
  std::string_view key;
  T defaultValue;

  // Whether a change that named `keys` touched this setting.
  bool isNamedIn(std::span<const std::string> keys) const {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  }
};

// A display and an area of it, in points from the display's top-left corner: what the area
// tools answer, and the area streamed last.
struct ScreenArea {
  std::uint32_t displayID = 0;
  base::RectD rect;
  bool operator==(const ScreenArea&) const = default;
};

// This machine's user defaults.
inline constexpr Setting<bool> kShowFitButton{"showFitButton", true};
inline constexpr Setting<double> kQuickRegionWidth{"quickRegionWidth", 960};
inline constexpr Setting<double> kQuickRegionHeight{"quickRegionHeight", 720};
// Whether the machine is kept from idle sleep for the tablet.
inline constexpr Setting<bool> kKeepAvailable{"keepAvailable", false};
// Counts the machine as having no screen whatever its displays are.
inline constexpr Setting<bool> kForceHeadless{"forceHeadless", false};
// Whether the pen gets a tablet device of its own (pressure, tilt, the eraser) where the system
// allows one; read once at start-up.
inline constexpr Setting<bool> kPenTabletDevice{"penTabletDevice", true};
// Data: a JSON object of shortcut objects by action name.
inline constexpr Setting<HotKeyShortcuts> kHotKeys{"hotKeys", kDefaultShortcuts};
// An array of five numbers: display, x, y, width, height.
inline constexpr Setting<std::optional<ScreenArea>> kLastRegion{"lastRegion", std::nullopt};
// A string: the address of the server the program's own adb is downloaded from (Google's SDK
// download server; tests name one of their own).
inline constexpr Setting<std::string_view> kADBDownloadServer{"adbDownloadServer",
                                                              "https://dl.google.com"};

// Data: a window's frame as the window toolkit saves it, under the window's identifier.
inline std::string windowFrameKey(std::string_view identifier) {
  return "windowFrame." + std::string(identifier);
}

// The synced store.
// A string: the quality's name.
inline constexpr Setting<StreamQuality> kStreamQuality{"sync.macQuality", StreamQuality::balanced};
// Data: JSON true or false.
inline constexpr Setting<bool> kRequirePairingCode{"sync.macRequireCode", false};
// Data: a JSON array of the device ids of the tablets paired so far.
inline const Setting<std::vector<std::string>> kPairedDevices{"sync.pairedDevices", {}};

}  // namespace qel::host::settings
