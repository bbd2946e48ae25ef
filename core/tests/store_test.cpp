// The profile store: merging by last writer, deletes that reveal presets, resolution, the mirror
// operations and the profiles file.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qel/store.hpp"

namespace qel::store {
namespace {

using profile::Profile;

Profile make(std::string app_key, std::string updated_at, std::string name = "User",
             std::vector<std::string> aliases = {}) {
  Profile profile;
  profile.app_key = std::move(app_key);
  profile.name = std::move(name);
  profile.updated_at = std::move(updated_at);
  if (!aliases.empty())
    profile.aliases = std::move(aliases);
  return profile;
}

std::vector<std::string> names_of(const std::vector<Profile>& profiles) {
  std::vector<std::string> names;
  for (const Profile& profile : profiles)
    names.push_back(profile.name);
  return names;
}

constexpr std::string_view kKrita = "org.krita";
constexpr std::string_view kPresetStamp = "2000-01-01T00:00:00Z";

TEST(ProfileStore, NewStore) {
  ProfileStore store;
  EXPECT_EQ(store.revision(), 0u);
  EXPECT_TRUE(store.user_profiles().empty());
  EXPECT_EQ(store.presets(), presets::PresetLibrary::builtin());
  const auto snapshot = store.snapshot();
  EXPECT_EQ(snapshot.schema, 1u);
  EXPECT_EQ(snapshot.revision, 0u);
  EXPECT_EQ(snapshot.profiles, presets::builtin_presets());
  EXPECT_EQ(store.save_json(), "{\n  \"profiles\": [],\n  \"revision\": 0,\n  \"schema\": 1\n}");
}

// Each step: an upsert and what it must answer.
struct Step {
  Profile profile;
  UpsertResult result;
  bool changed;
  std::uint64_t revision;
  std::optional<std::string_view> reason;
  std::vector<std::string> names_after;  // the user profiles' names, in order
};

void run(ProfileStore& store, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.profile.name);
    const UpsertOutcome outcome = store.upsert(step.profile);
    EXPECT_EQ(outcome.result, step.result);
    EXPECT_EQ(outcome.changed, step.changed);
    EXPECT_EQ(outcome.revision, step.revision);
    EXPECT_EQ(outcome.message.revision, step.revision);
    EXPECT_EQ(outcome.reason,
              step.reason ? std::optional<std::string>(*step.reason) : std::nullopt);
    EXPECT_EQ(names_of(store.user_profiles()), step.names_after);
    EXPECT_EQ(store.revision(), step.revision);
    if (outcome.changed) {
      EXPECT_EQ(outcome.message.profile, step.profile);
    } else {
      // The sender learns what applies now.
      EXPECT_EQ(outcome.message, store.current(step.profile.app_key));
    }
  }
}

TEST(ProfileStore, UpsertMergesByLastWriter) {
  ProfileStore store;
  Profile a1 = make("com.a", "2024-05-01T10:00:00Z", "A1");
  Profile a1_reordered = a1;
  a1.extra = R"({"x":1,"y":[1,2]})";
  a1_reordered.extra = R"({"y":[1,2],"x":1})";
  Profile invalid = make("com.a", "2024-05-01T10:00:00Z", "Bad");
  invalid.schema = 2;
  ProfileStore refused;
  run(store,
      {
          {a1, UpsertResult::Accepted, true, 1, {}, {"A1"}},
          // The same profile again, its kept members in another order: nothing changes.
          {a1_reordered, UpsertResult::Accepted, false, 1, {}, {"A1"}},
          // The same instant, also when written with another offset, is not newer.
          {make("com.a", "2024-05-01T10:00:00Z", "Same"),
           UpsertResult::Stale,
           false,
           1,
           "the host's profile A1 (2024-05-01T10:00:00Z) is as new or newer",
           {"A1"}},
          {make(" COM.A ", "2024-05-01T12:00:00+02:00", "Offset"),
           UpsertResult::Stale,
           false,
           1,
           "the host's profile A1 (2024-05-01T10:00:00Z) is as new or newer",
           {"A1"}},
          {make("com.a", "2024-05-01T09:59:59.999Z", "Older"),
           UpsertResult::Stale,
           false,
           1,
           "the host's profile A1 (2024-05-01T10:00:00Z) is as new or newer",
           {"A1"}},
          // An unreadable stamp never wins: validation refuses it first.
          {make("com.a", "later", "Unreadable"),
           UpsertResult::Invalid,
           false,
           1,
           R"(invalid profile: updatedAt: updatedAt "later" is not an RFC 3339 date-time)",
           {"A1"}},
          {invalid,
           UpsertResult::Invalid,
           false,
           1,
           "invalid profile: schema: schema 2 is not 1",
           {"A1"}},
          {make("com.a", "2024-05-01T10:00:00.001Z", "A2"),
           UpsertResult::Accepted,
           true,
           2,
           {},
           {"A2"}},
          // Apps without a preset are appended whatever their stamp.
          {make("com.b", "1999-01-01T00:00:00Z", "B"),
           UpsertResult::Accepted,
           true,
           3,
           {},
           {"A2", "B"}},
          {make("com.c", "0001-01-01T00:00:00Z", "C"),
           UpsertResult::Accepted,
           true,
           4,
           {},
           {"A2", "B", "C"}},
          // One profile claiming A by alias and C by its key replaces both, at A's place, once.
          {make("com.c", "2024-06-01T00:00:00Z", "AC", {"com.a"}),
           UpsertResult::Accepted,
           true,
           5,
           {},
           {"AC", "B"}},
      });
}

