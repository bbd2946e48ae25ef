// A Quick Key being edited, with the group it goes into: the Quick Key editor's working copy.
// Nothing reaches the profile until the editor saves; then applyDraft puts the draft into a
// fresh copy of the stored profile: in place, moved to the end of another group, or added at the
// end of its group (making that group when the profile lacks it).
//
// Main thread (the new names are translated texts).
#pragma once

#include <optional>
#include <string>

#include <qel/profile.hpp>

namespace qel::host::profiles {

struct KeyDraft {
  profile::QuickKey key;
  std::string groupID;                         // where the key goes on Save
  std::optional<std::string> originalGroupID;  // where it came from; none for a new key
  bool isNew = false;

  bool operator==(const KeyDraft&) const = default;
};

// The group id of a key added to a profile without groups.
inline constexpr char kFirstGroupID[] = "quickKeys";

// A fresh random identifier in the platform's text form: 36 characters, upper-case hexadecimal
// in groups of 8-4-4-4-12.
std::string freshIdentifier();

// A new key ("New Key", a keyboard shortcut) for the group `groupID`.
KeyDraft newKeyDraft(std::string groupID);
// The stored key as it is, in its group.
KeyDraft storedKeyDraft(const profile::QuickKey& key, std::string groupID);

// Puts the draft into `profile`.
void applyDraft(profile::Profile& profile, const KeyDraft& draft);

// The editor's Save is enabled: the name is not empty once spaces and tabs are trimmed.
bool canSave(const KeyDraft& draft);

}  // namespace qel::host::profiles
