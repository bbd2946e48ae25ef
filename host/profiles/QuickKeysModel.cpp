/*
 * Builds the Quick Keys table rows and carries out the tab's key and group operations on one
 * profile entry. The rows start with the fixed Undo and Redo rows, then every key of every group
 * in stored order, each addressed by rowID; locate turns a row id back into group and key indices
 * in the shown profile. Every edit goes through change, which hands a lambda to the writer under
 * the profile's app key; lambdas that use indices found in the shown profile check them again
 * before using them. The selection, the open draft, the group prompt and the pending group
 * deletion are plain members set around those changes.
 */
#include "profiles/QuickKeysModel.hpp"

#include <QCoreApplication>
#include <algorithm>

#include "profiles/ActionChoices.hpp"
#include "profiles/KeyLabels.hpp"

namespace qel::host::profiles {
namespace {

// Keeps the group id and key id apart in a row id: rowID("g1", "k2") gives "g1", U+001F, "k2".
constexpr char kSeparator = '\x1f';
// Any row id starting with this prefix is treated as a fixed row by selection, editing and
// deletion.
constexpr std::string_view kFixedPrefix = "fixed.";

QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

profile::ProfileAction tabletAction(vocabulary::QelAction action) {
  profile::ProfileAction made;
  made.action_type = vocabulary::action_type_name(vocabulary::ActionType::Qel);
  made.qel = std::string(vocabulary::qel_action_name(action));
  return made;
}

}  // namespace

std::string rowID(std::string_view groupID, std::string_view keyID) {
  std::string id(groupID);
  id += kSeparator;
  id += keyID;
  return id;
}

bool isFixedRow(std::string_view id) {
  return id.starts_with(kFixedPrefix);
}

std::vector<QuickKeyRow> QuickKeysModel::rows(const input::KeyboardLayoutMap* current,
                                              const input::KeyboardLayoutMap* ascii) const {
  const auto& shown = m_entry.profile;
  // An optional copy of the shown profile, because the label helpers take the profile as an
  // optional.
  const std::optional<profile::Profile> forLabels = shown;
  auto describe = [&](std::string id, QString name, QString group,
                      const profile::ProfileAction& action) {
    QuickKeyRow row;
    row.id = std::move(id);
    row.name = std::move(name);
    row.group = std::move(group);
    row.fixed = isFixedRow(row.id);
    row.shortcut = actionPickerLabel(shown.app_key, forLabels, action);
    row.pressed = actionEffectText(shown.app_key, forLabels, current, ascii, action);
    return row;
  };
  //: Quick Keys group column: Undo and Redo are always on the tablet
  const QString caption = QCoreApplication::translate("QuickKeysTab", "Always shown");
  // Order is fixed: Undo, Redo, then each group's keys as stored.
  std::vector<QuickKeyRow> rows;
  rows.push_back(describe("fixed.undo", title(ProfileActionChoice::undo), caption,
                          tabletAction(vocabulary::QelAction::Undo)));
  rows.push_back(describe("fixed.redo", title(ProfileActionChoice::redo), caption,
                          tabletAction(vocabulary::QelAction::Redo)));
  for (const auto& group : shown.groups)
    for (const auto& key : group.keys) {
      auto row = describe(rowID(group.id, key.id), utf8(key.name), utf8(group.name), key.action);
      // Left unset when the key has no color name, so the row's color stays empty.
      if (key.color)
        row.color = vocabulary::key_color_from_name(*key.color);
      rows.push_back(std::move(row));
    }
  return rows;
}

// Linear scan that returns the first match; fixed rows and ids of keys no longer shown give none.
std::optional<std::pair<std::size_t, std::size_t>> QuickKeysModel::locate(
    std::string_view id) const {
  const auto& groups = m_entry.profile.groups;
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (std::size_t k = 0; k < groups[g].keys.size(); ++k)
      if (rowID(groups[g].id, groups[g].keys[k].id) == id)
        return std::pair{g, k};
  return std::nullopt;
}

std::optional<std::string> QuickKeysModel::selectedKeyID() const {
  // Exactly one selected row is required; none, several, or a fixed row all give no key.
  if (m_selection.size() != 1 || isFixedRow(*m_selection.begin()))
    return std::nullopt;
  return *m_selection.begin();
}

QuickKeysModel::RowIDs QuickKeysModel::editableIDs(const RowIDs& ids) {
  RowIDs editable;
  for (const auto& id : ids)
    if (!isFixedRow(id))
      editable.insert(id);
  return editable;
}

WriteOutcome QuickKeysModel::change(const std::function<void(profile::Profile&)>& edit) {
  return m_writer.write(m_entry.profile.app_key, edit);
}

void QuickKeysModel::edit(std::string_view id) {
  const auto at = locate(id);
  if (!at)
    return;
  const auto& group = m_entry.profile.groups[at->first];
  m_editing = storedKeyDraft(group.keys[at->second], group.id);
}

void QuickKeysModel::addKey() {
  // Group choice: the selected key's group, else the first group, else kFirstGroupID when the
  // profile has no groups.
  std::string groupID = kFirstGroupID;
  const auto& groups = m_entry.profile.groups;
  const auto selected = selectedKeyID();
  if (const auto at = selected ? locate(*selected) : std::nullopt)
    groupID = groups[at->first].id;
  else if (!groups.empty())
    groupID = groups.front().id;
  m_editing = newKeyDraft(std::move(groupID));
}

void QuickKeysModel::saveDraft(const KeyDraft& draft) {
  change([&](profile::Profile& profile) { applyDraft(profile, draft); });
  // Selects the saved key's row under the draft's group, which may differ from the group it was
  // opened in.
  m_selection = {rowID(draft.groupID, draft.key.id)};
  m_editing.reset();
}

void QuickKeysModel::duplicate(std::string_view id) {
  const auto at = locate(id);
  if (!at)
    return;
  const auto& group = m_entry.profile.groups[at->first];
  auto copy = group.keys[at->second];
  // A fresh id makes the copy's row id differ from the original's; the copy goes right after it,
  // so a key at index 2 is copied to index 3.
  copy.id = freshIdentifier();
  const std::string newRow = rowID(group.id, copy.id);
  change([&](profile::Profile& profile) {
    // The writer's profile may differ from the shown one, so the indices from locate are checked
    // again here.
    if (at->first >= profile.groups.size())
      return;
    auto& keys = profile.groups[at->first].keys;
    if (at->second >= keys.size())
      return;
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at->second + 1), copy);
  });
  m_selection = {newRow};
}

