// The named actions the profile editors offer instead of a free-form action record: each choice
// makes a well-formed action, and every stored action, however it was written, reads as one of
// them. Also the coarser kinds of the Quick Key editor, the titles of the action slots and the
// one way an action is written into a slot.
//
// Main thread (the titles go through Qt's translation).
#pragma once

#include <QString>
#include <optional>
#include <span>
#include <string_view>

#include <qel/actions.hpp>
#include <qel/profile.hpp>
#include <qel/vocabulary.hpp>

namespace qel::host::profiles {

// In the order pickers list them.
enum class ProfileActionChoice : unsigned char {
  none,
  leftClick,
  rightClick,
  middleClick,
  undo,
  redo,
  eraserToggle,
  previousTool,
  hover,
  hold,
  shortcut,
  text,
  keyboard,
  toggleControls,
  zoomViewReset,
  fit,
};

// Every choice, in order.
std::span<const ProfileActionChoice> allActionChoices();
// What the tap and Pencil slots offer: every choice but text and hover.
std::span<const ProfileActionChoice> gestureChoices();
// What the slots that act while held offer (fingers with the pen, the stylus's buttons).
std::span<const ProfileActionChoice> heldChoices();

// The case name, which is also the choice's identity.
std::string_view rawValue(ProfileActionChoice choice);
std::optional<ProfileActionChoice> actionChoiceFromRaw(std::string_view raw);

// The choice a stored action corresponds to; unknown types and names read as the nearest choice
// (an unknown button as a click, an unknown tablet action or type as no action).
ProfileActionChoice actionChoice(const profile::ProfileAction& action);

// The action to store when `choice` is picked: `current` unchanged when it already is that
// choice (its shortcut, text, held keys and unknown members stay), else the choice's fresh one.
profile::ProfileAction makeAction(ProfileActionChoice choice,
                                  const std::optional<profile::ProfileAction>& current);

QString title(ProfileActionChoice choice);

// The Quick Key editor's kinds, in order.
enum class ProfileActionKind : unsigned char { shortcut, text, click, hold, qel };
std::span<const ProfileActionKind> allActionKinds();
std::string_view rawValue(ProfileActionKind kind);
std::optional<ProfileActionKind> actionKindFromRaw(std::string_view raw);
QString title(ProfileActionKind kind);

QString title(actions::ActionSlot slot);

// The names of the Quick Key colours.
QString keyColorTitle(vocabulary::KeyColor color);

// Stores `action` in the slot, creating the gestures or pen record when the profile has none;
// nothing else changes. The slot holds it explicitly even when it equals the default.
void setAction(profile::Profile& profile, profile::ProfileAction action, actions::ActionSlot slot);

}  // namespace qel::host::profiles
