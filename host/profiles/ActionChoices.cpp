/*
 * Maps between the choices offered in the profile action picker and the profile actions stored in
 * a profile. Each choice has a wire name, a translated title and a fresh default action, and any
 * stored action maps back to one choice. makeAction combines the two directions: it keeps the
 * current action when that action already maps to the chosen choice, so its edited details
 * survive, and otherwise builds a fresh one. The remaining functions list the choices offered for
 * each use, name and title the action kinds, slots and key colors, and write an action into a
 * profile's gesture or pen slot.
 */
#include "profiles/ActionChoices.hpp"

#include <QCoreApplication>
#include <array>
#include <vector>

#include <qel/vocabulary.hpp>

namespace qel::host::profiles {
namespace {

using Choice = ProfileActionChoice;
using vocabulary::ActionType;
using vocabulary::MouseButton;
using vocabulary::QelAction;

// rawValue indexes kChoiceNames by a choice's numeric value, while fromRaw pairs the two arrays by
// position. Each name must therefore sit at the index equal to its choice's value, in the same
// order as this array.
constexpr std::array kAllChoices{
    Choice::none,     Choice::leftClick,      Choice::rightClick,    Choice::middleClick,
    Choice::undo,     Choice::redo,           Choice::eraserToggle,  Choice::previousTool,
    Choice::hover,    Choice::hold,           Choice::shortcut,      Choice::text,
    Choice::keyboard, Choice::toggleControls, Choice::zoomViewReset, Choice::fit,
};

// This array is sized from kAllChoices so that each name lines up by position with its choice.
constexpr std::array<std::string_view, kAllChoices.size()> kChoiceNames{
    "none",         "leftClick",      "rightClick",    "middleClick", "undo",     "redo",
    "eraserToggle", "previousTool",   "hover",         "hold",        "shortcut", "text",
    "keyboard",     "toggleControls", "zoomViewReset", "fit"};

// The held choices are a subset of all choices with an order of their own. This is the order
// heldChoices() returns them in.
constexpr std::array kHeldChoices{Choice::none,       Choice::eraserToggle, Choice::hover,
                                  Choice::rightClick, Choice::middleClick,  Choice::leftClick,
                                  Choice::hold,       Choice::shortcut,     Choice::undo,
                                  Choice::redo};

// rawValue and fromRaw depend on the same positional pairing between these kinds and kKindNames.
constexpr std::array kAllKinds{ProfileActionKind::shortcut, ProfileActionKind::text,
                               ProfileActionKind::click, ProfileActionKind::hold,
                               ProfileActionKind::qel};
constexpr std::array<std::string_view, kAllKinds.size()> kKindNames{"shortcut", "text", "click",
                                                                    "hold", "qel"};

// Only the type name is set; button, qel, modifiers, shortcut and text keep the defaults of a new
// ProfileAction.
profile::ProfileAction typed(ActionType type) {
  profile::ProfileAction action;
  action.action_type = vocabulary::action_type_name(type);
  return action;
}

profile::ProfileAction click(MouseButton button) {
  auto action = typed(ActionType::Click);
  action.button = std::string(vocabulary::mouse_button_name(button));
  return action;
}

profile::ProfileAction tabletAction(QelAction name) {
  auto action = typed(ActionType::Qel);
  action.qel = std::string(vocabulary::qel_action_name(name));
  return action;
}

// Builds the default action that a newly picked choice starts from.
profile::ProfileAction freshAction(Choice choice) {
  switch (choice) {
    case Choice::none: {
      // This is built once on first use and copied out on every call.
      static const auto none = typed(ActionType::NoAction);
      return none;
    }
    case Choice::leftClick:
      return click(MouseButton::Left);
    case Choice::rightClick:
      return click(MouseButton::Right);
    case Choice::middleClick:
      return click(MouseButton::Middle);
    case Choice::undo:
      return tabletAction(QelAction::Undo);
    case Choice::redo:
      return tabletAction(QelAction::Redo);
    case Choice::eraserToggle:
      return tabletAction(QelAction::EraserToggle);
    case Choice::previousTool:
      return tabletAction(QelAction::PreviousTool);
    case Choice::hover:
      return tabletAction(QelAction::Hover);
    case Choice::hold: {
      auto action = typed(ActionType::Hold);
      // Hold Keys starts out holding the option modifier.
      action.modifiers = modifiers::kOption;
      return action;
    }
    case Choice::shortcut: {
      // ⌘Z: command is the primary modifier of whichever computer uses the profile.
      auto action = typed(ActionType::Shortcut);
      profile::Shortcut shortcut;
      // The key is given as both a character and a numeric code.
      shortcut.key = profile::key_spec_with_char_and_hid("z", 29);
      shortcut.modifiers = modifiers::kCommand;
      action.shortcut = std::move(shortcut);
      return action;
    }
    case Choice::text: {
      auto action = typed(ActionType::Text);
      // The text is set to an empty string rather than left unset, so a new Type Text action has a
      // text field to edit.
      action.text = std::string();
      return action;
    }
    case Choice::keyboard:
      return tabletAction(QelAction::Keyboard);
    case Choice::toggleControls:
      return tabletAction(QelAction::ToggleControls);
    case Choice::zoomViewReset:
      return tabletAction(QelAction::ZoomViewReset);
    case Choice::fit:
      return tabletAction(QelAction::Fit);
  }
  // This is reached only for a choice value outside the listed cases.
  return typed(ActionType::NoAction);
}

// A missing button and a button name that is not recognised both read as a left click.
Choice clickChoice(const std::optional<std::string>& button) {
  if (!button)
    return Choice::leftClick;
  switch (vocabulary::mouse_button_from_name(*button).value_or(MouseButton::Left)) {
    case MouseButton::Left:
      return Choice::leftClick;
    case MouseButton::Right:
      return Choice::rightClick;
    case MouseButton::Middle:
      return Choice::middleClick;
  }
  return Choice::leftClick;
}

// A missing or unrecognised qel action name reads as No Action, and so does an action whose name
// has no case below.
Choice tabletChoice(const std::optional<std::string>& name) {
  if (!name)
    return Choice::none;
  const auto known = vocabulary::qel_action_from_name(*name);
  if (!known)
    return Choice::none;
  switch (*known) {
    case QelAction::EraserToggle:
      return Choice::eraserToggle;
    case QelAction::PreviousTool:
      return Choice::previousTool;
    case QelAction::Hover:
      return Choice::hover;
    case QelAction::ToggleControls:
      return Choice::toggleControls;
    case QelAction::Keyboard:
      return Choice::keyboard;
    case QelAction::Fit:
      return Choice::fit;
    case QelAction::ZoomViewReset:
      return Choice::zoomViewReset;
    case QelAction::Undo:
      return Choice::undo;
    case QelAction::Redo:
      return Choice::redo;
  }
  return Choice::none;
}

// Performs a linear, exact and case-sensitive match of raw against the names, returning the value
// at the first matching position.
template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<Enum, N>& values,
                            const std::array<std::string_view, N>& names, std::string_view raw) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == raw)
      return values[i];
  return std::nullopt;
}

}  // namespace

