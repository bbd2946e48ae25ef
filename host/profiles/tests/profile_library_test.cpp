// The profile library over a real profiles file in a temporary folder: the listed entries and
// their order, edits stamped past what they replace, removal, copies, and profile files read for
// import.
#include "profiles/ProfileLibrary.hpp"

#include <gtest/gtest.h>

#include <qel/time.hpp>

#include "ProfileFixtures.hpp"
#include "TempHome.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;

// One call of the library's onLocalChange hook: the message for the tablets and whether a full
// snapshot is to go with it.
struct LocalChange {
  wire::ProfileChangedMessage message;
  bool sendSnapshot = false;
};

class ProfileLibraryTest : public ::testing::Test {
 protected:
  // Made on the first call, over the profiles file at path with the built-in presets. Every later
  // call returns the same library, so all of its local changes land in changes for the whole test.
  ProfileLibrary& library() {
    if (!m_library) {
      m_library = std::make_unique<ProfileLibrary>(
          std::make_unique<HostProfileStore>(path, presets::PresetLibrary::builtin(), logs, saves));
      // Records each local change in call order; tests read its size to count how many messages a
      // step sent.
      m_library->onLocalChange = [this](const wire::ProfileChangedMessage& message, bool snapshot) {
        changes.push_back({message, snapshot});
      };
    }
    return *m_library;
  }
  const std::vector<ProfileEntry>& entries() { return library().model().state().entries; }
  // Linear search of the listed entries by key. A missing key throws runtime_error, which the
  // removal test expects with EXPECT_THROW.
  const ProfileEntry& entryFor(std::string_view key) {
    for (const auto& entry : entries())
      if (entry.key() == key)
        return entry;
    throw std::runtime_error("no entry " + std::string(key));
  }
  // Only Error-level records, in the order they were logged; lower levels are left out.
  std::vector<std::string> errorLines() {
    std::vector<std::string> out;
    for (const auto& record : logs.records())
      if (record.level == runtime::LogLevel::Error)
        out.push_back(record.message);
    return out;
  }

  // The profiles file once the saves asked for so far are written.
  std::string savedFile() {
    // Saves wait on the saves queue for kSaveDelay. Advancing the test loop by that much runs
    // them, so the read sees every save requested so far rather than an older file or none.
    loop.advanceBy(kSaveDelay);
    return readFile(path);
  }

  testing::TempHome home;
  // The profiles file lives in the temporary home's data folder, so each test starts with no user
  // profiles.
  fs::path path = home.data() / "Qelhost/profiles.json";
  doubles::TestLoop loop;
  // The store writes on this queue of the test loop, so a save happens only when the loop is
  // advanced.
  runtime::SerialQueue& saves = loop.makeQueue("saves");
  doubles::RecordingLogSink logs;
  std::vector<LocalChange> changes;

 private:
  // Null until library() is first called.
  std::unique_ptr<ProfileLibrary> m_library;
};

TEST_F(ProfileLibraryTest, WithoutUserProfilesThePresetsAreListedByNameWithTheEveryAppOneLast) {
  std::vector<std::string> names;
  for (const auto& entry : entries()) {
    names.push_back(entry.profile.name);
    EXPECT_EQ(entry.origin, ProfileOrigin::builtIn) << entry.profile.name;
    EXPECT_TRUE(entry.hasPreset) << entry.profile.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Adobe Illustrator", "Adobe Photoshop", "Affinity",
                                             "Affinity Designer 2", "Affinity Photo 2",
                                             "Clip Studio Paint", "Goodnotes", "Krita",
                                             "Notability", "Rebelle", "All other apps"}));
  // Revision 0: listing the presets alone counts as no change.
  EXPECT_EQ(library().model().state().revision, 0u);
}

