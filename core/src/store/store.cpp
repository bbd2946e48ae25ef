// Merging by last writer, deletes that reveal presets, resolution and the mirror operations.
#include <algorithm>
#include <unordered_set>

#include "qel/store.hpp"

#include "internal/app_keys.hpp"
#include "store/limit_texts.hpp"

namespace qel::store {
namespace {

using profile::Profile;

std::string stale_against_stored(const Profile& stored) {
  return "the host's profile " + stored.name + " (" + stored.updated_at + ") is as new or newer";
}

std::string store_full(std::size_t most) {
  return "the store already holds " + std::to_string(most) +
         " profiles, the most it keeps; delete one first";
}

std::string file_too_large(std::size_t bytes, std::size_t most) {
  return "the profiles file would take " + std::to_string(bytes) + " bytes, more than the " +
         std::to_string(most) + " it may take; delete a profile first";
}

std::size_t compact_bytes(const Profile& profile) {
  return json::to_compact_text(profile::to_value(profile)).size();
}

std::string stale_against_preset(const Profile& preset) {
  return "not newer than the preset " + preset.preset.value_or("") + "; the preset keeps applying";
}

// Whether a profile is stored for a key: "*" only by the "*" profiles, any other key (given
// normalised) only by the others.
bool stored_profile_matches(const Profile& profile, std::string_view normalized, bool every_other) {
  if (every_other)
    return profile::is_every_other_app(profile);
  return !profile::is_every_other_app(profile) &&
         profile::applies_to_normalized(profile, normalized);
}

// Removes the profiles `overlapping` picks and puts `incoming` where the first of them stood, or
// at the end when none did.
template <class Pick>
void replace_at_first(std::vector<Profile>& profiles, const Profile& incoming, Pick overlapping) {
  const auto first = std::find_if(profiles.begin(), profiles.end(), overlapping);
  const auto position = first - profiles.begin();  // nothing before it is removed
  std::erase_if(profiles, overlapping);
  profiles.insert(profiles.begin() + position, incoming);
}

// profiles_overlap against one profile whose normalised keys are worked out once, for the scans
// that compare it with every stored profile.
class OverlapWith {
 public:
  explicit OverlapWith(const Profile& profile)
      : m_every_other(profile::is_every_other_app(profile)),
        m_keys(m_every_other ? std::vector<std::string>{} : profile::normalized_keys(profile)) {}

  bool operator()(const Profile& other) const {
    if (m_every_other || profile::is_every_other_app(other))
      return m_every_other && profile::is_every_other_app(other);
    const auto matches = [&](std::string_view key) {
      const std::string normalized = profile::normalize_app_key(key);
      return !normalized.empty() &&
             std::find(m_keys.begin(), m_keys.end(), normalized) != m_keys.end();
    };
    if (matches(other.app_key))
      return true;
    return other.aliases && std::any_of(other.aliases->begin(), other.aliases->end(), matches);
  }

  // The same rule for a profile known only by its normalised keys.
  bool operator()(bool every_other, const std::vector<std::string>& normalized_keys) const {
    if (m_every_other || every_other)
      return m_every_other && every_other;
    return std::any_of(normalized_keys.begin(), normalized_keys.end(), [&](const std::string& key) {
      return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
    });
  }