std::span<const ProfileActionChoice> allActionChoices() {
  return kAllChoices;
}

// The list is built once on first call and kept in a function-local static, so the returned span
// stays valid afterwards. It is every choice in kAllChoices order except Type Text and Hover.
std::span<const ProfileActionChoice> gestureChoices() {
  static const auto choices = [] {
    std::vector<Choice> kept;
    for (const auto choice : kAllChoices)
      if (choice != Choice::text && choice != Choice::hover)
        kept.push_back(choice);
    return kept;
  }();
  return choices;
}

std::span<const ProfileActionChoice> heldChoices() {
  return kHeldChoices;
}

std::string_view rawValue(ProfileActionChoice choice) {
  // at() throws std::out_of_range for a value beyond the name table rather than reading past it.
  return kChoiceNames.at(static_cast<std::size_t>(choice));
}

std::optional<ProfileActionChoice> actionChoiceFromRaw(std::string_view raw) {
  return fromRaw(kAllChoices, kChoiceNames, raw);
}

// An action type name that is not recognised reads as No Action. Click and Qel actions are further
// resolved by their button or qel name.
ProfileActionChoice actionChoice(const profile::ProfileAction& action) {
  const auto type = vocabulary::action_type_from_name(action.action_type);
  if (!type)
    return Choice::none;
  switch (*type) {
    case ActionType::Shortcut:
      return Choice::shortcut;
    case ActionType::Text:
      return Choice::text;
    case ActionType::Hold:
      return Choice::hold;
    case ActionType::Click:
      return clickChoice(action.button);
    case ActionType::Qel:
      return tabletChoice(action.qel);
    case ActionType::NoAction:
      return Choice::none;
  }
  return Choice::none;
}

