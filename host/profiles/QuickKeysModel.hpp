// The Quick Keys tab without its widgets: the table's rows (the fixed Undo and Redo rows, then
// every key of every group), the selection, the key open in the editor, the group name prompt
// and the group awaiting a delete confirmation, and every operation of the tab. Each change
// fetches the stored profile afresh through the writer, so an edit made meanwhile on a tablet is
// never overwritten by the copy shown.
//
// A key's row id is its group's id, U+001F, then the key's id: the same key id in two groups makes
// two rows. The fixed rows are "fixed.undo" and "fixed.redo"; no operation edits them.
//
// Main thread.
#pragma once

#include <QString>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qel/vocabulary.hpp>

#include "input/KeyboardLayoutMap.hpp"
#include "profiles/KeyDraft.hpp"
#include "profiles/ProfileWriter.hpp"

namespace qel::host::profiles {

struct QuickKeyRow {
  std::string id;
  QString name;
  QString shortcut;  // the action's short label
  QString pressed;   // what this computer receives for it
  QString group;     // the group's name, or the fixed rows' caption
  std::optional<vocabulary::KeyColor> color;
  bool fixed = false;
  bool operator==(const QuickKeyRow&) const = default;
};

struct GroupPrompt {
  enum class Kind : unsigned char { add, rename };
  Kind kind = Kind::add;
  std::string groupID;  // the group renamed
  bool operator==(const GroupPrompt&) const = default;
};

std::string rowID(std::string_view groupID, std::string_view keyID);
bool isFixedRow(std::string_view rowID);

class QuickKeysModel {
 public:
  using RowIDs = std::set<std::string>;

  // `writer` outlives the model.
  QuickKeysModel(const ProfileWriter& writer, ProfileEntry entry)
      : m_writer(writer), m_entry(std::move(entry)) {}

  // The library's fresh copy of the same entry; the selection and the open editor stay.
  void setEntry(ProfileEntry entry) { m_entry = std::move(entry); }
  const profile::Profile& profile() const { return m_entry.profile; }
  const ProfileWriter& writer() const { return m_writer; }

  std::vector<QuickKeyRow> rows(const input::KeyboardLayoutMap* current,
                                const input::KeyboardLayoutMap* ascii) const;
  // (group index, key index) in the shown profile.
  std::optional<std::pair<std::size_t, std::size_t>> locate(std::string_view id) const;
  // The one selected row, when it is a key's.
  std::optional<std::string> selectedKeyID() const;
  static RowIDs editableIDs(const RowIDs& ids);

  const RowIDs& selection() const { return m_selection; }
  void setSelection(RowIDs ids) { m_selection = std::move(ids); }

  // The editor.
  const std::optional<KeyDraft>& editing() const { return m_editing; }
  void edit(std::string_view id);
  void addKey();
  // Stores the draft and selects its row; the editor closes.
  void saveDraft(const KeyDraft& draft);
  void cancelEditing() { m_editing.reset(); }

  void duplicate(std::string_view id);
  void deleteKeys(const RowIDs& ids);
  // -1 up, +1 down, inside the key's group.
  void move(int offset);

  // The group name prompt.
  const std::optional<GroupPrompt>& groupPrompt() const { return m_groupPrompt; }
  const QString& groupName() const { return m_groupName; }
  void setGroupName(QString name) { m_groupName = std::move(name); }
  void startAddingGroup();
  void startRenaming(const profile::ProfileGroup& group);
  void commitGroupPrompt();
  void cancelGroupPrompt() { m_groupPrompt.reset(); }

  // Asks first when the group has keys, else removes it at once.
  void deleteGroup(const profile::ProfileGroup& group);
  const std::optional<profile::ProfileGroup>& confirmDeleteGroup() const {
    return m_confirmDeleteGroup;
  }
  void dismissDeleteGroup() { m_confirmDeleteGroup.reset(); }
  void removeGroup(const profile::ProfileGroup& group);

 private:
  WriteOutcome change(const std::function<void(profile::Profile&)>& edit);

  const ProfileWriter& m_writer;
  ProfileEntry m_entry;
  RowIDs m_selection;
  std::optional<KeyDraft> m_editing;
  std::optional<GroupPrompt> m_groupPrompt;
  QString m_groupName;
  std::optional<profile::ProfileGroup> m_confirmDeleteGroup;
};

}  // namespace qel::host::profiles