TEST_F(ProfileLibraryTest, EntriesAreMarkedWithWhereTheyComeFrom) {
  // A profile for an app with no preset, plus two profiles stamped 2099 for preset keys
  // ("org.krita" and the every-app key "*"). The late stamp puts them after the presets' own
  // stamps, so they replace the presets.
  library().upsert(testProfile("com.example.paint", "Paint"));
  library().upsert(testProfile("org.krita", "My Krita", "2099-01-01T00:00:00Z"));
  library().upsert(testProfile("*", "Everything else", "2099-01-01T00:00:00Z"));
  library().reload();
  EXPECT_EQ(entryFor("com.example.paint").origin, ProfileOrigin::own);
  EXPECT_FALSE(entryFor("com.example.paint").hasPreset);
  EXPECT_EQ(entryFor("org.krita").origin, ProfileOrigin::editedPreset);
  EXPECT_EQ(entryFor("*").origin, ProfileOrigin::editedPreset);
  EXPECT_EQ(entries().back().key(), "*") << "the user's every-app profile is still last";
  // The revision once the three upserts and the reload are done.
  EXPECT_EQ(library().model().state().revision, 3u);
}

// The Krita preset names two more applications; the user's profile for one of them leaves the
// preset in the tablets' snapshot, but the list has one row per application.
TEST_F(ProfileLibraryTest, APresetIsNotListedBesideTheUserProfileThatReplacesIt) {
  library().upsert(testProfile("org.krita", "My Krita", "2099-01-01T00:00:00Z"));
  library().reload();
  int rows = 0;
  for (const auto& entry : entries())
    rows += entry.key() == "org.krita" ? 1 : 0;
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(entryFor("org.krita").profile.name, "My Krita");
  int inSnapshot = 0;
  // The snapshot still holds two profiles keyed "org.krita": the user's one and the preset's one.
  for (const auto& profile : library().store().snapshot().profiles)
    inSnapshot += profile.app_key == "org.krita" ? 1 : 0;
  EXPECT_EQ(inSnapshot, 2) << "the snapshot stays as the core makes it";
}

// The names sort by number value and without regard to case: 2 < 3 < 10, so "brush 3" falls
// between "Brush 2" and "Brush 10". The "rush " filter matches both capitals.
TEST_F(ProfileLibraryTest, NamesThatDifferInANumberSortByItsValue) {
  library().upsert(testProfile("com.example.b10", "Brush 10"));
  library().upsert(testProfile("com.example.b2", "Brush 2"));
  library().upsert(testProfile("com.example.a", "brush 3"));
  library().reload();
  std::vector<std::string> brushes;
  for (const auto& entry : entries())
    if (entry.profile.name.find("rush ") != std::string::npos)
      brushes.push_back(entry.profile.name);
  EXPECT_EQ(brushes, (std::vector<std::string>{"Brush 2", "brush 3", "Brush 10"}));
}

// The stored stamp is 2090 but the edit is offered 2024. The stamp the store keeps must still
// compare later than 2090, or the edit would count as older than what it replaces.
TEST_F(ProfileLibraryTest, AnEditIsStampedAfterWhatItReplacesEvenAStampFromTheFuture) {
  library().upsert(testProfile("com.example.paint", "Paint", "2090-01-01T00:00:00Z"));
  library().reload();
  const auto entry = entryFor("com.example.paint");
  auto edited = entry.profile;
  edited.name = "Paint edited";
  const auto outcome = library().save(edited, std::string("2024-01-01T00:00:00Z"));
  ASSERT_TRUE(outcome.changed);
  const auto stored = entryFor("com.example.paint").profile;
  EXPECT_EQ(stored.name, "Paint edited");
  EXPECT_GT(time::compare_timestamps(stored.updated_at, "2090-01-01T00:00:00Z"), 0);
  // Exactly one message, carrying the profile as stored, with no snapshot because only one user
  // profile changed.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].message.profile, std::optional(stored));
  EXPECT_FALSE(changes[0].sendSnapshot);
  EXPECT_NE(savedFile().find("Paint edited"), std::string::npos) << "the edit is on disk";
}

