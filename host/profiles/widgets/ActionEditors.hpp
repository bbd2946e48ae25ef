// The action editors of the profile tabs and the Quick Key editor: the editor of an action's
// details (the shortcut, the held modifier keys or the text typed), the picker of what an action
// does with that editor below it, and the row of one action slot of a profile (a tap, fingers
// held while drawing, a pen gesture or button), which stores every change through the writer.
//
// Each keeps showing the action it was last given: the owner hands in the stored action again
// after every change (setAction, setEntry), and the controls follow without being made anew, so
// a field being typed in keeps its focus.
//
// Main thread.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <qel/actions.hpp>
#include <qel/profile.hpp>

#include "platform/KeyboardLayouts.hpp"
#include "profiles/ActionChoices.hpp"
#include "profiles/ProfileWriter.hpp"
#include "profiles/widgets/ProfileForm.hpp"
#include "profiles/widgets/ShortcutField.hpp"

namespace qel::host::profiles {

using ActionChanged = std::function<void(const profile::ProfileAction&)>;

class ActionDetailEditor final : public QWidget {
 public:
  // `keys` outlives the editor.
  ActionDetailEditor(platform::KeyTranslator& keys, profile::ProfileAction action,
                     ActionChanged onChange, QWidget* parent = nullptr);

  const profile::ProfileAction& action() const { return m_action; }
  void setAction(profile::ProfileAction action);

  // What it shows now: at most one of these.
  ShortcutField* shortcutField() const { return m_shortcut; }
  ModifierToggles* modifierToggles() const { return m_modifiers; }
  QLineEdit* textField() const { return m_text; }

 private:
  void build();
  void change(profile::ProfileAction action);

  platform::KeyTranslator& m_keys;
  profile::ProfileAction m_action;
  ActionChanged m_onChange;
  ProfileActionChoice m_shown = ProfileActionChoice::none;
  ShortcutField* m_shortcut = nullptr;
  ModifierToggles* m_modifiers = nullptr;
  QLineEdit* m_text = nullptr;
};

class ActionPicker final : public QWidget {
 public:
  ActionPicker(platform::KeyTranslator& keys, std::span<const ProfileActionChoice> choices,
               profile::ProfileAction action, ActionChanged onChange, QWidget* parent = nullptr);

  void setAction(profile::ProfileAction action);
  const profile::ProfileAction& action() const { return m_detail->action(); }

  QComboBox& picker() { return *m_picker; }
  // The choices listed, in order.
  std::vector<ProfileActionChoice> listed() const { return m_listed; }
  // Picks a choice as a person does.
  void choose(ProfileActionChoice choice);
  ActionDetailEditor& detailEditor() { return *m_detail; }

 private:
  void fill();

  std::vector<ProfileActionChoice> m_choices;
  std::vector<ProfileActionChoice> m_listed;
  ActionChanged m_onChange;
  QComboBox* m_picker = nullptr;
  ActionDetailEditor* m_detail = nullptr;
};

// The choices a slot offers: the held ones for fingers held while drawing and the stylus's
// buttons, the gesture ones for the taps and the Pencil gestures.
std::span<const ProfileActionChoice> slotChoices(actions::ActionSlot slot);

class SlotRow final : public QWidget {
 public:
  // `writer` and `keys` outlive the row.
  SlotRow(const ProfileWriter& writer, platform::KeyTranslator& keys, const ProfileEntry& entry,
          actions::ActionSlot slot, const std::optional<QString>& detail = std::nullopt,
          QWidget* parent = nullptr);

  void setEntry(const ProfileEntry& entry);
  ActionPicker& picker() { return *m_picker; }
  ProfileFieldRow& row() { return *m_row; }

 private:
  const ProfileWriter& m_writer;
  std::string m_appKey;
  actions::ActionSlot m_slot;
  ProfileFieldRow* m_row = nullptr;
  ActionPicker* m_picker = nullptr;
};

}  // namespace qel::host::profiles