TEST(ProfileStore, APresetWithAnUnreadableStampGivesWayToAnyValidProfile) {
  // Libraries from given profiles are not validated, so only a preset can hold such a stamp.
  ProfileStore store(presets::PresetLibrary::from_profiles({make("com.a", "garbage", "Preset")}));
  run(store, {
                 {make("com.a", "0001-01-01T00:00:00Z", "New"),
                  UpsertResult::Accepted,
                  true,
                  1,
                  {},
                  {"New"}},
             });
}

TEST(ProfileStore, UpsertAgainstPresets) {
  ProfileStore store;
  run(store, {
                 {make(std::string(kKrita), std::string(kPresetStamp), "K0"),
                  UpsertResult::Stale,
                  false,
                  0,
                  "not newer than the preset krita; the preset keeps applying",
                  {}},
                 // An alias of the preset counts too.
                 {make("krita.exe", "1999-12-31T23:59:59Z", "K0"),
                  UpsertResult::Stale,
                  false,
                  0,
                  "not newer than the preset krita; the preset keeps applying",
                  {}},
                 {make("com.x", "1970-01-01T00:00:00Z", "KX", {"KRITA.EXE"}),
                  UpsertResult::Stale,
                  false,
                  0,
                  "not newer than the preset krita; the preset keeps applying",
                  {}},
                 {make(std::string(kKrita), "2000-01-01T00:00:00.001Z", "K1"),
                  UpsertResult::Accepted,
                  true,
                  1,
                  {},
                  {"K1"}},
                 // "*" is compared with the "*" preset, never with an app's preset.
                 {make("*", std::string(kPresetStamp), "Star0"),
                  UpsertResult::Stale,
                  false,
                  1,
                  "not newer than the preset default; the preset keeps applying",
                  {"K1"}},
                 // Migrated profiles carry a stamp one day after the presets'.
                 {make(" * ", "2000-01-02T00:00:00Z", "Star"),
                  UpsertResult::Accepted,
                  true,
                  2,
                  {},
                  {"K1", "Star"}},
             });
  // A preset without an id is named by the empty text.
  Profile anonymous = make("com.p", std::string(kPresetStamp), "P");
  ProfileStore plain(presets::PresetLibrary::from_profiles({anonymous}));
  EXPECT_EQ(plain.upsert(anonymous).reason,
            "not newer than the preset ; the preset keeps applying");
}

TEST(ProfileStore, StaleAndInvalidAnswerWhatApplies) {
  ProfileStore store;
  const UpsertOutcome outcome = store.upsert(make(std::string(kKrita), std::string(kPresetStamp)));
  EXPECT_EQ(outcome.message.profile, presets::PresetLibrary::builtin()->preset_with_id("krita"));
  Profile invalid = make("Com.Nothing", "2024-01-01T00:00:00Z");
  invalid.app_key = " Com.Nothing ";
  invalid.groups.push_back({"g", "G", {{"k", "K", {}, {}, profile::ProfileAction{}, {}, {}}}, {}});
  const UpsertOutcome refused = store.upsert(invalid);
  EXPECT_EQ(refused.result, UpsertResult::Invalid);
  EXPECT_EQ(refused.reason, "invalid profile: groups[0].keys[0].action: action without type");
  EXPECT_EQ(refused.message.deleted, " Com.Nothing ");
  EXPECT_FALSE(refused.message.profile);
}

