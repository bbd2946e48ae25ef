// The sheet in which one Quick Key is edited: its name, what it does (a keyboard shortcut, typed
// text, a mouse click, held keys or an action of the tablet app), what this computer receives for
// it on its current keyboard layout, its colour, whether it repeats while held and its group. It
// edits a draft; Save hands the draft to its owner, Cancel (or Escape) drops it.
//
// Main thread.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <qel/vocabulary.hpp>

#include "platform/KeyboardLayouts.hpp"
#include "profiles/KeyDraft.hpp"
#include "profiles/LayoutModel.hpp"
#include "profiles/ProfileWriter.hpp"
#include "profiles/widgets/ActionEditors.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::profiles {

class QuickKeyEditor final : public QDialog {
 public:
  struct Callbacks {
    std::function<void(const KeyDraft&)> onSave;
    std::function<void()> onCancel;
  };
  // `groups` and `profile`: the profile as shown when the sheet opened. `layout` and `keys`
  // outlive the editor.
  QuickKeyEditor(KeyDraft draft, std::vector<profile::ProfileGroup> groups,
                 profile::Profile profile, const LayoutModel& layout, platform::KeyTranslator& keys,
                 Callbacks callbacks, QWidget* parent = nullptr);

  // The editor of the stored key `keyID` (in the first group holding it) of the profile listed
  // under the normalised `appKey`, saving through `writer`; none when there is no such key.
  static std::unique_ptr<QuickKeyEditor> forStoredKey(
      const ProfileWriter& writer, std::string_view appKey, std::string_view keyID,
      const LayoutModel& layout, platform::KeyTranslator& keys, QWidget* parent = nullptr);

  const KeyDraft& draft() const { return m_draft; }

  // Controls, for tests.
  QLineEdit& nameField() { return *m_name; }
  QButtonGroup& kinds() { return *m_kinds; }
  // The picker of the click or tablet-action kinds; none for the other kinds.
  QComboBox* choicePicker() const { return m_choicePicker; }
  ActionDetailEditor* detailEditor() const { return m_detail; }
  QLabel& preview() { return *m_preview; }
  QComboBox& colorPicker() { return *m_color; }
  QCheckBox& repeat() { return *m_repeat; }
  QComboBox* groupPicker() const { return m_group; }
  QPushButton& saveButton() { return *m_save; }
  QPushButton& cancelButton() { return *m_cancel; }

 private:
  void buildKindRow();
  void changeAction(const profile::ProfileAction& action);
  void refresh();

  KeyDraft m_draft;
  std::vector<profile::ProfileGroup> m_groups;
  profile::Profile m_profile;
  const LayoutModel& m_layout;
  platform::KeyTranslator& m_keys;
  Callbacks m_callbacks;
  ProfileActionKind m_kind = ProfileActionKind::shortcut;
  std::vector<ProfileActionChoice> m_choices;  // what the choice picker lists

  QLineEdit* m_name = nullptr;
  QButtonGroup* m_kinds = nullptr;
  QWidget* m_kindHost = nullptr;
  QWidget* m_kindRow = nullptr;
  QComboBox* m_choicePicker = nullptr;
  ActionDetailEditor* m_detail = nullptr;
  QLabel* m_layoutLine = nullptr;
  QLabel* m_preview = nullptr;
  QComboBox* m_color = nullptr;
  QCheckBox* m_repeat = nullptr;
  QComboBox* m_group = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_cancel = nullptr;
  widgets::ModelAdapter m_layoutAdapter;
};

// The colour of a key's dot and of its swatch in the colour picker.
QColor keyColorSwatch(vocabulary::KeyColor color);
// A filled circle of that colour.
QIcon keyColorDot(vocabulary::KeyColor color, int diameter);

// The Quick Key editor's reading of an action: its kind. No action and unknown types read as a
// tablet action.
ProfileActionKind actionKind(const profile::ProfileAction& action);
// The action a kind starts with when a person switches to it.
ProfileActionChoice startingChoice(ProfileActionKind kind);

}  // namespace qel::host::profiles