profile::ProfileAction makeAction(ProfileActionChoice choice,
                                  const std::optional<profile::ProfileAction>& current) {
  // When the current action already maps to the picked choice, it is returned unchanged. For
  // example, a shortcut action edited to another key stays as it is when Keyboard Shortcut is
  // picked again. A Qel action with an unknown name maps to none, so picking No Action keeps that
  // action instead of making a fresh NoAction.
  if (current && actionChoice(*current) == choice)
    return *current;
  return freshAction(choice);
}

// Titles are translated in the "ProfileActions" context, and the //: lines are notes for
// translators. An empty string is returned only for a value outside the cases.
QString title(ProfileActionChoice choice) {
  switch (choice) {
    case Choice::none:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "No Action");
    case Choice::leftClick:
      //: Action picker: left mouse click
      return QCoreApplication::translate("ProfileActions", "Click");
    case Choice::rightClick:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Right Click");
    case Choice::middleClick:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Middle Click");
    case Choice::undo:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Undo");
    case Choice::redo:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Redo");
    case Choice::eraserToggle:
      //: Action picker: switch between pen and eraser
      return QCoreApplication::translate("ProfileActions", "Eraser");
    case Choice::previousTool:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Previous Tool");
    case Choice::hover:
      //: Action picker: move the cursor without drawing
      return QCoreApplication::translate("ProfileActions", "Hover");
    case Choice::hold:
      //: Action picker: hold modifier keys
      return QCoreApplication::translate("ProfileActions", "Hold Keys");
    case Choice::shortcut:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Keyboard Shortcut");
    case Choice::text:
      //: Action picker
      return QCoreApplication::translate("ProfileActions", "Type Text");
    case Choice::keyboard:
      //: Action picker: the tablet's keyboard
      return QCoreApplication::translate("ProfileActions", "Show Keyboard");
    case Choice::toggleControls:
      //: Action picker: the tablet's controls
      return QCoreApplication::translate("ProfileActions", "Show or Hide Controls");
    case Choice::zoomViewReset:
      //: Action picker: the tablet's view
      return QCoreApplication::translate("ProfileActions", "Reset View Zoom");
    case Choice::fit:
      //: Action picker: fit the streamed window to the tablet
      return QCoreApplication::translate("ProfileActions", "Fit Window");
  }
  return {};
}

std::span<const ProfileActionKind> allActionKinds() {
  return kAllKinds;
}

std::string_view rawValue(ProfileActionKind kind) {
  return kKindNames.at(static_cast<std::size_t>(kind));
}

std::optional<ProfileActionKind> actionKindFromRaw(std::string_view raw) {
  return fromRaw(kAllKinds, kKindNames, raw);
}

// Gives the translated kind names shown by the key editor, with an empty string for a value
// outside the cases.
QString title(ProfileActionKind kind) {
  switch (kind) {
    case ProfileActionKind::shortcut:
      //: Key editor: action kind
      return QCoreApplication::translate("ProfileActions", "Shortcut");
    case ProfileActionKind::text:
      //: Key editor: action kind
      return QCoreApplication::translate("ProfileActions", "Type text");
    case ProfileActionKind::click:
      //: Key editor: action kind
      return QCoreApplication::translate("ProfileActions", "Mouse click");
    case ProfileActionKind::hold:
      //: Key editor: action kind
      return QCoreApplication::translate("ProfileActions", "Hold keys");
    case ProfileActionKind::qel:
      //: Key editor: action kind (undo, eraser, keyboard…)
      return QCoreApplication::translate("ProfileActions", "Qel action");
  }
  return {};
}

