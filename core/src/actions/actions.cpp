#include "qel/actions.hpp"

#include <string>
#include <utility>

#include "qel/vocabulary.hpp"

namespace qel::actions {
namespace {

using profile::ProfileAction;
using vocabulary::MouseButton;
using vocabulary::QelAction;

ProfileAction none_action() {
  ProfileAction action;
  action.action_type = vocabulary::action_type_name(vocabulary::ActionType::NoAction);
  return action;
}

ProfileAction qel_action(QelAction qel) {
  ProfileAction action;
  action.action_type = vocabulary::action_type_name(vocabulary::ActionType::Qel);
  action.qel = std::string(vocabulary::qel_action_name(qel));
  return action;
}

ProfileAction click_action(MouseButton button) {
  ProfileAction action;
  action.action_type = vocabulary::action_type_name(vocabulary::ActionType::Click);
  action.button = std::string(vocabulary::mouse_button_name(button));
  return action;
}

// The profile member that holds the slot's action; null when the profile has none there.
const std::optional<ProfileAction>* stored_action(const profile::Profile& profile,
                                                  ActionSlot slot) {
  const auto& g = profile.gestures;
  const auto& p = profile.pen;
  switch (slot) {
    case ActionSlot::Tap2:
      return g ? &g->tap2 : nullptr;
    case ActionSlot::Tap3:
      return g ? &g->tap3 : nullptr;
    case ActionSlot::Tap4:
      return g ? &g->tap4 : nullptr;
    case ActionSlot::FingerPen1:
      return g ? &g->finger_pen1 : nullptr;
    case ActionSlot::FingerPen2:
      return g ? &g->finger_pen2 : nullptr;
    case ActionSlot::FingerPen3:
      return g ? &g->finger_pen3 : nullptr;
    case ActionSlot::DoubleTap:
      return p ? &p->double_tap : nullptr;
    case ActionSlot::Squeeze:
      return p ? &p->squeeze : nullptr;
    case ActionSlot::LowerButton:
      return p ? &p->lower_button : nullptr;
    case ActionSlot::UpperButton:
      return p ? &p->upper_button : nullptr;
    case ActionSlot::EraserEnd:
      return p ? &p->eraser_end : nullptr;
  }
  return nullptr;
}

PencilResponse response_to_system(PencilSystemPreference system) {
  switch (system) {
    case PencilSystemPreference::SwitchEraser:
      return EraserSwap{};
    case PencilSystemPreference::SwitchPrevious:
      return PreviousTool{};
    case PencilSystemPreference::ShowColorPalette:
    case PencilSystemPreference::ShowInkAttributes:
    case PencilSystemPreference::ShowContextualPalette:
      return Palette{};
    case PencilSystemPreference::Ignore:
    case PencilSystemPreference::RunSystemShortcut:
    case PencilSystemPreference::Unknown:
      break;
  }
  return Nothing{};
}

PencilResponse response_to_action(ProfileAction action) {
  const auto type = vocabulary::action_type_from_name(action.action_type);
  if (!type)
    return Nothing{};
  switch (*type) {
    case vocabulary::ActionType::Shortcut:
    case vocabulary::ActionType::Text:
    case vocabulary::ActionType::Click:
    case vocabulary::ActionType::Hold:
      return Perform{std::move(action)};
    case vocabulary::ActionType::NoAction:
      return Nothing{};
    case vocabulary::ActionType::Qel:
      break;
  }
  if (!action.qel)
    return Nothing{};
  // The tablet carries these out as tool changes of its own; any other name, known or not, is
  // the profile's to run.
  const auto qel = vocabulary::qel_action_from_name(*action.qel);
  if (qel == QelAction::EraserToggle)
    return EraserSwap{};
  if (qel == QelAction::PreviousTool)
    return PreviousTool{};
  if (qel == QelAction::Hover)
    return Nothing{};
  return Perform{std::move(action)};
}

}  // namespace

std::string_view action_slot_name(ActionSlot slot) {
  return enum_name(slot);
}
std::optional<ActionSlot> action_slot_from_name(std::string_view name) {
  return enum_from_name<ActionSlot>(name);
}
json::Result<ActionSlot> read_action_slot(json::Value&& value) {
  return json::read_enum<ActionSlot>(std::move(value));
}

std::string_view pencil_gesture_name(PencilGesture gesture) {
  return enum_name(gesture);
}
std::optional<PencilGesture> pencil_gesture_from_name(std::string_view name) {
  return enum_from_name<PencilGesture>(name);
}
json::Result<PencilGesture> read_pencil_gesture(json::Value&& value) {
  return json::read_enum<PencilGesture>(std::move(value));
}

std::string_view pencil_system_preference_name(PencilSystemPreference preference) {
  return enum_name(preference);
}
std::optional<PencilSystemPreference> pencil_system_preference_from_name(std::string_view name) {
  return enum_from_name<PencilSystemPreference>(name);
}
json::Result<PencilSystemPreference> read_pencil_system_preference(json::Value&& value) {
  return json::read_enum<PencilSystemPreference>(std::move(value));
}

ProfileAction default_action(ActionSlot slot) {
  switch (slot) {
    case ActionSlot::Tap2:
      return qel_action(QelAction::Undo);
    case ActionSlot::Tap3:
      return qel_action(QelAction::Redo);
    case ActionSlot::Tap4:
      return qel_action(QelAction::ToggleControls);
    case ActionSlot::FingerPen1:
      return qel_action(QelAction::EraserToggle);
    case ActionSlot::FingerPen2:
      return qel_action(QelAction::Hover);
    case ActionSlot::FingerPen3:
      return click_action(MouseButton::Right);
    case ActionSlot::DoubleTap:
      return qel_action(QelAction::EraserToggle);
    case ActionSlot::Squeeze:
      return click_action(MouseButton::Right);
    case ActionSlot::LowerButton:
      return click_action(MouseButton::Right);
    case ActionSlot::UpperButton:
      return click_action(MouseButton::Middle);
    case ActionSlot::EraserEnd:
      return qel_action(QelAction::EraserToggle);
  }
  return none_action();
}

ProfileAction effective_action(const profile::Profile& profile, ActionSlot slot) {
  const auto* stored = stored_action(profile, slot);
  if (stored && *stored)
    return **stored;
  return default_action(slot);
}

ProfileAction tap_action(const profile::Profile& profile, std::uint8_t fingers) {
  switch (fingers) {
    case 2:
      return effective_action(profile, ActionSlot::Tap2);
    case 3:
      return effective_action(profile, ActionSlot::Tap3);
    case 4:
      return effective_action(profile, ActionSlot::Tap4);
    default:
      return none_action();
  }
}

ProfileAction finger_pen_action(const profile::Profile& profile, std::uint8_t fingers) {
  switch (fingers) {
    case 0:
      return none_action();
    case 1:
      return effective_action(profile, ActionSlot::FingerPen1);
    case 2:
      return effective_action(profile, ActionSlot::FingerPen2);
    default:
      return effective_action(profile, ActionSlot::FingerPen3);
  }
}

bool follows_system(const profile::Profile& profile) {
  return !profile.pen || profile.pen->follow_system.value_or(true);
}

PencilResponse pencil_gesture_response(const profile::Profile& profile, PencilGesture gesture,
                                       PencilSystemPreference system) {
  if (follows_system(profile))
    return response_to_system(system);
  const ActionSlot slot =
      gesture == PencilGesture::DoubleTap ? ActionSlot::DoubleTap : ActionSlot::Squeeze;
  return response_to_action(effective_action(profile, slot));
}

json::Value to_value(const PencilResponse& response) {
  json::Object object;
  object.emplace("type", json::Value(kPencilResponseNames[response.index()]));
  if (const auto* perform = std::get_if<Perform>(&response))
    object.emplace("action", profile::to_value(perform->action));
  return json::Value(std::move(object));
}

}  // namespace qel::actions