 private:
  bool m_every_other;
  std::vector<std::string> m_keys;
};

}  // namespace

ProfileStore::ProfileStore() : ProfileStore(presets::PresetLibrary::builtin()) {}

ProfileStore::ProfileStore(std::shared_ptr<const presets::PresetLibrary> presets)
    : ProfileStore(std::move(presets), StoreLimits{}) {}

ProfileStore::ProfileStore(std::shared_ptr<const presets::PresetLibrary> presets,
                           StoreLimits limits)
    : m_presets(presets ? std::move(presets) : presets::PresetLibrary::from_profiles({})),
      m_limits(limits) {}

const Profile* ProfileStore::stored_for(std::string_view app_key) const {
  const bool every_other = profile::is_every_other_app_key(app_key);
  const std::string normalized = every_other ? std::string() : profile::normalize_app_key(app_key);
  for (const Profile& stored : m_profiles) {
    if (stored_profile_matches(stored, normalized, every_other))
      return &stored;
  }
  return nullptr;
}

const Profile* ProfileStore::preset_for(std::string_view app_key) const {
  return profile::is_every_other_app_key(app_key) ? m_presets->every_other()
                                                  : m_presets->for_app(app_key);
}

wire::ProfileChangedMessage ProfileStore::current_locked(std::string_view app_key) const {
  wire::ProfileChangedMessage message;
  message.revision = m_revision;
  const Profile* applies = stored_for(app_key);
  if (applies == nullptr)
    applies = preset_for(app_key);
  if (applies != nullptr)
    message.profile = *applies;
  else
    message.deleted = std::string(app_key);
  return message;
}

wire::ProfileChangedMessage ProfileStore::current(std::string_view app_key) const {
  const std::lock_guard lock(m_lock);
  return current_locked(app_key);
}

std::optional<Profile> ProfileStore::resolve(std::string_view app_key) const {
  const std::lock_guard lock(m_lock);
  for (const std::string_view key : {app_key, std::string_view("*")}) {
    if (const Profile* stored = stored_for(key))
      return *stored;
    if (const Profile* preset = preset_for(key))
      return *preset;
  }
  return std::nullopt;
}

UpsertOutcome ProfileStore::upsert(const Profile& profile) {
  const std::lock_guard lock(m_lock);
  return upsert_locked(profile);
}

UpsertOutcome ProfileStore::upsert_locked(const Profile& incoming) {
  const std::string_view key = incoming.app_key;
  auto refused = [&](UpsertResult result, std::optional<std::string> reason) {
    return UpsertOutcome{result, false, m_revision, current_locked(key), std::move(reason)};
  };
  auto store = [&](auto&& place) {
    place();
    ++m_revision;
    wire::ProfileChangedMessage message;
    message.revision = m_revision;
    message.profile = incoming;
    return UpsertOutcome{UpsertResult::Accepted, true, m_revision, std::move(message),
                         std::nullopt};
  };

  if (auto valid = profile::validate_profile(incoming, false); !valid)
    return refused(UpsertResult::Invalid, valid.error().text());
  if (m_limits.max_profile_bytes != StoreLimits{}.max_profile_bytes) {
    const std::size_t bytes = profile_file_bytes(incoming);
    if (bytes > m_limits.max_profile_bytes)
      return refused(UpsertResult::Invalid, profile_too_large(bytes, m_limits.max_profile_bytes));
  }

  const OverlapWith overlapping(incoming);
  std::vector<const Profile*> overlaps;
  for (const Profile& stored : m_profiles) {
    if (overlapping(stored))
      overlaps.push_back(&stored);
  }

  if (!overlaps.empty()) {
    // Identical means the same members and values, whatever the order inside the kept members.
    const json::Value incoming_value = profile::to_value(incoming);
    for (const Profile* stored : overlaps) {
      if (profile::to_value(*stored) == incoming_value)
        return refused(UpsertResult::Accepted, std::nullopt);
    }
    for (const Profile* stored : overlaps) {
      if (!profile::profile_is_newer(incoming, *stored))
        return refused(UpsertResult::Stale, stale_against_stored(*stored));
    }
    if (auto too_large = file_too_large_with(incoming, overlaps))
      return refused(UpsertResult::Invalid, std::move(too_large));
    for (const Profile* stored : overlaps)
      forget_duplicates_of_locked(*stored);
    return store([&] { replace_at_first(m_profiles, incoming, overlapping); });
  }

  const Profile* preset = nullptr;
  if (profile::is_every_other_app(incoming)) {
    preset = m_presets->every_other();
  } else {
    for (const Profile& candidate : m_presets->entries()) {
      if (!profile::is_every_other_app(candidate) && overlapping(candidate)) {
        preset = &candidate;
        break;
      }
    }
  }
  if (preset != nullptr && !profile::profile_is_newer(incoming, *preset))
    return refused(UpsertResult::Stale, stale_against_preset(*preset));
  if (m_profiles.size() >= m_limits.max_profiles)
    return refused(UpsertResult::Invalid, store_full(m_limits.max_profiles));
  if (auto too_large = file_too_large_with(incoming, {}))
    return refused(UpsertResult::Invalid, std::move(too_large));
  return store([&] { m_profiles.push_back(incoming); });
}

std::optional<std::string> ProfileStore::file_too_large_with(
    const Profile& incoming, const std::vector<const Profile*>& replaced) const {
  if (m_limits.max_file_bytes == StoreLimits{}.max_file_bytes)
    return std::nullopt;
  std::size_t profile_bytes = profile_bytes_locked() + compact_bytes(incoming);
  for (const Profile* stored : replaced)
    profile_bytes -= compact_bytes(*stored);
  const std::size_t bytes = compact_file_bytes_locked(
      profile_bytes, m_profiles.size() - replaced.size() + 1, m_revision + 1);
  if (bytes <= m_limits.max_file_bytes)
    return std::nullopt;
  return file_too_large(bytes, m_limits.max_file_bytes);
}

void ProfileStore::forget_duplicates_of_locked(const Profile& gone) {
  const OverlapWith overlapping(gone);
  std::erase_if(m_kept, [&](const KeptEntry& kept) {
    return kept.duplicate && overlapping(kept.every_other, kept.keys);
  });
}

bool ProfileStore::remove_matching_locked(std::string_view app_key) {
  const bool every_other = profile::is_every_other_app_key(app_key);
  const std::string normalized = every_other ? std::string() : profile::normalize_app_key(app_key);
  const auto matches = [&](const Profile& stored) {
    return stored_profile_matches(stored, normalized, every_other);
  };
  for (const Profile& stored : m_profiles) {
    if (matches(stored))
      forget_duplicates_of_locked(stored);
  }
  return std::erase_if(m_profiles, matches) > 0;
}

DeleteOutcome ProfileStore::delete_profile(std::string_view app_key) {
  const std::lock_guard lock(m_lock);
  DeleteOutcome outcome;
  outcome.removed = remove_matching_locked(app_key);
  if (outcome.removed) {
    ++m_revision;
    if (stored_for(app_key) == nullptr) {
      if (const Profile* preset = preset_for(app_key))
        outcome.revealed_preset = preset->preset;
    }
  }
  outcome.revision = m_revision;
  outcome.message = current_locked(app_key);
  outcome.send_snapshot = outcome.revealed_preset.has_value();
  return outcome;
}

wire::ProfilesSnapshotMessage ProfileStore::snapshot() const {
  const std::lock_guard lock(m_lock);
  wire::ProfilesSnapshotMessage snapshot;
  snapshot.schema = 1;
  snapshot.revision = m_revision;
  snapshot.profiles = m_profiles;

  bool every_other_stored = false;
  std::unordered_set<std::string> covered;
  for (const Profile& stored : m_profiles) {
    if (profile::is_every_other_app(stored)) {
      every_other_stored = true;
      continue;
    }
    for (std::string& key : profile::normalized_keys(stored))
      covered.insert(std::move(key));
  }
  for (const Profile& preset : m_presets->entries()) {
    bool listed = false;
    if (profile::is_every_other_app(preset)) {
      listed = !every_other_stored;
    } else {
      const std::vector<std::string> keys = profile::normalized_keys(preset);
      // A preset stays while any of its applications has no user profile of its own.
      listed = keys.empty() || std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
                 return !covered.contains(k);
               });
    }
    if (listed)
      snapshot.profiles.push_back(preset);
  }
  return snapshot;
}

