// The profile store: the user's per-application profiles over a read-only preset library, merged
// by last writer under one revision counter, with the text of the profiles file. It does no input
// or output; the host reads and writes the file around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qel/json_record.hpp"
#include "qel/presets.hpp"
#include "qel/profile.hpp"
#include "qel/wire_messages.hpp"

namespace qel::store {

// How an upsert went: stored (or identical to what is stored), not newer than what applies, or
// refused by validation.
enum class UpsertResult : std::uint8_t { Accepted, Stale, Invalid };
consteval auto wire_names(UpsertResult) {
  return std::to_array<std::string_view>({"accepted", "stale", "invalid"});
}

struct UpsertOutcome {
  UpsertResult result = UpsertResult::Accepted;
  // The store changed and the revision went up: send `message` to every tablet and save.
  // Otherwise `message` goes back to the sender only.
  bool changed = false;
  std::uint64_t revision = 0;  // after the operation
  // What applies to the profile's application now: the stored profile or preset, or `deleted`.
  wire::ProfileChangedMessage message;
  std::optional<std::string> reason;  // why the profile was refused or kept out

  bool operator==(const UpsertOutcome&) const = default;
};

struct DeleteOutcome {
  bool removed = false;  // a user profile went and the revision went up: broadcast `message`
  std::uint64_t revision = 0;
  wire::ProfileChangedMessage message;         // what applies after the removal, else `deleted`
  std::optional<std::string> revealed_preset;  // the id of the preset that applies again
  bool send_snapshot = false;  // follow `message` with a fresh snapshot: a preset came back

  bool operator==(const DeleteOutcome&) const = default;
};

// What a load of the profiles file kept and skipped.
struct LoadReport {
  std::uint32_t loaded = 0;  // profiles now in the store, saturated at the largest u32
  std::uint64_t revision = 0;
  std::vector<std::string> skipped;  // one line per entry left out: its index and the reason

  bool operator==(const LoadReport&) const = default;
};

// "changed", "message", "reason" (left out when absent), "result", "revision".
json::Value to_value(const UpsertOutcome& outcome);
// "message", "removed", "revealedPreset" (null when absent), "revision", "sendSnapshot".
json::Value to_value(const DeleteOutcome& outcome);
// "loaded", "revision", "skipped".
json::Value to_value(const LoadReport& report);

constexpr auto record_description(std::type_identity<UpsertOutcome>) {
  using R = UpsertOutcome;
  return json::describe<R>(
      "UpsertOutcome", json::member<&R::result>("result"), json::member<&R::changed>("changed"),
      json::member<&R::revision>("revision"), json::member<&R::message>("message"),
      json::member<&R::reason>("reason", json::Presence::Optional));
}

constexpr auto record_description(std::type_identity<DeleteOutcome>) {
  using R = DeleteOutcome;
  return json::describe<R>(
      "DeleteOutcome", json::member<&R::removed>("removed"), json::member<&R::revision>("revision"),
      json::member<&R::message>("message"),
      json::member<&R::revealed_preset>("revealedPreset", json::Presence::Optional),
      json::member<&R::send_snapshot>("sendSnapshot"));
}

constexpr auto record_description(std::type_identity<LoadReport>) {
  using R = LoadReport;
  return json::describe<R>("LoadReport", json::member<&R::loaded>("loaded"),
                           json::member<&R::revision>("revision"),
                           json::member<&R::skipped>("skipped"));
}

// The profiles file's top level: "schema" (default 1, otherwise unused), "revision" (default 0)
// and "profiles" (default empty), its entries left unread; other members are ignored.
struct StoreFile {
  std::uint32_t schema = 1;
  std::uint64_t revision = 0;
  std::vector<json::Value> profiles;

  bool operator==(const StoreFile&) const = default;
};

constexpr auto record_description(std::type_identity<StoreFile>) {
  using R = StoreFile;
  using json::Presence;
  return json::describe<R>("StoreFile", json::member<&R::schema>("schema", Presence::Defaulted),
                           json::member<&R::revision>("revision", Presence::Defaulted),
                           json::member<&R::profiles>("profiles", Presence::Defaulted));
}

// Bounds a host puts on its store so that every profile in effect fits one message to a tablet.
// A store has none unless it is given some.
struct StoreLimits {
  std::size_t max_profiles = std::numeric_limits<std::size_t>::max();
  // The length of one profile's text in the profiles file (json::to_pretty_text of its value),
  // in bytes; its compact text on the wire is never longer.
  std::size_t max_profile_bytes = std::numeric_limits<std::size_t>::max();
  // The length of the profiles file's text (save_json), in bytes: the largest file the host
  // reads back. An upsert that would make the file longer is refused, and a file whose content
  // would be written back longer does not load.
  std::size_t max_file_bytes = std::numeric_limits<std::size_t>::max();

  bool operator==(const StoreLimits&) const = default;
};

// Any thread may call any operation. Each takes the store's one lock for its whole run, so the
// operations are atomic with respect to each other; load_json parses and validates before taking
// it. No callback runs under the lock, and every result is a copy.
class ProfileStore {
 public:
  // An empty store (revision 0) over the shared built-in presets.
  ProfileStore();
  // An empty store over `presets`, which it keeps alive.
  explicit ProfileStore(std::shared_ptr<const presets::PresetLibrary> presets);
  // An empty store over `presets` whose upserts, imports and loads keep within `limits`; the
  // mirror operations follow their host and are not bounded.
  ProfileStore(std::shared_ptr<const presets::PresetLibrary> presets, StoreLimits limits);

