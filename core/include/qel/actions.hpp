// What a tablet does for a multi-finger tap, for the pen while fingers rest on the screen, and for
// the pen's own controls, given the front application's profile. A profile may leave any of these
// out; each place then has a fixed default. For the pencil's double tap and squeeze it also decides
// whether the tablet's own pencil setting or the profile applies.
//
// Everything here is a pure function of its arguments, never fails and may run on any thread.
// Actions stored in a profile are answered as stored, unknown types and names included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "qel/enum_names.hpp"
#include "qel/json.hpp"
#include "qel/profile.hpp"

namespace qel::actions {

// Where an action sits in a profile: gestures.tap2 ... gestures.fingerPen3, pen.doubleTap ...
// pen.eraserEnd.
enum class ActionSlot : std::uint8_t {
  Tap2,
  Tap3,
  Tap4,
  FingerPen1,
  FingerPen2,
  FingerPen3,
  DoubleTap,
  Squeeze,
  LowerButton,
  UpperButton,
  EraserEnd,
};
consteval auto wire_names(ActionSlot) {
  return std::to_array<std::string_view>({"tap2", "tap3", "tap4", "fingerPen1", "fingerPen2",
                                          "fingerPen3", "doubleTap", "squeeze", "lowerButton",
                                          "upperButton", "eraserEnd"});
}

enum class PencilGesture : std::uint8_t { DoubleTap, Squeeze };
consteval auto wire_names(PencilGesture) {
  return std::to_array<std::string_view>({"doubleTap", "squeeze"});
}

// The tablet's own pencil setting.
enum class PencilSystemPreference : std::uint8_t {
  Ignore,
  SwitchEraser,
  SwitchPrevious,
  ShowColorPalette,
  ShowInkAttributes,
  ShowContextualPalette,
  RunSystemShortcut,
  Unknown,
};
consteval auto wire_names(PencilSystemPreference) {
  return std::to_array<std::string_view>({"ignore", "switchEraser", "switchPrevious",
                                          "showColorPalette", "showInkAttributes",
                                          "showContextualPalette", "runSystemShortcut", "unknown"});
}

// What the client does for a pencil gesture: nothing, swap between pen and eraser, go back to the
// previous tool, show its palette of Quick Keys, or run a profile action.
struct Nothing {
  bool operator==(const Nothing&) const = default;
};
struct EraserSwap {
  bool operator==(const EraserSwap&) const = default;
};
struct PreviousTool {
  bool operator==(const PreviousTool&) const = default;
};
struct Palette {
  bool operator==(const Palette&) const = default;
};
struct Perform {
  profile::ProfileAction action;

  bool operator==(const Perform&) const = default;
};
using PencilResponse = std::variant<Nothing, EraserSwap, PreviousTool, Palette, Perform>;
// The JSON "type" of each response, by variant index.
inline constexpr std::array<std::string_view, 5> kPencilResponseNames{
    "nothing", "eraserSwap", "previousTool", "palette", "perform"};

std::string_view action_slot_name(ActionSlot slot);
std::optional<ActionSlot> action_slot_from_name(std::string_view name);
json::Result<ActionSlot> read_action_slot(json::Value&& value);

std::string_view pencil_gesture_name(PencilGesture gesture);
std::optional<PencilGesture> pencil_gesture_from_name(std::string_view name);
json::Result<PencilGesture> read_pencil_gesture(json::Value&& value);

std::string_view pencil_system_preference_name(PencilSystemPreference preference);
std::optional<PencilSystemPreference> pencil_system_preference_from_name(std::string_view name);
json::Result<PencilSystemPreference> read_pencil_system_preference(json::Value&& value);

// The action a slot has when the profile leaves it out.
profile::ProfileAction default_action(ActionSlot slot);
// The profile's action for the slot, unchanged whatever its type; else the slot's default.
profile::ProfileAction effective_action(const profile::Profile& profile, ActionSlot slot);
// 2, 3 and 4 fingers give tap2, tap3 and tap4; any other count the "none" action.
profile::ProfileAction tap_action(const profile::Profile& profile, std::uint8_t fingers);
// 0 fingers give the "none" action; 1 fingerPen1, 2 fingerPen2, 3 or more fingerPen3.
profile::ProfileAction finger_pen_action(const profile::Profile& profile, std::uint8_t fingers);
// False only when the profile's pen says followSystem false.
bool follows_system(const profile::Profile& profile);
// Following the system, the tablet's setting decides whatever the gesture; otherwise the
// profile's doubleTap or squeeze (or its default) does, by its type.
PencilResponse pencil_gesture_response(const profile::Profile& profile, PencilGesture gesture,
                                       PencilSystemPreference system);

// {"type": one of kPencilResponseNames}, with "action" for perform.
json::Value to_value(const PencilResponse& response);

}  // namespace qel::actions