void QuickKeysModel::deleteKeys(const RowIDs& ids) {
  // Fixed ids are dropped first; when nothing editable remains, nothing is written and the
  // selection is kept.
  const auto editable = editableIDs(ids);
  if (editable.empty())
    return;
  change([&](profile::Profile& profile) {
    for (auto& group : profile.groups)
      std::erase_if(group.keys, [&](const profile::QuickKey& key) {
        return editable.contains(rowID(group.id, key.id));
      });
  });
  m_selection.clear();
}

void QuickKeysModel::move(int offset) {
  const auto selected = selectedKeyID();
  const auto at = selected ? locate(*selected) : std::nullopt;
  if (!at)
    return;
  // A key at index 0 with offset -1 gives target -1, and the last of 3 keys with +1 gives 3; both
  // are rejected without writing.
  const auto target = static_cast<std::ptrdiff_t>(at->second) + offset;
  const auto count = m_entry.profile.groups[at->first].keys.size();
  if (target < 0 || static_cast<std::size_t>(target) >= count)
    return;
  change([&](profile::Profile& profile) {
    if (at->first >= profile.groups.size())
      return;
    auto& keys = profile.groups[at->first].keys;
    if (at->second >= keys.size() || static_cast<std::size_t>(target) >= keys.size())
      return;
    // With an offset of ±1 this swaps neighbours; the selection keeps the same row id, so it
    // follows the key.
    std::swap(keys[at->second], keys[static_cast<std::size_t>(target)]);
  });
}

void QuickKeysModel::startAddingGroup() {
  m_groupName.clear();
  m_groupPrompt = GroupPrompt{GroupPrompt::Kind::add, {}};
}

void QuickKeysModel::startRenaming(const profile::ProfileGroup& group) {
  m_groupName = utf8(group.name);
  m_groupPrompt = GroupPrompt{GroupPrompt::Kind::rename, group.id};
}

void QuickKeysModel::commitGroupPrompt() {
  // The prompt is copied and then reset, so it closes even when the name is empty and nothing is
  // written.
  const auto prompt = m_groupPrompt;
  m_groupPrompt.reset();
  // Trimmed, so a name of only spaces counts as empty and is discarded.
  const std::string name = m_groupName.trimmed().toStdString();
  if (!prompt || name.empty())
    return;
  if (prompt->kind == GroupPrompt::Kind::add) {
    change([&](profile::Profile& profile) {
      profile::ProfileGroup group;
      group.id = freshIdentifier();
      group.name = name;
      profile.groups.push_back(std::move(group));
    });
    return;
  }
  // Rename finds the group by id; a group missing from the writer's profile leaves it unchanged.
  change([&](profile::Profile& profile) {
    const auto group =
        std::ranges::find(profile.groups, prompt->groupID, &profile::ProfileGroup::id);
    if (group != profile.groups.end())
      group->name = name;
  });
}

void QuickKeysModel::deleteGroup(const profile::ProfileGroup& group) {
  // A group without keys is removed at once; otherwise it waits in m_confirmDeleteGroup until
  // removeGroup or dismissDeleteGroup.
  if (group.keys.empty())
    removeGroup(group);
  else
    m_confirmDeleteGroup = group;
}

void QuickKeysModel::removeGroup(const profile::ProfileGroup& group) {
  // Clears the pending confirmation first; removal matches by id, so a copy of the group is
  // enough.
  m_confirmDeleteGroup.reset();
  change([&](profile::Profile& profile) {
    std::erase_if(profile.groups,
                  [&](const profile::ProfileGroup& each) { return each.id == group.id; });
  });
}

}  // namespace qel::host::profiles