TEST(ProfileStore, DeleteRevealsPresets) {
  ProfileStore store;
  ASSERT_TRUE(store.upsert(make(std::string(kKrita), "2024-01-01T00:00:00Z", "K")).changed);
  ASSERT_TRUE(store.upsert(make("com.none", "2024-01-01T00:00:00Z", "N")).changed);
  ASSERT_TRUE(store.upsert(make("*", "2024-01-01T00:00:00Z", "Star")).changed);
  const auto builtin = presets::PresetLibrary::builtin();
  struct Case {
    std::string_view key;
    bool removed;
    std::uint64_t revision;
    std::optional<Profile> profile;
    std::optional<std::string_view> deleted;
    std::optional<std::string_view> revealed;
  };
  const Case cases[] = {
      // Nothing stored: unchanged, and the message says what applies.
      {"com.adobe.photoshop", false, 3, builtin->preset_with_id("photoshop"), {}, {}},
      {"Com.Unknown", false, 3, {}, "Com.Unknown", {}},
      {" ORG.Krita ", true, 4, builtin->preset_with_id("krita"), {}, "krita"},
      {kKrita, false, 4, builtin->preset_with_id("krita"), {}, {}},
      {"com.none", true, 5, {}, "com.none", {}},
      {"*", true, 6, builtin->preset_with_id("default"), {}, "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const DeleteOutcome outcome = store.delete_profile(c.key);
    EXPECT_EQ(outcome.removed, c.removed);
    EXPECT_EQ(outcome.revision, c.revision);
    EXPECT_EQ(outcome.message.revision, c.revision);
    EXPECT_EQ(outcome.message.profile, c.profile);
    EXPECT_EQ(outcome.message.deleted,
              c.deleted ? std::optional<std::string>(*c.deleted) : std::nullopt);
    EXPECT_EQ(outcome.revealed_preset,
              c.revealed ? std::optional<std::string>(*c.revealed) : std::nullopt);
    EXPECT_EQ(outcome.send_snapshot, c.revealed.has_value());
  }
  EXPECT_TRUE(store.user_profiles().empty());
}

TEST(ProfileStore, DeleteRemovesEveryMatchAndRevealsNothingWhileAUserProfileApplies) {
  // Profiles loaded from a mirror may overlap; a delete takes every one that applies.
  ProfileStore store;
  wire::ProfilesSnapshotMessage snapshot;
  snapshot.revision = 10;
  snapshot.profiles = {make("com.a", "2024-01-01T00:00:00Z", "A", {"krita.exe"}),
                       make("org.krita", "2024-01-01T00:00:00Z", "K"),
                       make("org.kde.krita", "2024-01-01T00:00:00Z", "K2"),
                       make("com.b", "2024-01-01T00:00:00Z", "B")};
  store.apply_snapshot(snapshot);
  const DeleteOutcome outcome = store.delete_profile("org.krita");
  EXPECT_TRUE(outcome.removed);
  EXPECT_EQ(outcome.revision, 11u);
  EXPECT_EQ(names_of(store.user_profiles()), (std::vector<std::string>{"A", "K2", "B"}));
  EXPECT_EQ(outcome.message.profile->preset, "krita");
  EXPECT_EQ(store.delete_profile("krita.exe").revealed_preset, "krita");
  EXPECT_EQ(names_of(store.user_profiles()), (std::vector<std::string>{"K2", "B"}));
}

TEST(ProfileStore, ResolveAndCurrent) {
  ProfileStore store;
  const auto builtin = presets::PresetLibrary::builtin();
  EXPECT_EQ(store.resolve("C:\\Program Files\\Krita (x64)\\bin\\krita.exe"),
            builtin->preset_with_id("krita"));
  EXPECT_EQ(store.resolve("com.unknown"), builtin->preset_with_id("default"));
  EXPECT_EQ(store.resolve(""), builtin->preset_with_id("default"));
  EXPECT_EQ(store.current("  com.Unknown").deleted, "  com.Unknown");
  EXPECT_EQ(store.current("*").profile, builtin->preset_with_id("default"));

  const Profile star = make("*", "2024-01-01T00:00:00Z", "Star");
  const Profile paint = make("com.paint", "2024-01-01T00:00:00Z", "Paint", {"paint.exe"});
  store.upsert(star);
  store.upsert(paint);
  EXPECT_EQ(store.resolve("com.unknown"), star);
  EXPECT_EQ(store.resolve("PAINT.EXE"), paint);
  EXPECT_EQ(store.current("com.unknown").deleted, "com.unknown");
  EXPECT_EQ(store.current("paint.exe").profile, paint);
  EXPECT_EQ(store.current("*").revision, 2u);

  ProfileStore bare(presets::PresetLibrary::from_profiles({}));
  EXPECT_FALSE(bare.resolve("com.paint"));
  EXPECT_FALSE(bare.resolve("*"));
}

TEST(ProfileStore, SnapshotListsThePresetsNoUserProfileCovers) {
  ProfileStore store;
  store.upsert(make(std::string(kKrita), "2024-01-01T00:00:00Z", "K", {"org.kde.krita"}));
  store.upsert(make("com.adobe.photoshop", "2024-01-01T00:00:00Z", "P", {"photoshop.exe"}));
  store.upsert(make("notability.exe", "2024-01-01T00:00:00Z", "N", {"com.gingerlabs.notability"}));
  std::vector<std::string> listed;
  for (const Profile& profile : store.snapshot().profiles)
    listed.push_back(profile.preset.value_or(profile.name));
  // Krita's "krita.exe" is not covered, so its preset stays; Photoshop's and Notability's keys
  // all are.
  EXPECT_EQ(listed, (std::vector<std::string>{"K", "P", "N", "affinity", "affinity-designer",
                                              "affinity-photo", "clipstudiopaint", "default",
                                              "goodnotes", "illustrator", "krita", "rebelle"}));
  store.upsert(make("*", "2024-01-01T00:00:00Z", "Star", {"krita.exe"}));
  listed.clear();
  for (const Profile& profile : store.snapshot().profiles)
    listed.push_back(profile.preset.value_or(profile.name));
  // A "*" profile hides the "*" preset; its alias covers nothing.
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "K", "P", "N", "Star", "affinity", "affinity-designer", "affinity-photo",
                        "clipstudiopaint", "goodnotes", "illustrator", "krita", "rebelle"}));
  EXPECT_EQ(store.snapshot().revision, 4u);
}

