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

#include "qel/enum_names.hpp"
#include "qel/json.hpp"

namespace qel::vocabulary {

// What a Quick Key, gesture or pen button does (`action.type`).
enum class ActionType : std::uint8_t { Shortcut, Text, Click, Hold, Qel, NoAction };
consteval auto wire_names(ActionType) {
  return std::to_array<std::string_view>({"shortcut", "text", "click", "hold", "qel", "none"});
}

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
consteval auto wire_names(QelAction) {
  return std::to_array<std::string_view>({"eraserToggle", "previousTool", "hover", "toggleControls",
                                          "keyboard", "fit", "zoomViewReset", "undo", "redo"});
}

// `action.button` of a profile and `button` of a click gesture message.
enum class MouseButton : std::uint8_t { Left, Right, Middle };
consteval auto wire_names(MouseButton) {
  return std::to_array<std::string_view>({"left", "right", "middle"});
}

// `quickKey.color`.
enum class KeyColor : std::uint8_t { Neutral, Red, Blue, Green, Amber, Purple };
consteval auto wire_names(KeyColor) {
  return std::to_array<std::string_view>({"neutral", "red", "blue", "green", "amber", "purple"});
}

// `gestures.twoFinger`: whether pinch, rotate and pan go to the application or zoom the tablet's
// own view.
enum class TwoFingerMode : std::uint8_t { SendToApp, ZoomView };
consteval auto wire_names(TwoFingerMode) {
  return std::to_array<std::string_view>({"sendToApp", "zoomView"});
}

// `gestures.delivery`: how the host hands two-finger gestures to the application.
enum class GestureDelivery : std::uint8_t { Native, Shortcuts, Scroll };
consteval auto wire_names(GestureDelivery) {
  return std::to_array<std::string_view>({"native", "shortcuts", "scroll"});
}

// `gestures.pan`: how the host hands a two-finger pan to the application.
enum class PanDelivery : std::uint8_t { Scroll, MiddleDrag, SpaceDrag };
consteval auto wire_names(PanDelivery) {
  return std::to_array<std::string_view>({"scroll", "middleDrag", "spaceDrag"});
}

// Name operations answer the wire name (a view of a constant; empty only for a value cast from
// an integer outside the enumeration). Names operations answer every wire name in declaration
// order, the order the call interface numbers the values by. From-name operations answer the
// value whose wire name equals `name` exactly, or none.
constexpr std::string_view action_type_name(ActionType value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> action_type_names() noexcept {
  return enum_names<ActionType>();
}
constexpr std::optional<ActionType> action_type_from_name(std::string_view name) noexcept {
  return enum_from_name<ActionType>(name);
}

constexpr std::string_view qel_action_name(QelAction value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> qel_action_names() noexcept {
  return enum_names<QelAction>();
}
constexpr std::optional<QelAction> qel_action_from_name(std::string_view name) noexcept {
  return enum_from_name<QelAction>(name);
}

constexpr std::string_view mouse_button_name(MouseButton value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> mouse_button_names() noexcept {
  return enum_names<MouseButton>();
}
constexpr std::optional<MouseButton> mouse_button_from_name(std::string_view name) noexcept {
  return enum_from_name<MouseButton>(name);
}

constexpr std::string_view key_color_name(KeyColor value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> key_color_names() noexcept {
  return enum_names<KeyColor>();
}
constexpr std::optional<KeyColor> key_color_from_name(std::string_view name) noexcept {
  return enum_from_name<KeyColor>(name);
}

constexpr std::string_view two_finger_mode_name(TwoFingerMode value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> two_finger_mode_names() noexcept {
  return enum_names<TwoFingerMode>();
}
constexpr std::optional<TwoFingerMode> two_finger_mode_from_name(std::string_view name) noexcept {
  return enum_from_name<TwoFingerMode>(name);
}

constexpr std::string_view gesture_delivery_name(GestureDelivery value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> gesture_delivery_names() noexcept {
  return enum_names<GestureDelivery>();
}
constexpr std::optional<GestureDelivery> gesture_delivery_from_name(
    std::string_view name) noexcept {
  return enum_from_name<GestureDelivery>(name);
}

constexpr std::string_view pan_delivery_name(PanDelivery value) noexcept {
  return enum_name(value);
}
constexpr std::span<const std::string_view> pan_delivery_names() noexcept {
  return enum_names<PanDelivery>();
}
constexpr std::optional<PanDelivery> pan_delivery_from_name(std::string_view name) noexcept {
  return enum_from_name<PanDelivery>(name);
}

// One vocabulary for editors and tablets that offer the choices: its key ("actionType") and its
// wire names in declaration order.
struct Vocabulary {
  std::string_view key;
  std::span<const std::string_view> names;
};

// The seven vocabularies in a fixed order: actionType, qelAction, mouseButton, keyColor,
// twoFingerMode, gestureDelivery, panDelivery. Views of constants; nothing to free.
std::array<Vocabulary, 7> vocabularies();

}  // namespace qel::vocabulary
