// The preset library: the built-in presets, lookups, and reading preset texts.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "qel/presets.hpp"

#include "internal/preset_texts.hpp"

namespace qel::presets {
namespace {

using profile::Profile;

// The builtin library loads eleven presets in alphabetical order of id, with no failures. Each has
// an id, passes validate_profile and has the fixed updatedAt stamp. Its redo fallback has HID code
// 29 and modifiers 9, that is 1 shift plus 8 the primary modifier.
TEST(BuiltinPresets, ElevenInLibraryOrderWithoutFailures) {
  const auto library = PresetLibrary::builtin();
  EXPECT_TRUE(library->failures().empty()) << library->failures().front();
  std::vector<std::string> ids;
  for (const Profile& preset : library->presets()) {
    // value_or("?") keeps the loop going on a preset without an id, so the id list comparison
    // reports it.
    ids.push_back(preset.preset.value_or("?"));
    EXPECT_TRUE(profile::validate_profile(preset, true)) << *preset.preset;
    EXPECT_EQ(preset.updated_at, "2000-01-01T00:00:00Z");
    // Every preset carries the redo fallback, ⇧⌘Z.
    ASSERT_TRUE(preset.fallbacks && preset.fallbacks->redo) << *preset.preset;
    EXPECT_EQ(preset.fallbacks->redo->key, profile::key_spec_with_char_and_hid("z", 29));
    EXPECT_EQ(preset.fallbacks->redo->modifiers, 9);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"affinity", "affinity-designer", "affinity-photo",
                                           "clipstudiopaint", "default", "goodnotes", "illustrator",
                                           "krita", "notability", "photoshop", "rebelle"}));
  // builtin_presets() must return the same list as the library, in the same order.
  EXPECT_EQ(builtin_presets(), library->presets());
}

// profile_keys yields each preset's app key and aliases. Each key must resolve through for_app
// back to its own preset, also behind a Windows path prefix. The every-other-app key is not found
// by preset_for; it belongs to the "default" preset, which every_other returns.
TEST(BuiltinPresets, EveryAppKeyAndAliasResolvesToItsOwnPreset) {
  const auto library = PresetLibrary::builtin();
  std::size_t keys = 0;
  for (const Profile& preset : library->presets()) {
    for (std::string_view key : profile::profile_keys(preset)) {
      ++keys;
      if (profile::is_every_other_app_key(key)) {
        EXPECT_EQ(library->every_other(), library->with_id("default"));
        EXPECT_FALSE(library->preset_for(key));
        continue;
      }
      const Profile* found = library->for_app(key);
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->preset, preset.preset) << key;
      // Hosts report keys in any case and Windows hosts whole paths.
      EXPECT_EQ(library->for_app("C:\\Program Files\\App\\" + std::string(key)), found) << key;
    }
  }
  EXPECT_EQ(keys, 11u + 14u);  // eleven app keys, fourteen aliases
}