TEST(ProfileStore, MirrorOperations) {
  ProfileStore store(presets::PresetLibrary::from_profiles({}));
  auto changed = [](std::uint64_t revision, std::optional<Profile> profile,
                    std::optional<std::string> deleted) {
    wire::ProfileChangedMessage message;
    message.revision = revision;
    message.profile = std::move(profile);
    message.deleted = std::move(deleted);
    return message;
  };
  Profile invalid = make("com.bad", "2024-01-01T00:00:00Z", "Bad");
  invalid.schema = 3;
  struct Case {
    wire::ProfileChangedMessage message;
    bool applied;
    std::uint64_t revision;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {changed(5, make("com.a", "2024-01-01T00:00:00Z", "A"), {}), true, 5, {"A"}},
      {changed(5, make("com.b", "2024-01-01T00:00:00Z", "B"), {}), true, 5, {"A", "B"}},
      // Older than the mirror: ignored. A mirror takes the host's word even for an older stamp.
      {changed(4, make("com.c", "2024-01-01T00:00:00Z", "C"), {}), false, 5, {"A", "B"}},
      {changed(6, make("com.a", "1990-01-01T00:00:00Z", "A0", {"com.b"}), {}), true, 6, {"A0"}},
      {changed(7, invalid, {}), false, 6, {"A0"}},
      // The profile wins over `deleted`.
      {changed(7, make("com.d", "2024-01-01T00:00:00Z", "D"), "com.a"), true, 7, {"A0", "D"}},
      {changed(8, {}, "COM.B"), true, 8, {"D"}},
      {changed(9, {}, "com.nothing"), true, 9, {"D"}},
      {changed(10, {}, {}), false, 9, {"D"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.apply_changed(c.message), c.applied) << c.message.revision;
    EXPECT_EQ(store.revision(), c.revision);
    EXPECT_EQ(names_of(store.user_profiles()), c.names);
  }

  wire::ProfilesSnapshotMessage snapshot;
  snapshot.schema = 99;
  snapshot.revision = 2;  // lower than the mirror's: a snapshot is taken whole
  snapshot.profiles = {make("com.x", "2024-01-01T00:00:00Z", "X"), invalid,
                       make("com.y", "2024-01-01T00:00:00Z", "Y")};
  store.apply_snapshot(snapshot);
  EXPECT_EQ(store.revision(), 2u);
  EXPECT_EQ(names_of(store.user_profiles()), (std::vector<std::string>{"X", "Y"}));
}

TEST(ProfileStore, ImportIfMissing) {
  ProfileStore store;
  store.upsert(make("com.a", "2024-01-01T00:00:00Z", "A"));
  const auto messages = store.import_if_missing({
      make("com.a", "2030-01-01T00:00:00Z", "A-newer"),  // never replaces a stored profile
      make("com.b", "2000-01-02T00:00:00Z", "B"),
      make("com.b", "2030-01-01T00:00:00Z", "B-again", {"com.c"}),    // overlaps B, stored above
      make(std::string(kKrita), std::string(kPresetStamp), "K-old"),  // not newer than the preset
      make("org.kde.krita", "2000-01-02T00:00:00Z", "K"),
      make("*", "2000-01-02T00:00:00Z", "Star"),
  });
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].revision, 2u);
  EXPECT_EQ(messages[0].profile->name, "B");
  EXPECT_EQ(messages[1].revision, 3u);
  EXPECT_EQ(messages[1].profile->name, "K");
  EXPECT_EQ(messages[2].revision, 4u);
  EXPECT_EQ(names_of(store.user_profiles()), (std::vector<std::string>{"A", "B", "K", "Star"}));
}

// ---------------------------------------------------------------------------------------------
// The profiles file

TEST(ProfilesFile, SavedTextLoadsBackToTheSameStore) {
  ProfileStore store;
  Profile full = make("com.full", "2024-01-01T10:00:00.5+01:00", "Full", {"full.exe"});
  full.preset = "p";
  full.extra = R"({"zeta":[1.5,{"b":null,"a":true}],"Alpha":"x"})";
  full.fallbacks.emplace();
  full.fallbacks->rotate_step_degrees = 15.0;
  full.fallbacks->zoom_step = 0.25;
  full.gestures.emplace();
  full.gestures->delivery = "teleport";  // unknown values load and are written back
  store.upsert(full);
  store.upsert(make("com.b", "2024-01-01T00:00:00Z", "B"));
  store.upsert(make("*", "2024-01-01T00:00:00Z", "Star"));
  store.delete_profile("com.b");
  store.upsert(make("com.c", "2024-01-01T00:00:00Z", "Tab\t\"quoted\" \u00e9"));

  const std::string text = store.save_json();
  EXPECT_TRUE(
      text.starts_with("{\n  \"profiles\": [\n    {\n      \"Alpha\": \"x\",\n      \"aliases\": "
                       "[\n        \"full.exe\"\n"))
      << text;
  EXPECT_NE(text.find("\"rotateStepDegrees\": 15,\n"), std::string::npos);
  EXPECT_NE(text.find("\"zoomStep\": 0.25\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("  ],\n  \"revision\": 5,\n  \"schema\": 1\n}")) << text;

  ProfileStore loaded(presets::PresetLibrary::from_profiles({}));
  const auto report = loaded.load_json(text);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(*report, (LoadReport{3, 5, {}}));
  // The same profiles as values: the kept members' own text is not preserved, their content is.
  const auto values = [](const std::vector<Profile>& profiles) {
    std::vector<json::Value> out;
    for (const Profile& profile : profiles)
      out.push_back(profile::to_value(profile));
    return out;
  };
  EXPECT_EQ(values(loaded.user_profiles()), values(store.user_profiles()));
  EXPECT_EQ(names_of(loaded.user_profiles()),
            (std::vector<std::string>{"Full", "Star", "Tab\t\"quoted\" \u00e9"}));
  EXPECT_EQ(loaded.revision(), 5u);
  EXPECT_EQ(loaded.save_json(), text);
}

