#include "qel/vocabulary.hpp"

#include <utility>

#include "name_lookup.hpp"

namespace qel::vocabulary {

using detail::enum_from_name;
using detail::name_at;

std::string_view action_type_name(ActionType value) {
  return name_at(kActionTypeNames, value);
}
std::span<const std::string_view> action_type_names() {
  return kActionTypeNames;
}
std::optional<ActionType> action_type_from_name(std::string_view name) {
  return enum_from_name<ActionType>(kActionTypeNames, name);
}

std::string_view qel_action_name(QelAction value) {
  return name_at(kQelActionNames, value);
}
std::span<const std::string_view> qel_action_names() {
  return kQelActionNames;
}
std::optional<QelAction> qel_action_from_name(std::string_view name) {
  return enum_from_name<QelAction>(kQelActionNames, name);
}

std::string_view mouse_button_name(MouseButton value) {
  return name_at(kMouseButtonNames, value);
}
std::span<const std::string_view> mouse_button_names() {
  return kMouseButtonNames;
}
std::optional<MouseButton> mouse_button_from_name(std::string_view name) {
  return enum_from_name<MouseButton>(kMouseButtonNames, name);
}

std::string_view key_color_name(KeyColor value) {
  return name_at(kKeyColorNames, value);
}
std::span<const std::string_view> key_color_names() {
  return kKeyColorNames;
}
std::optional<KeyColor> key_color_from_name(std::string_view name) {
  return enum_from_name<KeyColor>(kKeyColorNames, name);
}

std::string_view two_finger_mode_name(TwoFingerMode value) {
  return name_at(kTwoFingerModeNames, value);
}
std::span<const std::string_view> two_finger_mode_names() {
  return kTwoFingerModeNames;
}
std::optional<TwoFingerMode> two_finger_mode_from_name(std::string_view name) {
  return enum_from_name<TwoFingerMode>(kTwoFingerModeNames, name);
}

std::string_view gesture_delivery_name(GestureDelivery value) {
  return name_at(kGestureDeliveryNames, value);
}
std::span<const std::string_view> gesture_delivery_names() {
  return kGestureDeliveryNames;
}
std::optional<GestureDelivery> gesture_delivery_from_name(std::string_view name) {
  return enum_from_name<GestureDelivery>(kGestureDeliveryNames, name);
}

std::string_view pan_delivery_name(PanDelivery value) {
  return name_at(kPanDeliveryNames, value);
}
std::span<const std::string_view> pan_delivery_names() {
  return kPanDeliveryNames;
}
std::optional<PanDelivery> pan_delivery_from_name(std::string_view name) {
  return enum_from_name<PanDelivery>(kPanDeliveryNames, name);
}

std::array<Vocabulary, 7> vocabularies() {
  return {{
      {"actionType", kActionTypeNames},
      {"qelAction", kQelActionNames},
      {"mouseButton", kMouseButtonNames},
      {"keyColor", kKeyColorNames},
      {"twoFingerMode", kTwoFingerModeNames},
      {"gestureDelivery", kGestureDeliveryNames},
      {"panDelivery", kPanDeliveryNames},
  }};
}

json::Result<MouseButton> read_mouse_button(json::Value&& value) {
  return json::read_enum<MouseButton>(std::move(value), kMouseButtonNames);
}

}  // namespace qel::vocabulary