// Pins preset content that hosts read: the every-other-app preset's name and its first group of
// seven keys ending in save, one preset's first key, executable lookup and defaults, and per-host
// shortcuts, fallbacks and rotation step in others.
TEST(BuiltinPresets, ContentTheHostsRelyOn) {
  const auto library = PresetLibrary::builtin();
  const Profile* every_other = library->every_other();
  ASSERT_NE(every_other, nullptr);
  EXPECT_EQ(every_other->name, "All other apps");
  EXPECT_EQ(every_other->groups.at(0).keys.size(), 7u);
  EXPECT_EQ(every_other->groups[0].keys[6].id, "default.save");

  const Profile* krita = library->with_id("krita");
  ASSERT_NE(krita, nullptr);
  EXPECT_EQ(krita->groups[0].keys[0].id, "krita.brush");
  // preset_for matches an upper-case executable name to its preset, while preset_with_id compares
  // ids exactly, so a capitalised id finds nothing.
  EXPECT_EQ(library->preset_for("KRITA.EXE")->preset, "krita");
  EXPECT_EQ(profile::profile_defaults(*krita).delivery, "shortcuts");
  EXPECT_EQ(profile::profile_defaults(*krita).pan, "middleDrag");
  EXPECT_FALSE(library->preset_with_id("Krita"));

  // The minus sign of "Size −" is U+2212; "Reset Rot." keeps its full stop.
  const Profile* photo = library->with_id("affinity-photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->groups[1].keys[0].name, "Size \u2212");
  EXPECT_EQ(photo->groups[1].keys[0].auto_repeat, true);
  const profile::Shortcut& reset = *photo->groups[3].keys[1].action.shortcut;
  EXPECT_EQ(photo->groups[3].keys[1].name, "Reset Rot.");
  // One shortcut stores different modifiers per host, and for_host picks between them. Mac gets 11
  // (shift, control and the primary modifier) and Windows gets 13 (shift, option and the primary
  // modifier).
  EXPECT_EQ(reset.for_host(modifiers::HostOs::Mac).modifiers, 11);
  EXPECT_EQ(reset.for_host(modifiers::HostOs::Windows).modifiers, 13);
  // A fallback can differ per host in the key itself, here "+" on Mac and "=" on Windows.
  const profile::Shortcut& zoom_in = *photo->fallbacks->zoom_in;
  EXPECT_EQ(zoom_in.for_host(modifiers::HostOs::Mac).key.character, "+");
  EXPECT_EQ(zoom_in.for_host(modifiers::HostOs::Windows).key.character, "=");

  const Profile* clip = library->with_id("clipstudiopaint");
  ASSERT_NE(clip, nullptr);
  // A fallback key is either a character built with key_spec_with_char or a named key such as
  // "keypadPlus" or "left".
  EXPECT_EQ(clip->fallbacks->rotate_right->key, profile::key_spec_with_char("^"));
  EXPECT_EQ(clip->fallbacks->zoom_in->key.named, "keypadPlus");
  EXPECT_EQ(clip->fallbacks->rotate_step_degrees, 5.0);
  const Profile* rebelle = library->with_id("rebelle");
  ASSERT_NE(rebelle, nullptr);
  EXPECT_EQ(rebelle->fallbacks->rotate_left->key.named, "left");
  EXPECT_EQ(rebelle->fallbacks->rotate_left->modifiers, 12);
  EXPECT_EQ(rebelle->groups[1].id, "wet");
  // A pen double-tap action carries a shortcut too; modifiers 8 is the primary modifier alone.
  EXPECT_EQ(library->with_id("notability")->pen->double_tap->shortcut->modifiers, 8);
}

// library_from_texts keeps every good profile and turns each bad text or array entry into one
// failure line. The line starts with the text name, plus "[index]" for an entry inside an array. A
// profile read from a text takes the text name as its id, so the good entry of "mixed" is called
// "mixed".
TEST(PresetLibrary, ABrokenTextOrEntryCostsOnlyItself) {
  const BuiltinText texts[] = {
      {"first",
       R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2000-01-01T00:00:00Z","groups":[]})"},
      {"broken", R"({"schema":1,)"},
      {"mixed",
       R"([{"schema":1,"appKey":"com.b","name":"B","updatedAt":"2000-01-01T00:00:00Z","groups":[]},)"
       R"({"schema":2,"appKey":"com.c","name":"C","updatedAt":"2000-01-01T00:00:00Z","groups":[]}])"},
  };
  const auto library = library_from_texts(texts);
  std::vector<std::string> ids;
  for (const Profile& preset : library->presets())
    ids.push_back(*preset.preset);
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "mixed"}));
  const std::vector<std::string> failures = library->failures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(failures[0].starts_with("broken: invalid JSON: ")) << failures[0];
  EXPECT_EQ(failures[1], "mixed[1]: invalid profile: schema: schema 2 is not 1");
}

// Builds the smallest profile the lookups need: an app key, a placeholder name, an optional preset
// id and the fixed stamp.
Profile preset(std::string app_key, std::optional<std::string> id) {
  Profile profile;
  profile.app_key = std::move(app_key);
  profile.name = "N";
  profile.preset = std::move(id);
  profile.updated_at = "2000-01-01T00:00:00Z";
  return profile;
}

// from_profiles keeps profiles in order, without validating or deduplicating them. preset_for
// trims blanks and ignores case and returns the first match, so " com.a " finds "one" over
// "COM.A". every_other_app likewise finds the profile whose trimmed app key is "*". preset_with_id
// compares ids exactly.
TEST(PresetLibrary, FromProfilesKeepsThemAsTheyCome) {
  const auto empty = PresetLibrary::from_profiles({});
  EXPECT_TRUE(empty->presets().empty());
  EXPECT_TRUE(empty->failures().empty());
  EXPECT_FALSE(empty->preset_for("a"));
  EXPECT_FALSE(empty->every_other_app());
  EXPECT_FALSE(empty->preset_with_id(""));

  Profile first = preset("com.a", "one");
  first.schema = 9;  // not validated
  Profile alias_star = preset("com.b", std::nullopt);
  alias_star.aliases = {{"*"}};
  const auto library = PresetLibrary::from_profiles(
      {first, preset("COM.A", "two"), alias_star, preset(" * ", "star"), preset("*", "later")});
  EXPECT_EQ(library->presets().size(), 5u);
  EXPECT_EQ(library->preset_for(" com.a ")->preset, "one");  // the first match wins
  EXPECT_EQ(library->every_other_app()->preset, "star");     // found through the blanks
  EXPECT_EQ(library->preset_with_id("two")->app_key, "COM.A");
  EXPECT_FALSE(library->preset_with_id("TWO"));
  // Never a "*" preset for "*"; a preset naming "*" as an alias is an ordinary one.
  EXPECT_EQ(library->preset_for("*")->app_key, "com.b");
  EXPECT_FALSE(PresetLibrary::from_profiles({preset("*", "star")})->preset_for("*"));
}