TEST(ProfilesFile, ExactPrettyForm) {
  ProfileStore store(presets::PresetLibrary::from_profiles({}));
  ASSERT_TRUE(
      store
          .load_json(R"({"schema":1,"revision":3,"profiles":[{"updatedAt":"2024-01-01T00:00:00Z",)"
                     R"("name":"N","groups":[{"keys":[],"name":"G","id":"g"}],"appKey":"a",)"
                     R"("schema":1,"gestures":{}}]})")
          .has_value());
  EXPECT_EQ(store.save_json(),
            "{\n"
            "  \"profiles\": [\n"
            "    {\n"
            "      \"appKey\": \"a\",\n"
            "      \"gestures\": {},\n"
            "      \"groups\": [\n"
            "        {\n"
            "          \"id\": \"g\",\n"
            "          \"keys\": [],\n"
            "          \"name\": \"G\"\n"
            "        }\n"
            "      ],\n"
            "      \"name\": \"N\",\n"
            "      \"schema\": 1,\n"
            "      \"updatedAt\": \"2024-01-01T00:00:00Z\"\n"
            "    }\n"
            "  ],\n"
            "  \"revision\": 3,\n"
            "  \"schema\": 1\n"
            "}");
}

TEST(ProfilesFile, BadAndDuplicatedEntriesAreSkippedAndReported) {
  ProfileStore store;
  const auto report = store.load_json(
      R"({"revision":12,"other":{"ignored":true},"profiles":[)"
      R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
      R"({"schema":1,"appKey":"com.b","name":"B","groups":[]},)"
      R"({"schema":1,"appKey":"com.c","name":"C","updatedAt":"noon","groups":[]},)"
      R"({"schema":1,"appKey":"com.x","aliases":["COM.A"],"name":"X","updatedAt":"2030-01-01T00:00:00Z","groups":[]},)"
      R"("text",)"
      R"({"schema":1,"appKey":"*","name":"S","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
      R"({"schema":1,"appKey":" * ","name":"S2","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
      R"({"schema":1,"appKey":"com.d","name":"D","updatedAt":"2024-01-01T00:00:00Z","groups":[{"id":"g","name":"G","keys":[{"id":"k","name":"K","action":{"type":"dance"}}]}]})"
      R"(]})");
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->loaded, 3u);
  EXPECT_EQ(report->revision, 12u);
  EXPECT_EQ(
      report->skipped,
      (std::vector<std::string>{
          "profiles[1]: missing field `updatedAt`",
          R"(profiles[2]: invalid profile: updatedAt: updatedAt "noon" is not an RFC 3339 date-time)",
          "profiles[3]: com.x duplicates an earlier profile",
          R"(profiles[4]: invalid type: string "text", expected struct Profile)",
          "profiles[6]:  *  duplicates an earlier profile",
      }));
  EXPECT_EQ(names_of(store.user_profiles()), (std::vector<std::string>{"A", "S", "D"}));
  EXPECT_EQ(store.revision(), 12u);
  EXPECT_EQ(store.save_json().find("\"other\""), std::string::npos);
}

// The pretty text of one entry as save_json writes it inside "profiles".
std::string entry_text(const json::Value& entry) {
  std::string text = json::to_pretty_text(entry);
  std::string indented = "    ";
  for (char c : text) {
    indented += c;
    if (c == '\n')
      indented += "    ";
  }
  return indented;
}

TEST(ProfilesFile, EntriesItCannotUseAreWrittenBackUnchangedOnEverySave) {
  const auto entry = [](std::string_view text) { return *json::parse_value(text); };
  const std::vector<json::Value> unusable = {
      // A newer version's profile, with what this version does not know.
      entry(R"({"schema":2,"appKey":"com.new","name":"New","updatedAt":"2031-01-01T00:00:00Z",)"
            R"("groups":[],"layers":[{"depth":2.5}]})"),
      // A date that does not exist.
      entry(R"({"schema":1,"appKey":"com.date","name":"Date","updatedAt":"2024-02-30T00:00:00Z",)"
            R"("groups":[]})"),
  };
  // The same application as the first entry.
  const json::Value duplicate =
      entry(R"({"schema":1,"appKey":"com.a","name":"A twice","updatedAt":"2024-05-01T00:00:00Z",)"
            R"("groups":[]})");
  json::Array entries = {
      entry(R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-01-01T00:00:00Z",)"
            R"("groups":[]})")};
  entries.insert(entries.end(), unusable.begin(), unusable.end());
  entries.push_back(duplicate);
  json::Object file;
  file.emplace("profiles", json::Value(entries));
  file.emplace("revision", json::Value::unsigned_integer(4));
  file.emplace("schema", json::Value::unsigned_integer(1));
  const std::string text = json::to_pretty_text(json::Value(std::move(file)));

  ProfileStore store;
  const auto report = store.load_json(text);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->loaded, 1u);
  EXPECT_EQ(report->skipped.size(), 3u);
  EXPECT_EQ(store.save_json(), text) << "a load and a save change nothing";

  store.upsert(make("com.b", "2024-06-01T00:00:00Z", "B"));
  store.upsert(make("com.a", "2024-07-01T00:00:00Z", "A edited"));
  const std::string saved = store.save_json();
  for (const json::Value& kept : unusable)
    EXPECT_NE(saved.find(entry_text(kept)), std::string::npos) << entry_text(kept) << saved;
  // The duplicate went with the profile it duplicated, replaced by "A edited".
  EXPECT_EQ(saved.find(entry_text(duplicate)), std::string::npos) << saved;

  // The next version reads them again, and they stay through any number of saves.
  ProfileStore next;
  ASSERT_TRUE(next.load_json(saved));
  EXPECT_EQ(names_of(next.user_profiles()), (std::vector<std::string>{"A edited", "B"}));
  EXPECT_EQ(next.save_json(), saved);
}

