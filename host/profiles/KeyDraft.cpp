/*
 * Creates Quick Key drafts and writes them back into a profile. A draft is made either fresh
 * (newKeyDraft) or from a stored key (storedKeyDraft). applyDraft then removes the key from its
 * original group and inserts it into its target group. canSave decides whether the editor may save
 * at all.
 */
#include "profiles/KeyDraft.hpp"

#include <QCoreApplication>
#include <QUuid>
#include <algorithm>

#include "profiles/ActionChoices.hpp"

namespace qel::host::profiles {

// The identifier is the random UUID's text without braces, upper-cased.
std::string freshIdentifier() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

KeyDraft newKeyDraft(std::string groupID) {
  KeyDraft draft;
  draft.key.id = freshIdentifier();
  //: Name of a new Quick Key
  draft.key.name = QCoreApplication::translate("QuickKeysTab", "New Key").toStdString();
  draft.key.action = makeAction(ProfileActionChoice::shortcut, std::nullopt);
  draft.groupID = std::move(groupID);
  draft.isNew = true;
  return draft;
}

KeyDraft storedKeyDraft(const profile::QuickKey& key, std::string groupID) {
  // Source and target groups are the same, so applyDraft puts the key back at its old index.
  return KeyDraft{key, groupID, groupID, false};
}

namespace {

profile::ProfileGroup* firstGroup(profile::Profile& profile, const std::string& id) {
  const auto found = std::ranges::find(profile.groups, id, &profile::ProfileGroup::id);
  return found == profile.groups.end() ? nullptr : &*found;
}

}  // namespace

void applyDraft(profile::Profile& profile, const KeyDraft& draft) {
  // A missing target group is made and appended, so the lookup below cannot return null.
  if (!firstGroup(profile, draft.groupID)) {
    profile::ProfileGroup group;
    group.id = draft.groupID;
    //: Name of the first Quick Keys group
    group.name = QCoreApplication::translate("QuickKeysTab", "Quick Keys").toStdString();
    profile.groups.push_back(std::move(group));
  }
  std::optional<std::size_t> position;
  if (draft.originalGroupID) {
    if (auto* original = firstGroup(profile, *draft.originalGroupID)) {
      const auto key = std::ranges::find(original->keys, draft.key.id, &profile::QuickKey::id);
      if (key != original->keys.end()) {
        const auto index = static_cast<std::size_t>(key - original->keys.begin());
        original->keys.erase(key);
        // The old index is kept only for the same group; a move to another group appends. For
        // example, key 2 of 5 is erased and then reinserted at 2.
        if (original->id == draft.groupID)
          position = index;
      }
    }
  }
  auto& keys = firstGroup(profile, draft.groupID)->keys;
  const auto at = position && *position <= keys.size() ? *position : keys.size();
  keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), draft.key);
}

bool canSave(const KeyDraft& draft) {
  const auto& name = draft.key.name;
  // A name of only spaces and tabs, or an empty name, gives npos, so the draft can't be saved.
  const auto first = name.find_first_not_of(" \t");
  return first != std::string::npos;
}

}  // namespace qel::host::profiles
