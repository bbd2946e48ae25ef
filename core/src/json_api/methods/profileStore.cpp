// Profile stores behind handles: the user's profiles over a preset library, with a revision.
#include "method.hpp"
#include "preset_library_kind.hpp"
#include "qel/detail/try.hpp"
#include "qel/store.hpp"
#include "qel/wire_messages.hpp"

namespace qel::json_api {
namespace {

using ProfileStoreKind = ObjectKind<store::ProfileStore, "profileStore">;
using Store = Handle<ProfileStoreKind>;
using store::ProfileStore;

using ProfileArg = Read<&profile::read_profile, "profile object">;
using Profiles = Read<&profile::read_profile_list, "array of profile objects">;
using ChangedMessage =
    Read<&json::read_described<wire::ProfileChangedMessage>,
         R"(profileChanged message: `{"revision": integer, "profile"?: profile, )"
         R"("deleted"?: string}`)">;

// As a snapshot body is read: the profiles that do not read are left out, never a failure.
json::Result<wire::ProfilesSnapshotMessage> read_snapshot(json::Value&& value) {
  QEL_TRY(repr, json::read_described<wire::SnapshotRepr>(std::move(value)));
  return wire::ProfilesSnapshotMessage::from(std::move(repr));
}
using SnapshotArg = Read<&read_snapshot, R"(profilesSnapshot message: `{"schema"?: integer, )"
                                         R"("revision"?: integer, "profiles"?: [profile]}`)">;

Expected<NewObject<ProfileStoreKind>> new_store(HandleTable& handles,
                                                std::optional<std::uint64_t> presets) {
  if (!presets)
    return NewObject<ProfileStoreKind>{std::make_shared<ProfileStore>()};
  QEL_TRY(library, handles.find<PresetLibraryKind>(*presets));
  return NewObject<ProfileStoreKind>{std::make_shared<ProfileStore>(std::move(library))};
}

constexpr MethodRow kRows[] = {
    method<"profileStore.applyChanged", &ProfileStore::apply_changed, Store,
           Required<"message", ChangedMessage>>(
        "Mirrors a host's profileChanged message: false when it was ignored (older than the "
        "store, empty, or carrying an invalid profile)."),
    method<"profileStore.applySnapshot", &ProfileStore::apply_snapshot, Store,
           Required<"snapshot", SnapshotArg>>(
        "Mirrors a host's snapshot: its profiles and revision replace the store's."),
    method<"profileStore.current", &ProfileStore::current, Store, Required<"appKey", Text>>(
        "`{\"revision\", \"profile\"}` or `{\"revision\", \"deleted\"}`: what a host answers for "
        "the app now: its stored profile, else its preset, else deleted."),
    method<"profileStore.delete", &ProfileStore::delete_profile, Store, Required<"appKey", Text>>(
        "`{\"message\", \"removed\", \"revealedPreset\", \"revision\", \"sendSnapshot\"}`: "
        "forgets the user's profiles for the app; its preset, if any, applies again."),
    method<"profileStore.importIfMissing", &ProfileStore::import_if_missing, Store,
           Required<"profiles", Profiles>>(
        "Stores each profile for an app without a user profile yet, by the upsert rules; the "
        "change messages of those stored, in order."),
    method<"profileStore.loadJson", &ProfileStore::load_json, Store, JsonText<"json">>(
        "`{\"loaded\", \"revision\", \"skipped\"}`: replaces the store with a profiles file's "
        "text (or a bare list of profiles). Entries the store cannot use (bad, duplicated, too "
        "large, or past the number of profiles it keeps) are not loaded, and `skipped` has one "
        "line for each; the store keeps them as they were read and `profileStore.saveJson` "
        "writes them back after its profiles, so that a save loses nothing. A kept duplicate "
        "goes when the profile it duplicates is replaced or deleted."),
    method<"profileStore.new", new_store, TheHandleTable, Optional<"presets", U64>>(
        "`{\"handle\"}`: an empty store over the preset library under \"presets\" (from "
        "presets.new), or over the built-in presets."),
    method<"profileStore.resolve", &ProfileStore::resolve, Store, Required<"appKey", Text>>(
        "The profile that applies to the app: its own, its preset, the stored \"*\" profile or "
        "the \"*\" preset; null when there is none."),
    method<"profileStore.revision", &ProfileStore::revision, Store>("The store's revision."),
    method<"profileStore.saveJson", &ProfileStore::save_json, Store>(
        "The profiles file's text as one string: indented, or without white space where the "
        "indented text would pass the store's file bound; entries the store keeps without using "
        "them come back as they were read."),
    method<"profileStore.snapshot", &ProfileStore::snapshot, Store>(
        "`{\"profiles\", \"revision\", \"schema\"}`: the user's profiles, then every preset no "
        "user profile covers."),
    method<"profileStore.upsert", &ProfileStore::upsert, Store, Required<"profile", ProfileArg>>(
        "`{\"changed\", \"message\", \"reason\"?, \"result\", \"revision\"}`: stores a profile "
        "when it is newer than what applies to its app; refusals are answers."),
    method<"profileStore.userProfiles", &ProfileStore::user_profiles, Store>(
        "The user's profiles, in stored order."),
};

}  // namespace

QEL_JSON_METHOD_FAMILY(profileStore, kRows)

}  // namespace qel::json_api