// What the store cannot use goes back into the file as the bytes it was read from: numbers no
// Value holds, a repeated member, escapes and white space, in a compact file and a pretty one.
TEST(ProfilesFile, KeptEntriesAreWrittenBackByteForByte) {
  const std::vector<std::string> kept = {
      R"({"schema":2,"appKey":"com.new","name":"New","updatedAt":"2031-01-01T00:00:00Z",)"
      R"("groups":[],"serial":123456789012345678901234567890,"depth":1.50000000000000000001})",
      R"({"schema":1,"appKey":"com.date","name":"D","name":"D again",)"
      R"("updatedAt":"2024-02-30T00:00:00Z","groups":[]})",
      "{ \"schema\" : 1,\n\t\"appKey\":\"\\u0063om.a\", \"name\":\"A twice\", "
      "\"updatedAt\":\"2024-05-01T00:00:00Z\",\"groups\":[ ] }",
      R"("\u00e9\/")",
  };
  const std::string usable =
      R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-01-01T00:00:00Z","groups":[]})";
  std::string listed = usable;
  for (const std::string& entry : kept)
    listed += ",\n  " + entry;
  for (const std::string& text :
       {"[" + listed + "]", R"({"revision":3,"profiles":[)" + listed + "]}"}) {
    ProfileStore store;
    const auto report = store.load_json(text);
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(report->skipped.size(), kept.size());
    store.upsert(make("com.b", "2024-06-01T00:00:00Z", "B"));
    const std::string saved = store.save_json();
    for (const std::string& entry : kept)
      EXPECT_NE(saved.find("\n    " + entry), std::string::npos) << entry << "\n" << saved;

    ProfileStore next;
    ASSERT_TRUE(next.load_json(saved));
    EXPECT_EQ(names_of(next.user_profiles()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(next.save_json(), saved);
  }
}

// A store bounded by the size of the file it writes: what it writes always loads again under the
// same limit, and the change that would take the file past it is refused, so nothing is lost.
TEST(ProfilesFile, TheFileLimitKeepsEveryFileWrittenReadable) {
  const std::string kept =
      R"({"schema":2,"appKey":"com.new","name":"New","updatedAt":"2031-01-01T00:00:00Z",)"
      R"("groups":[],"serial":123456789012345678901234567890})";
  std::string text = R"({"profiles":[)";
  for (int i = 0; i < 200; ++i)
    text += (i == 0 ? "" : ",") + kept;
  text += R"(],"revision":7,"schema":1})";
  const Profile fits = make("com.fits", "2024-01-01T00:00:00Z", "Fits");
  const std::size_t fits_bytes = json::to_compact_text(profile::to_value(fits)).size();
  // Room for one more profile of that size and the comma before it; the indentation of a pretty
  // file does not fit.
  const std::size_t limit = text.size() + fits_bytes + 1;
  ProfileStore store(presets::PresetLibrary::builtin(), StoreLimits{.max_file_bytes = limit});
  const auto report = store.load_json(text);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->skipped.size(), 200u);
  EXPECT_EQ(store.save_json(), text) << "compact, as the indented form would not be read back";

  const Profile larger = make("com.larger", "2024-01-01T00:00:00Z", "Larger");
  const auto too_large = store.upsert(larger);
  EXPECT_EQ(too_large.result, UpsertResult::Invalid);
  EXPECT_FALSE(too_large.changed);
  const std::size_t larger_file =
      text.size() + json::to_compact_text(profile::to_value(larger)).size() + 1;
  EXPECT_EQ(too_large.reason, "the profiles file would take " + std::to_string(larger_file) +
                                  " bytes, more than the " + std::to_string(limit) +
                                  " it may take; delete a profile first");
  EXPECT_EQ(store.save_json(), text);

  EXPECT_TRUE(store.upsert(fits).changed);
  const std::string saved = store.save_json();
  EXPECT_EQ(saved.size(), limit);
  // Replacing the profile with a larger one is measured without the one it replaces.
  Profile renamed = fits;
  renamed.name = "Fitz";
  renamed.updated_at = "2024-02-01T00:00:00Z";
  EXPECT_TRUE(store.upsert(renamed).changed);
  renamed.name = "Fitzgerald";
  renamed.updated_at = "2024-03-01T00:00:00Z";
  EXPECT_EQ(store.upsert(renamed).result, UpsertResult::Invalid);

  ProfileStore next(presets::PresetLibrary::builtin(), StoreLimits{.max_file_bytes = limit});
  const auto again = next.load_json(store.save_json());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->loaded, 1u);
  EXPECT_EQ(again->skipped.size(), 200u);
  EXPECT_EQ(next.save_json(), store.save_json());
  EXPECT_TRUE(next.delete_profile("com.fits").removed);
  EXPECT_LE(next.save_json().size(), limit);

  // A file written elsewhere whose content this store would write back longer than the limit
  // (a bare list gains the members around it) does not load: the host sets it aside whole.
  const std::string bare = "[" + kept + "," + kept + "]";
  ProfileStore strict(presets::PresetLibrary::builtin(),
                      StoreLimits{.max_file_bytes = bare.size() + 10});
  const auto refused = strict.load_json(bare);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid JSON: profiles file: written back it would take " +
                                        std::to_string(bare.size() + 37) +
                                        " bytes, more than the " +
                                        std::to_string(bare.size() + 10) + " the file may take");
}