// An identical profile offered with its own stamp still counts as a change: the revision rises by
// one and one message is sent.
TEST_F(ProfileLibraryTest, SavingAnUnchangedProfileStillStoresItWithAFreshStamp) {
  library().upsert(testProfile("com.example.paint", "Paint"));
  library().reload();
  const auto entry = entryFor("com.example.paint");
  const auto revision = library().model().state().revision;
  const auto outcome = library().save(entry.profile, entry.profile.updated_at);
  EXPECT_TRUE(outcome.changed);
  EXPECT_EQ(library().model().state().revision, revision + 1);
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ProfileLibraryTest, AnEditTheStoreRefusesIsLoggedAndNotSent) {
  // A stamp no later one can follow: the edit can only carry the current time, which is older.
  library().upsert(testProfile("com.example.paint", "Paint", "9999-12-31T23:59:59.999Z"));
  library().reload();
  auto edited = entryFor("com.example.paint").profile;
  edited.name = "Lost?";
  // The offered stamp equals the stored one, and no stamp can follow 9999-12-31T23:59:59.999Z, so
  // the store answers Stale.
  const auto outcome = library().save(edited, edited.updated_at);
  EXPECT_EQ(outcome.result, store::UpsertResult::Stale);
  // A refused edit sends nothing and leaves the listed entry as it was; the log gets two error
  // lines, the stamping one first.
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(entryFor("com.example.paint").profile.name, "Paint");
  const auto logged = errorLines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].starts_with("the edit of com.example.paint can't be stamped after "))
      << logged[0];
  EXPECT_TRUE(logged[1].starts_with("the edit of com.example.paint wasn't saved: ")) << logged[1];
}

TEST_F(ProfileLibraryTest, RemovingAnOwnProfileDeletesItAndTellsTheTablet) {
  library().upsert(testProfile("com.example.paint", "Paint"));
  library().reload();
  // remove gives an optional outcome. It is empty when nothing could be removed, so the test
  // checks both that it is present and that removed is set.
  const auto outcome = library().remove("com.example.paint");
  ASSERT_TRUE(outcome && outcome->removed);
  EXPECT_THROW(entryFor("com.example.paint"), std::runtime_error);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].message.deleted, std::optional<std::string>("com.example.paint"));
  EXPECT_FALSE(changes[0].sendSnapshot);
  EXPECT_EQ(savedFile().find("com.example.paint"), std::string::npos) << "saved without it";
}

// The edited preset is removed and the built-in one takes its place. The message carries the
// preset profile (named "Krita") and asks for a snapshot.
TEST_F(ProfileLibraryTest, RemovingAnEditedPresetBringsThePresetBackWithASnapshot) {
  library().upsert(testProfile("org.krita", "My Krita", "2099-01-01T00:00:00Z"));
  library().reload();
  const auto outcome = library().remove("org.krita");
  ASSERT_TRUE(outcome && outcome->removed);
  EXPECT_EQ(entryFor("org.krita").origin, ProfileOrigin::builtIn);
  ASSERT_EQ(changes.size(), 1u);
  ASSERT_TRUE(changes[0].message.profile);
  EXPECT_EQ(changes[0].message.profile->name, "Krita");
  EXPECT_TRUE(changes[0].sendSnapshot);
}

// Neither a built-in entry nor an unknown key can be removed. Nothing is sent, and no save is ever
// asked for, so the profiles file is never created.
TEST_F(ProfileLibraryTest, NothingIsRemovedForABuiltInEntryOrAnUnknownKey) {
  EXPECT_FALSE(library().remove("org.krita"));
  EXPECT_FALSE(library().remove("com.example.none"));
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProfileLibraryTest, ADuplicateIsACopyForAnotherAppAndNotForOneItCovers) {
  // The target key is one the Krita source already covers, so no copy is made. An unknown source
  // key makes none either.
  EXPECT_FALSE(library().duplicate("org.krita", "org.kde.krita", "Copy")) << "an alias";
  EXPECT_FALSE(library().duplicate("com.example.none", "com.example.x", "Copy"));
  // The copy takes the new key and name, drops the aliases and the preset link, and keeps the
  // groups and the stamp. It is only returned, not stored.
  const auto copy = library().duplicate("org.krita", "com.example.sketch", "Sketching");
  ASSERT_TRUE(copy);
  const auto source = entryFor("org.krita").profile;
  EXPECT_EQ(copy->app_key, "com.example.sketch");
  EXPECT_EQ(copy->name, "Sketching");
  EXPECT_FALSE(copy->aliases);
  EXPECT_FALSE(copy->preset);
  EXPECT_EQ(copy->groups, source.groups);
  EXPECT_EQ(copy->updated_at, source.updated_at);
  EXPECT_TRUE(library().store().user_profiles().empty()) << "nothing stored";
}