// parse_preset_file accepts a single profile object, an array of profiles, or an object whose
// "profiles" member holds them, with other members ignored. Entries that fail to read or validate
// are skipped with a "file[index]: " message, and the rest are kept. An unknown action type does
// not cause a skip. A "profiles" map is read as entry 0. JSON of any other shape, such as a
// number, null or an empty array, gives no profiles and no skipped entries rather than an error.
TEST(ParsePresetFile, Shapes) {
  constexpr std::string_view kValid =
      R"({"schema":1,"appKey":"com.a","name":"A","updatedAt":"2000-01-01T00:00:00Z","groups":[]})";
  constexpr std::string_view kWithId =
      R"({"schema":1,"appKey":"com.b","name":"B","preset":"own","updatedAt":"2000-01-01T00:00:00Z","groups":[]})";
  constexpr std::string_view kBadStamp =
      R"({"schema":1,"appKey":"com.c","name":"C","updatedAt":"soon","groups":[]})";
  constexpr std::string_view kUnknownType =
      R"({"schema":1,"appKey":"com.d","name":"D","updatedAt":"2000-01-01T00:00:00Z","groups":[)"
      R"({"id":"g","name":"G","keys":[{"id":"k","name":"K","action":{"type":"levitate"}}]}]})";
  struct Case {
    std::string text;
    std::vector<std::string_view> app_keys;
    std::vector<std::string_view> skipped;
  };
  const Case cases[] = {
      {std::string(kValid), {"com.a"}, {}},
      {"[" + std::string(kValid) + "," + std::string(kBadStamp) + "," + std::string(kWithId) + "]",
       {"com.a", "com.b"},
       {R"(file[1]: invalid profile: updatedAt: updatedAt "soon" is not an RFC 3339 date-time)"}},
      {R"({"profiles":[)" + std::string(kValid) + R"(,{"appKey":"x"},7],"other":1})",
       {"com.a"},
       {"file[1]: missing field `schema`",
        "file[2]: invalid type: integer `7`, expected struct Profile"}},
      // With an "appKey" the object is a profile, and "profiles" one of its unknown members.
      {R"({"schema":1,"appKey":"com.e","name":"E","updatedAt":"2000-01-01T00:00:00Z","groups":[],)"
       R"("profiles":[1]})",
       {"com.e"},
       {}},
      {R"({"profiles":{}})", {}, {"file[0]: missing field `schema`"}},
      {std::string(kUnknownType), {"com.d"}, {}},
      {"42", {}, {}},
      {"null", {}, {}},
      {"[]", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto file = parse_preset_file("file", c.text);
    ASSERT_TRUE(file) << file.error().text();
    std::vector<std::string_view> app_keys;
    for (const Profile& profile : file->profiles)
      app_keys.emplace_back(profile.app_key);
    EXPECT_EQ(app_keys, c.app_keys);
    EXPECT_EQ(std::vector<std::string_view>(file->skipped.begin(), file->skipped.end()), c.skipped);
  }
  // A profile without a "preset" member takes the file name as its id; one that has its own keeps
  // it.
  auto ids =
      parse_preset_file("file", "[" + std::string(kValid) + "," + std::string(kWithId) + "]");
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->profiles[0].preset, "file");
  EXPECT_EQ(ids->profiles[1].preset, "own");
  // extra is empty when a profile has no unknown members and otherwise holds them as compact JSON
  // text.
  EXPECT_EQ(ids->profiles[0].extra, std::nullopt);
  EXPECT_EQ(parse_preset_file("file", R"({"schema":1,"appKey":"com.e","name":"E","updatedAt":)"
                                      R"("2000-01-01T00:00:00Z","groups":[],"profiles":[1]})")
                ->profiles[0]
                .extra,
            R"({"profiles":[1]})");
}

// Text that does not parse fails the whole file with an InvalidJson error carrying the parser's
// message with line and column.
TEST(ParsePresetFile, TextThatIsNotJsonFails) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"{", "invalid JSON: EOF while parsing an object at line 1 column 1"},
      {"[1,]", "invalid JSON: trailing comma at line 1 column 4"},
      {"nul", "invalid JSON: EOF while parsing a value at line 1 column 3"},
  };
  for (const auto& [text, error] : cases) {
    auto file = parse_preset_file("x", text);
    ASSERT_FALSE(file) << text;
    EXPECT_EQ(file.error().kind(), StreamInputError::Kind::InvalidJson) << text;
    EXPECT_EQ(file.error().text(), error) << text;
  }
}

}  // namespace
}  // namespace qel::presets