// A file with a profile claiming com.a and com.x, entries kept only as duplicates of it (one by
// each key), two profiles left alone (one for every other app) with a duplicate each, and an entry
// this version cannot read at all.
constexpr std::string_view kFileWithDuplicates =
    R"({"revision":5,"profiles":[)"
    R"({"schema":1,"appKey":"com.a","aliases":["com.x"],"name":"A","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":1,"appKey":"com.b","name":"B","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":1,"appKey":"*","name":"S","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":1,"appKey":"com.c","aliases":["com.a"],"name":"Dup A","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":1,"appKey":"com.x","name":"Dup X","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":1,"appKey":"com.b","name":"Dup B","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":1,"appKey":" * ","name":"Dup S","updatedAt":"2024-01-01T00:00:00Z","groups":[]},)"
    R"({"schema":9,"appKey":"com.a","name":"Newer","updatedAt":"2024-01-01T00:00:00Z","groups":[]}]})";

// A kept duplicate goes with the profile it duplicates, whichever way that profile leaves the
// store, so that the next load never takes it for a live profile in its place; the duplicates of
// the profiles left alone, and what this version cannot read, stay in the file.
TEST(ProfilesFile, TheDuplicatesKeptForAProfileGoWhenItIsDeletedOrReplaced) {
  const auto a2 = [](std::string app_key, std::vector<std::string> aliases = {}) {
    return make(std::move(app_key), "2024-02-01T00:00:00Z", "A2", std::move(aliases));
  };
  const auto changed = [](Profile profile) {
    return wire::ProfileChangedMessage{.revision = 6, .profile = std::move(profile), .deleted = {}};
  };
  // The store's profiles with the first, A, in place of another.
  const auto with_a_as = [](const ProfileStore& s, Profile a) {
    std::vector<Profile> profiles = s.user_profiles();
    profiles.front() = std::move(a);
    return profiles;
  };
  const std::vector<std::string> all = {"Dup A", "Dup X", "Dup B", "Dup S", "Newer"};
  const std::vector<std::string> but_a = {"Dup B", "Dup S", "Newer"};
  struct Case {
    std::string_view name;
    std::function<void(ProfileStore&)> change;
    std::vector<std::string> live;  // the user profiles' names once the saved file is read again
    std::vector<std::string> kept;  // the kept entries' names written back
  };
  const std::vector<Case> cases = {
      {"delete by its key",
       [](ProfileStore& s) { ASSERT_TRUE(s.delete_profile("com.a").removed); },
       {"B", "S"},
       but_a},
      {"delete by its other key",
       [](ProfileStore& s) { ASSERT_TRUE(s.delete_profile("COM.X").removed); },
       {"B", "S"},
       but_a},
      {"delete every other app's",
       [](ProfileStore& s) { ASSERT_TRUE(s.delete_profile("*").removed); },
       {"A", "B"},
       {"Dup A", "Dup X", "Dup B", "Newer"}},
      {"upsert keeping both keys",
       [&](ProfileStore& s) { ASSERT_TRUE(s.upsert(a2("com.a", {"com.x"})).changed); },
       {"A2", "B", "S"},
       but_a},
      {"upsert dropping a key",
       [&](ProfileStore& s) { ASSERT_TRUE(s.upsert(a2("com.a")).changed); },
       {"A2", "B", "S"},
       but_a},
      {"upsert renaming the key",
       [&](ProfileStore& s) { ASSERT_TRUE(s.upsert(a2("com.renamed", {"com.x"})).changed); },
       {"A2", "B", "S"},
       but_a},
      {"mirrored change dropping a key",
       [&](ProfileStore& s) { ASSERT_TRUE(s.apply_changed(changed(a2("com.x")))); },
       {"A2", "B", "S"},
       but_a},
      {"mirrored deletion",
       [](ProfileStore& s) {
         ASSERT_TRUE(s.apply_changed({.revision = 6, .profile = {}, .deleted = "com.a"}));
       },
       {"B", "S"},
       but_a},
      {"snapshot replacing it",
       [&](ProfileStore& s) {
         s.apply_snapshot(
             {.schema = 1, .revision = 6, .profiles = with_a_as(s, a2("com.renamed"))});
       },
       {"A2", "B", "S"},
       but_a},
      // Nothing replaced: every duplicate stays, and is a duplicate again when read back.
      {"upsert identical to what is stored",
       [](ProfileStore& s) {
         ASSERT_EQ(s.upsert(s.user_profiles().front()).result, UpsertResult::Accepted);
       },
       {"A", "B", "S"},
       all},
      {"stale upsert",
       [](ProfileStore& s) {
         ASSERT_EQ(s.upsert(make("com.a", "2023-01-01T00:00:00Z", "Old")).result,
                   UpsertResult::Stale);
       },
       {"A", "B", "S"},
       all},
      {"deleting another application",
       [](ProfileStore& s) { ASSERT_FALSE(s.delete_profile("com.c").removed); },
       {"A", "B", "S"},
       all},
      {"mirrored change identical to what is stored",
       [&](ProfileStore& s) { ASSERT_TRUE(s.apply_changed(changed(s.user_profiles().front()))); },
       {"A", "B", "S"},
       all},
      {"snapshot carrying every profile unchanged",
       [](ProfileStore& s) {
         s.apply_snapshot({.schema = 1, .revision = 6, .profiles = s.user_profiles()});
       },
       {"A", "B", "S"},
       all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileStore store;
    const auto first = store.load_json(kFileWithDuplicates);
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_EQ(first->skipped.size(), all.size());
    c.change(store);
    const std::string saved = store.save_json();

    ProfileStore next;
    const auto report = next.load_json(saved);
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(names_of(next.user_profiles()), c.live) << saved;
    std::vector<std::string> kept;
    for (const std::string& name : all) {
      if (saved.find(R"("name":")" + name + '"') != std::string::npos)
        kept.push_back(name);
    }
    EXPECT_EQ(kept, c.kept) << saved;
    EXPECT_EQ(report->skipped.size(), c.kept.size()) << saved;
  }
}

TEST(ProfileStore, LimitsRefuseWhatWouldNotFitAndKeepTheFilesEntries) {
  const auto file_bytes = [](const Profile& profile) {
    return json::to_pretty_text(profile::to_value(profile)).size();
  };
  const std::size_t small = file_bytes(make("com.a", "2024-01-01T00:00:00Z"));
  ProfileStore store(presets::PresetLibrary::builtin(),
                     StoreLimits{.max_profiles = 2, .max_profile_bytes = small + 10});

  auto large = make("com.large", "2024-01-01T00:00:00Z", std::string(40, 'x'));
  const std::size_t large_bytes = file_bytes(large);
  const auto refused_large = store.upsert(large);
  EXPECT_EQ(refused_large.result, UpsertResult::Invalid);
  EXPECT_FALSE(refused_large.changed);
  EXPECT_EQ(refused_large.reason, "the profile takes " + std::to_string(large_bytes) +
                                      " bytes, more than the " + std::to_string(small + 10) +
                                      " a profile may take");
  EXPECT_EQ(refused_large.message, store.current("com.large"));

  EXPECT_TRUE(store.upsert(make("com.a", "2024-01-01T00:00:00Z")).changed);
  EXPECT_TRUE(store.upsert(make("com.b", "2024-01-01T00:00:00Z")).changed);
  const auto full = store.upsert(make("com.c", "2024-01-01T00:00:00Z"));
  EXPECT_EQ(full.result, UpsertResult::Invalid);
  EXPECT_EQ(full.reason, "the store already holds 2 profiles, the most it keeps; delete one first");
  EXPECT_TRUE(store.import_if_missing({make("com.d", "2024-01-01T00:00:00Z")}).empty());
  // Replacing a stored profile adds none.
  EXPECT_TRUE(store.upsert(make("com.b", "2024-02-01T00:00:00Z")).changed);
  EXPECT_EQ(store.user_profiles().size(), 2u);

  // A file written without these limits loads what fits; the rest stays in it.
  ProfileStore unbounded;
  for (const char* key : {"com.x", "com.y", "com.z"})
    unbounded.upsert(make(key, "2024-01-01T00:00:00Z"));
  unbounded.upsert(large);
  const std::string text = unbounded.save_json();
  const auto report = store.load_json(text);
  ASSERT_TRUE(report);
  EXPECT_EQ(names_of(store.user_profiles()), (std::vector<std::string>{"User", "User"}));
  EXPECT_EQ(report->skipped, (std::vector<std::string>{
                                 "profiles[2]: more than the 2 profiles the store keeps",
                                 "profiles[3]: " + *refused_large.reason,
                             }));
  EXPECT_EQ(store.save_json(), text);
}

TEST(ProfilesFile, ShapesAndFailuresThatLeaveTheStoreUnchanged) {
  constexpr std::string_view kProfile =
      R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2024-01-01T00:00:00Z","groups":[]})";
  struct Loads {
    std::string text;
    std::uint32_t loaded;
    std::uint64_t revision;
  };
  const Loads loads[] = {
      {"{}", 0, 0},
      {"[]", 0, 0},
      {" [" + std::string(kProfile) +
           R"(,{"schema":1,"appKey":"com.b","name":"B","updatedAt":)"
           R"("2024-01-01T00:00:00Z","groups":[]}] )",
       2, 0},
      {R"({"schema":7,"revision":18446744073709551615})", 0, 18446744073709551615u},
  };
  for (const Loads& c : loads) {
    ProfileStore store;
    store.upsert(make("com.z", "2024-01-01T00:00:00Z", "Z"));
    const auto report = store.load_json(c.text);
    ASSERT_TRUE(report) << c.text << ": " << report.error().text();
    EXPECT_EQ(report->loaded, c.loaded) << c.text;
    EXPECT_EQ(store.user_profiles().size(), c.loaded) << c.text;
    EXPECT_EQ(store.revision(), c.revision) << c.text;
  }

  struct Fails {
    std::string_view text;
    std::string_view error;
  };
  const Fails fails[] = {
      {"nul", "invalid JSON: EOF while parsing a value at line 1 column 3"},
      {"", "invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"null", "invalid JSON: profiles file: invalid type: null, expected struct StoreFile"},
      {"42", "invalid JSON: profiles file: invalid type: integer `42`, expected struct StoreFile"},
      {R"({"revision":"3"})",
       "invalid JSON: profiles file: invalid type: string \"3\", expected u64"},
      {R"({"revision":-1})",
       "invalid JSON: profiles file: invalid value: integer `-1`, expected u64"},
      {R"({"profiles":{}})", "invalid JSON: profiles file: invalid type: map, expected a sequence"},
  };
  for (const Fails& c : fails) {
    ProfileStore store;
    store.upsert(make("com.z", "2024-01-01T00:00:00Z", "Z"));
    const std::string before = store.save_json();
    const auto report = store.load_json(c.text);
    ASSERT_FALSE(report) << c.text;
    EXPECT_EQ(report.error().kind(), StreamInputError::Kind::InvalidJson);
    EXPECT_EQ(report.error().text(), c.error);
    EXPECT_EQ(store.save_json(), before) << c.text;
  }
}

}  // namespace
}  // namespace qel::store