// The Krita preset covers "org.kde.krita", but no user profile does yet, so nothing overlaps. A
// user profile with the alias in capitals then does, so the alias match ignores case.
TEST_F(ProfileLibraryTest, TheOverlappingProfileIsAUserProfileNeverAPreset) {
  auto incoming = testProfile("org.kde.krita", "Krita copy");
  EXPECT_FALSE(library().overlappingProfile(incoming));
  auto mine = testProfile("com.example.k", "Mine");
  mine.aliases = std::vector<std::string>{"ORG.KDE.KRITA"};
  library().upsert(mine);
  EXPECT_EQ(library().overlappingProfile(incoming), std::optional(mine));
}

// upsert and deleteProfile report changed and removed. Deleting an unknown key reports false, and
// each real change reaches the file through savedFile. setTablets replaces the model's tablet
// list.
TEST_F(ProfileLibraryTest, TabletEditsAreStoredAndSavedThroughTheLibrary) {
  EXPECT_TRUE(library().upsert(testProfile("com.example.paint", "Paint")).changed);
  EXPECT_NE(savedFile().find("com.example.paint"), std::string::npos);
  EXPECT_FALSE(library().deleteProfile("com.example.none").removed);
  EXPECT_TRUE(library().deleteProfile("com.example.paint").removed);
  EXPECT_EQ(savedFile().find("com.example.paint"), std::string::npos);
  library().setTablets({{"Tab", true}});
  EXPECT_EQ(library().model().state().tablets, (std::vector<ports::ProfileTablet>{{"Tab", true}}));
}

TEST(ProfileFileText, ReadsAProfileOrSaysWhyNot) {
  const auto profile = profileFromFileText(testProfileText("com.example.paint", "Paint"));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->name, "Paint");

  // Cut-off JSON is an UnreadableProfileFile whose description begins "invalid JSON: ".
  const auto unreadable = profileFromFileText("{\"schema\":1,");
  ASSERT_FALSE(unreadable);
  ASSERT_TRUE(std::holds_alternative<UnreadableProfileFile>(unreadable.error()));
  EXPECT_TRUE(std::get<UnreadableProfileFile>(unreadable.error())
                  .description.starts_with("invalid JSON: "));

  // Two errors, in the core's order; an unknown action type alone is no error.
  const auto invalid = profileFromFileText(
      R"({"schema":2,"appKey":"","name":"P","updatedAt":"2024-01-01T00:00:00Z","groups":[]})");
  ASSERT_FALSE(invalid);
  const auto& problems = std::get<InvalidProfileFile>(invalid.error()).problems;
  ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
  EXPECT_TRUE(problems[0].starts_with("schema: ")) << problems[0];
  EXPECT_TRUE(problems[1].starts_with("appKey: ")) << problems[1];

  // A schema-1 profile whose only oddity is an action type of "teleport" reads without error. The
  // problems of alternative 1 (InvalidProfileFile) are printed only when it fails.
  const auto newer = profileFromFileText(
      R"({"schema":1,"appKey":"com.a","name":"P","updatedAt":"2024-01-01T00:00:00Z","groups":[)"
      R"({"id":"G","name":"G","keys":[{"id":"K","label":"K","action":{"type":"teleport"}}]}]})");
  EXPECT_TRUE(newer) << (newer ? ""
                               : ::testing::PrintToString(std::get<1>(newer.error()).problems));
}

}  // namespace
}  // namespace qel::host::profiles