std::vector<Profile> ProfileStore::user_profiles() const {
  const std::lock_guard lock(m_lock);
  return m_profiles;
}

std::uint64_t ProfileStore::revision() const {
  const std::lock_guard lock(m_lock);
  return m_revision;
}

bool ProfileStore::apply_changed(const wire::ProfileChangedMessage& message) {
  const std::lock_guard lock(m_lock);
  if (message.revision < m_revision)
    return false;
  if (message.profile) {
    const Profile& incoming = *message.profile;
    if (!profile::validate_profile(incoming, false))
      return false;
    const OverlapWith overlapping(incoming);
    const json::Value incoming_value = profile::to_value(incoming);
    for (const Profile& stored : m_profiles) {
      if (overlapping(stored) && profile::to_value(stored) != incoming_value)
        forget_duplicates_of_locked(stored);
    }
    replace_at_first(m_profiles, incoming, overlapping);
  } else if (message.deleted) {
    remove_matching_locked(*message.deleted);
  } else {
    return false;
  }
  m_revision = message.revision;
  return true;
}

void ProfileStore::apply_snapshot(const wire::ProfilesSnapshotMessage& snapshot) {
  std::vector<Profile> valid;
  std::vector<json::Value> valid_values;
  valid.reserve(snapshot.profiles.size());
  valid_values.reserve(snapshot.profiles.size());
  for (const Profile& profile : snapshot.profiles) {
    if (profile::validate_profile(profile, false)) {
      valid.push_back(profile);
      valid_values.push_back(profile::to_value(profile));
    }
  }
  const std::lock_guard lock(m_lock);
  // A stored profile the snapshot carries unchanged is not replaced.
  for (const Profile& stored : m_profiles) {
    if (std::find(valid_values.begin(), valid_values.end(), profile::to_value(stored)) ==
        valid_values.end())
      forget_duplicates_of_locked(stored);
  }
  m_profiles = std::move(valid);
  m_revision = snapshot.revision;
}

std::vector<wire::ProfileChangedMessage> ProfileStore::import_if_missing(
    const std::vector<Profile>& profiles) {
  const std::lock_guard lock(m_lock);
  std::vector<wire::ProfileChangedMessage> messages;
  for (const Profile& incoming : profiles) {
    const bool present = std::any_of(m_profiles.begin(), m_profiles.end(), OverlapWith(incoming));
    if (present)
      continue;
    UpsertOutcome outcome = upsert_locked(incoming);
    if (outcome.changed)
      messages.push_back(std::move(outcome.message));
  }
  return messages;
}

}  // namespace qel::store
