// The open vocabularies of profiles and gesture messages: what a control does, what the tablet
// does itself, mouse buttons, Quick Key colours and how two-finger gestures are delivered.
//
// Profiles keep these values as plain texts, so that a name a newer version added survives a
// round trip here; the from-name lookups therefore answer none instead of failing, and the caller
// decides what an unknown name means. Every lookup is an exact byte match against the wire names.
// All functions are pure and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qel/json.hpp"

namespace qel::vocabulary {

// What a Quick Key, gesture or pen button does (`action.type`).
enum class ActionType : std::uint8_t { Shortcut, Text, Click, Hold, Qel, NoAction };
inline constexpr std::array<std::string_view, 6> kActionTypeNames{"shortcut", "text", "click",
                                                                  "hold",     "qel",  "none"};

// Something the tablet application does itself (`action.qel`).
enum class QelAction : std::uint8_t {
  EraserToggle,
  PreviousTool,
  Hover,
  ToggleControls,
  Keyboard,
  Fit,
  ZoomViewReset,
  Undo,
  Redo,
};
inline constexpr std::array<std::string_view, 9> kQelActionNames{
    "eraserToggle",  "previousTool", "hover", "toggleControls", "keyboard", "fit",
    "zoomViewReset", "undo",         "redo"};

// `action.button` of a profile and `button` of a click gesture message.
enum class MouseButton : std::uint8_t { Left, Right, Middle };
inline constexpr std::array<std::string_view, 3> kMouseButtonNames{"left", "right", "middle"};

// `quickKey.color`.
enum class KeyColor : std::uint8_t { Neutral, Red, Blue, Green, Amber, Purple };
inline constexpr std::array<std::string_view, 6> kKeyColorNames{"neutral", "red",   "blue",
                                                                "green",   "amber", "purple"};

// `gestures.twoFinger`: whether pinch, rotate and pan go to the application or zoom the tablet's
// own view.
enum class TwoFingerMode : std::uint8_t { SendToApp, ZoomView };
inline constexpr std::array<std::string_view, 2> kTwoFingerModeNames{"sendToApp", "zoomView"};

// `gestures.delivery`: how the host hands two-finger gestures to the application.
enum class GestureDelivery : std::uint8_t { Native, Shortcuts, Scroll };
inline constexpr std::array<std::string_view, 3> kGestureDeliveryNames{"native", "shortcuts",
                                                                       "scroll"};

// `gestures.pan`: how the host hands a two-finger pan to the application.
enum class PanDelivery : std::uint8_t { Scroll, MiddleDrag, SpaceDrag };
inline constexpr std::array<std::string_view, 3> kPanDeliveryNames{"scroll", "middleDrag",
                                                                   "spaceDrag"};

// Name operations answer the wire name (a view of a constant; empty only for a value cast from
// an integer outside the enumeration). Names operations answer every wire name in declaration
// order, the order the call interface numbers the values by. From-name operations answer the
// value whose wire name equals `name` exactly, or none.
std::string_view action_type_name(ActionType value);
std::span<const std::string_view> action_type_names();
std::optional<ActionType> action_type_from_name(std::string_view name);

std::string_view qel_action_name(QelAction value);
std::span<const std::string_view> qel_action_names();
std::optional<QelAction> qel_action_from_name(std::string_view name);

std::string_view mouse_button_name(MouseButton value);
std::span<const std::string_view> mouse_button_names();
std::optional<MouseButton> mouse_button_from_name(std::string_view name);

std::string_view key_color_name(KeyColor value);
std::span<const std::string_view> key_color_names();
std::optional<KeyColor> key_color_from_name(std::string_view name);

std::string_view two_finger_mode_name(TwoFingerMode value);
std::span<const std::string_view> two_finger_mode_names();
std::optional<TwoFingerMode> two_finger_mode_from_name(std::string_view name);

std::string_view gesture_delivery_name(GestureDelivery value);
std::span<const std::string_view> gesture_delivery_names();
std::optional<GestureDelivery> gesture_delivery_from_name(std::string_view name);

std::string_view pan_delivery_name(PanDelivery value);
std::span<const std::string_view> pan_delivery_names();
std::optional<PanDelivery> pan_delivery_from_name(std::string_view name);

// One vocabulary for editors and tablets that offer the choices: its key ("actionType") and its
// wire names in declaration order.
struct Vocabulary {
  std::string_view key;
  std::span<const std::string_view> names;
};

// The seven vocabularies in a fixed order: actionType, qelAction, mouseButton, keyColor,
// twoFingerMode, gestureDelivery, panDelivery. Views of constants; nothing to free.
std::array<Vocabulary, 7> vocabularies();

// Strict reader for the closed use of `MouseButton` in wire messages: a name string, or an
// object whose one member is the name with a null payload. Unlike the from-name lookup, an
// unknown name is a failure whose text lists the three names.
json::Result<MouseButton> read_mouse_button(json::Value&& value);

}  // namespace qel::vocabulary