// Gives the translated label for each gesture or pen slot, with an empty string for a value
// outside the cases.
QString title(actions::ActionSlot slot) {
  using actions::ActionSlot;
  switch (slot) {
    case ActionSlot::Tap2:
      //: Gestures: two-finger tap
      return QCoreApplication::translate("ProfileActions", "2 fingers");
    case ActionSlot::Tap3:
      //: Gestures: three-finger tap
      return QCoreApplication::translate("ProfileActions", "3 fingers");
    case ActionSlot::Tap4:
      //: Gestures: four-finger tap
      return QCoreApplication::translate("ProfileActions", "4 fingers");
    case ActionSlot::FingerPen1:
      //: Gestures: one finger held while the pen draws
      return QCoreApplication::translate("ProfileActions", "1 finger + pen");
    case ActionSlot::FingerPen2:
      //: Gestures: two fingers held while the pen draws
      return QCoreApplication::translate("ProfileActions", "2 fingers + pen");
    case ActionSlot::FingerPen3:
      //: Gestures: three fingers held while the pen draws
      return QCoreApplication::translate("ProfileActions", "3 fingers + pen");
    case ActionSlot::DoubleTap:
      //: Pen: Apple Pencil double-tap
      return QCoreApplication::translate("ProfileActions", "Double-tap");
    case ActionSlot::Squeeze:
      //: Pen: Apple Pencil Pro squeeze
      return QCoreApplication::translate("ProfileActions", "Squeeze");
    case ActionSlot::LowerButton:
      //: Pen: the stylus's lower barrel button
      return QCoreApplication::translate("ProfileActions", "Lower button");
    case ActionSlot::UpperButton:
      //: Pen: the stylus's upper barrel button
      return QCoreApplication::translate("ProfileActions", "Upper button");
    case ActionSlot::EraserEnd:
      //: Pen: the stylus's eraser end
      return QCoreApplication::translate("ProfileActions", "Eraser end");
  }
  return {};
}

// The gestures or pen group is created only when one of its own slots is written, so setting a pen
// slot leaves an absent gestures group absent, and the other way round.
void setAction(profile::Profile& profile, profile::ProfileAction action, actions::ActionSlot slot) {
  using actions::ActionSlot;
  auto gestures = [&]() -> profile::ProfileGestures& {
    if (!profile.gestures)
      profile.gestures.emplace();
    return *profile.gestures;
  };
  auto pen = [&]() -> profile::ProfilePen& {
    if (!profile.pen)
      profile.pen.emplace();
    return *profile.pen;
  };
  switch (slot) {
    case ActionSlot::Tap2:
      gestures().tap2 = std::move(action);
      return;
    case ActionSlot::Tap3:
      gestures().tap3 = std::move(action);
      return;
    case ActionSlot::Tap4:
      gestures().tap4 = std::move(action);
      return;
    case ActionSlot::FingerPen1:
      gestures().finger_pen1 = std::move(action);
      return;
    case ActionSlot::FingerPen2:
      gestures().finger_pen2 = std::move(action);
      return;
    case ActionSlot::FingerPen3:
      gestures().finger_pen3 = std::move(action);
      return;
    case ActionSlot::DoubleTap:
      pen().double_tap = std::move(action);
      return;
    case ActionSlot::Squeeze:
      pen().squeeze = std::move(action);
      return;
    case ActionSlot::LowerButton:
      pen().lower_button = std::move(action);
      return;
    case ActionSlot::UpperButton:
      pen().upper_button = std::move(action);
      return;
    case ActionSlot::EraserEnd:
      pen().eraser_end = std::move(action);
      return;
  }
}

// Neutral, and any value outside the listed colors, falls through to the Neutral title.
QString keyColorTitle(vocabulary::KeyColor color) {
  using vocabulary::KeyColor;
  switch (color) {
    case KeyColor::Red:
      //: Quick Key color
      return QCoreApplication::translate("ProfileActions", "Red");
    case KeyColor::Blue:
      //: Quick Key color
      return QCoreApplication::translate("ProfileActions", "Blue");
    case KeyColor::Green:
      //: Quick Key color
      return QCoreApplication::translate("ProfileActions", "Green");
    case KeyColor::Amber:
      //: Quick Key color
      return QCoreApplication::translate("ProfileActions", "Amber");
    case KeyColor::Purple:
      //: Quick Key color
      return QCoreApplication::translate("ProfileActions", "Purple");
    case KeyColor::Neutral:
      break;
  }
  //: Quick Key color
  return QCoreApplication::translate("ProfileActions", "Neutral");
}

}  // namespace qel::host::profiles
