// The four global shortcuts and the shortcut a user records for one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "platform/KeyCodes.hpp"
#include "qel/enum_names.hpp"

namespace qel::host::settings {

enum class HotKeyAction : std::uint8_t { picker, region, quickRegion, fullDisplay };
inline constexpr std::array<HotKeyAction, 4> kAllHotKeyActions{
    HotKeyAction::picker, HotKeyAction::region, HotKeyAction::quickRegion,
    HotKeyAction::fullDisplay};
consteval auto wire_names(HotKeyAction) {
  return std::to_array<std::string_view>({"picker", "region", "quickRegion", "fullDisplay"});
}
inline std::string_view rawValue(HotKeyAction action) {
  return enum_name(action);
}
inline std::optional<HotKeyAction> hotKeyActionFrom(std::string_view raw) {
  return enum_from_name<HotKeyAction>(raw);
}
// What the action is called where people read it ("Open source picker"); not translated.
std::string_view hotKeyTitle(HotKeyAction action);

// A key code of the host's key vocabulary and a modifier mask in the host's hot-key bits.
struct RecordedShortcut {
  static constexpr std::uint32_t kCommand = platform::keycodes::kHotKeyCommand,
                                 kShift = platform::keycodes::kHotKeyShift,
                                 kOption = platform::keycodes::kHotKeyOption,
                                 kControl = platform::keycodes::kHotKeyControl;
  std::uint32_t keyCode = 0;
  std::uint32_t carbonModifiers = 0;
  bool operator==(const RecordedShortcut&) const = default;
};

// A shortcut for each action, in the order of kAllHotKeyActions.
using HotKeyShortcuts = std::array<RecordedShortcut, kAllHotKeyActions.size()>;
// What each action is bound to until the user binds it otherwise: control, option and command
// with P, R, A or F (their key codes).
inline constexpr std::uint32_t kControlOptionCommand =
    RecordedShortcut::kControl | RecordedShortcut::kOption | RecordedShortcut::kCommand;
inline constexpr HotKeyShortcuts kDefaultShortcuts{
    RecordedShortcut{35, kControlOptionCommand}, RecordedShortcut{15, kControlOptionCommand},
    RecordedShortcut{0, kControlOptionCommand}, RecordedShortcut{3, kControlOptionCommand}};
RecordedShortcut defaultShortcut(HotKeyAction action);

// The shortcut of each action.
using HotKeyBindings = std::map<HotKeyAction, RecordedShortcut>;

}  // namespace qel::host::settings