  ProfileStore(const ProfileStore&) = delete;
  ProfileStore& operator=(const ProfileStore&) = delete;

  // Validates (leniently) and checks the limits, then replaces the stored profiles it overlaps when
  // it is strictly newer than every one of them, or, when it overlaps none, appends it when it is
  // newer than the preset it would hide. Refusals are outcomes, never failures. The file's entries
  // kept as duplicates of a profile replaced go with it.
  UpsertOutcome upsert(const profile::Profile& profile);
  // Removes every user profile for the application ("*" removes the "*" profiles), and the
  // file's entries kept as duplicates of one.
  DeleteOutcome delete_profile(std::string_view app_key);
  // What a host answers for the application at the current revision: its stored profile, else
  // its preset, else `deleted` with `app_key` exactly as given. Never falls back to "*".
  wire::ProfileChangedMessage current(std::string_view app_key) const;
  // The profile that applies: the stored one, its preset, the stored "*" profile, the "*" preset.
  std::optional<profile::Profile> resolve(std::string_view app_key) const;
  // Every profile in effect: the user profiles, then the presets no user profile covers.
  wire::ProfilesSnapshotMessage snapshot() const;
  std::vector<profile::Profile> user_profiles() const;
  std::shared_ptr<const presets::PresetLibrary> presets() const { return m_presets; }
  std::uint64_t revision() const;

  // A tablet mirroring a host. Applies a change unless it is older than this store's revision or
  // carries an invalid profile; answers whether it applied. The file's entries kept as duplicates
  // of a profile replaced (by a different one) or deleted go with it.
  bool apply_changed(const wire::ProfileChangedMessage& message);
  // The valid profiles of the snapshot become the user profiles; its revision becomes this one.
  // The file's entries kept as duplicates go with the profiles the snapshot does not carry as
  // they are.
  void apply_snapshot(const wire::ProfilesSnapshotMessage& snapshot);
  // First-connect migration: each profile no stored profile overlaps goes through upsert; the
  // messages of those stored, in order.
  std::vector<wire::ProfileChangedMessage> import_if_missing(
      const std::vector<profile::Profile>& profiles);

  // The profiles file: members in byte order of their names, two-space indentation, no final
  // newline; without the white space when the file would otherwise be longer than the limit
  // allows. The entries the last load skipped follow the user profiles, byte for byte as they
  // were read.
  std::string save_json() const;
  // Replaces the user profiles and the revision with the file's (a bare array of profiles has
  // revision 0). Bad or duplicated entries, and those past the limits, are skipped and reported,
  // and kept as they are for every later save: a newer version's profile, or one this version
  // cannot use, is never lost by saving. A duplicate is kept only while every profile it
  // duplicates stays as it was. Text that is not JSON or not of the file's shape, or whose content
  // would be written back longer than the limit, fails with InvalidJson and leaves the store
  // unchanged.
  Expected<LoadReport> load_json(std::string_view json);

 private:
  const profile::Profile* stored_for(std::string_view app_key) const;
  const profile::Profile* preset_for(std::string_view app_key) const;
  wire::ProfileChangedMessage current_locked(std::string_view app_key) const;
  UpsertOutcome upsert_locked(const profile::Profile& profile);
  bool remove_matching_locked(std::string_view app_key);
  // Drops the file's entries kept as duplicates of `gone`, a profile leaving the store: read again
  // without it, they would load in its place.
  void forget_duplicates_of_locked(const profile::Profile& gone);

  // Why storing `incoming` in place of `replaced` would take the file past its limit.
  std::optional<std::string> file_too_large_with(
      const profile::Profile& incoming, const std::vector<const profile::Profile*>& replaced) const;
  // The length of the file's text without white space, for `profiles` user profiles of
  // `profile_bytes` together: what the limit on it measures.
  std::size_t compact_file_bytes_locked(std::size_t profile_bytes, std::size_t profiles,
                                        std::uint64_t revision) const;
  // The compact length of the user profiles' JSON values, together.
  std::size_t profile_bytes_locked() const;

  // An entry of the file that the last load skipped, kept to be written back unchanged.
  struct KeptEntry {
    std::string text;  // as it was read
    // When it was skipped only as a duplicate, the applications it claims (normalised) or that it
    // is an every-other-app profile: a profile it overlaps that is deleted or replaced takes it
    // along, so that it never stands in for that profile.
    bool duplicate = false;
    bool every_other = false;
    std::vector<std::string> keys;
  };

  const std::shared_ptr<const presets::PresetLibrary> m_presets;
  const StoreLimits m_limits;
  mutable std::mutex m_lock;
  std::vector<profile::Profile> m_profiles;  // guarded by m_lock
  std::uint64_t m_revision = 0;              // guarded by m_lock
  std::vector<KeptEntry> m_kept;             // guarded by m_lock
};

}  // namespace qel::store
