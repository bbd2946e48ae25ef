// Every profile in effect, as the App Profiles window lists it, and the one road by which edits
// made on this computer reach the store, the profiles file and the tablet: each edit is stamped
// later than the version it replaces, stored, listed again, and handed to the server through
// onLocalChange. Edits from a tablet take the server's road (upsert, deleteProfile, reload).
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <qel/profile.hpp>
#include <qel/store.hpp>

#include "ports/ServerPorts.hpp"
#include "profiles/HostProfileStore.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::profiles {

// Where a listed profile comes from.
enum class ProfileOrigin : unsigned char {
  builtIn,       // a preset no user profile replaces
  editedPreset,  // the user's profile for an application that also has a preset
  own,           // the user's profile for an application without one
};

struct ProfileEntry {
  profile::Profile profile;
  ProfileOrigin origin = ProfileOrigin::builtIn;
  bool hasPreset = false;  // a preset exists for its app key ("*": the every-other-app preset)

  // The entry's identity: its normalised app key.
  std::string key() const;
  bool operator==(const ProfileEntry&) const = default;
};

// Why a profile file's text is not a profile to import.
struct UnreadableProfileFile {
  std::string description;  // the decoder's
  bool operator==(const UnreadableProfileFile&) const = default;
};
struct InvalidProfileFile {
  std::vector<std::string> problems;  // "path: message", in the order validation found them
  bool operator==(const InvalidProfileFile&) const = default;
};
using ProfileFileError = std::variant<UnreadableProfileFile, InvalidProfileFile>;

// A profile file's text as a profile to import: unknown values pass (a newer version may know
// them), errors do not.
std::expected<profile::Profile, ProfileFileError> profileFromFileText(std::string_view text);

class ProfileLibrary final : public ports::ProfileLibraryPort {
 public:
  struct State {
    // Sorted by name (numbers by value), the every-other-app entry last.
    std::vector<ProfileEntry> entries;
    std::uint64_t revision = 0;  // the store's, as of the last reload
    std::vector<ports::ProfileTablet> tablets;
  };

  // Lists the store's profiles at once.
  explicit ProfileLibrary(std::unique_ptr<HostProfileStore> hostStore);

  const runtime::ObservableModel<State>& model() const { return m_model; }
  HostProfileStore& hostStore() { return *m_hostStore; }

  // The entry whose normalised app key is `normalizedKey` (not normalised again).
  std::optional<ProfileEntry> entry(std::string_view normalizedKey) const;
  // Stores an edit made here, stamped later than `previousStamp` (the stamp of the version the
  // editor started from; none for an imported profile) and than every user profile it would
  // replace. Lists again whatever the outcome; a stored edit goes to onLocalChange.
  store::UpsertOutcome save(profile::Profile edited, std::optional<std::string> previousStamp);
  // Deletes the user's profile listed under `normalizedKey` (the preset, if any, applies again);
  // none for a built-in entry or no entry.
  std::optional<store::DeleteOutcome> remove(std::string_view normalizedKey);
  // A copy of the entry's profile for the application `appKey`, named `name`; none when there
  // is no such entry or the profile covers that application already. Nothing is stored.
  std::optional<profile::Profile> duplicate(std::string_view normalizedKey, std::string appKey,
                                            std::string name) const;
  // The first user profile that claims an application of `profile`.
  std::optional<profile::Profile> overlappingProfile(const profile::Profile& profile) const;

  // The server's side.
  store::ProfileStore& store() override { return m_hostStore->store(); }
  store::UpsertOutcome upsert(const profile::Profile& profile) override;
  store::DeleteOutcome deleteProfile(std::string_view appKey) override;
  void reload() override;
  void setTablets(std::vector<ports::ProfileTablet> tablets) override;

 private:
  std::unique_ptr<HostProfileStore> m_hostStore;
  runtime::ObservableModel<State> m_model;
};

}  // namespace qel::host::profiles
