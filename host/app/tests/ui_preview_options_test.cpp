// The preview's options as the command line gives them, and the sample states they name.
#include <gtest/gtest.h>

#include "TempHome.hpp"
#include "app/InformationOptions.hpp"
#include "app/PreviewSamples.hpp"
#include "app/UIPreview.hpp"
#include "doubles/platform/FakeClock.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::app {
namespace {

using Args = std::vector<const char*>;

// Checks how the preview options are read from the command line and which sample data they pick.
// Each case goes through parse, which puts the program name in front as argv[0] and passes
// "/home/someone" as the home folder, so relative paths can be checked against it. The checks
// cover the windows list, rejection of unread arguments, the width's number syntax, the
// first-mention rule, the fallbacks of sample states, and the throwaway profile library that a
// preview writes to.
std::optional<UIPreview> parse(Args arguments) {
  arguments.insert(arguments.begin(), "qelhost");
  return UIPreview::fromCommandLine(arguments, "/home/someone");
}

TEST(UIPreviewOptionsTest, TheWindowsListIsSplitAtCommasAndComparedExactly) {
  using Windows = std::set<std::string, std::less<>>;
  // Pieces are split at commas, empty pieces are dropped, nothing is trimmed and case is kept:
  // "setup, profiles" keeps the space in " profiles", and "Setup" is not a known name but is still
  // kept. "all" adds setup and profiles next to any other names. An empty value still starts a
  // preview, with no windows.
  const std::vector<std::pair<const char*, Windows>> cases{
      {"all", {"setup", "profiles"}},
      {"setup,profiles", {"setup", "profiles"}},
      {"setup, profiles", {"setup", " profiles"}},
      {",,profiles,", {"profiles"}},
      {"Setup", {"Setup"}},
      {"all,menu", {"setup", "profiles", "menu"}},
      {"", {}},
  };
  for (const auto& [value, windows] : cases) {
    const auto preview = parse({"--ui-preview", value});
    ASSERT_TRUE(preview) << value;
    EXPECT_EQ(preview->windows, windows) << value;
  }
  EXPECT_FALSE(parse({})) << "no preview option: the normal program";
  // With nothing after it, --ui-preview counts as absent, the same as leaving it out.
  EXPECT_FALSE(parse({"--ui-preview"})) << "without a value: the normal program";
}

// Every argument is the program's, a value of one of its options, or Qt's: anything else ends the
// program before it starts, so a mistyped preview option is not a silent start.
TEST(UIPreviewOptionsTest, AnArgumentNobodyReadsIsNamed) {
  // The third case reads --ui-preview-rtl as the value of --ui-preview. The fourth passes because
  // an option in last place has no value and counts as absent. In the "setup profiles" case the
  // second word belongs to no option, so it is the one reported.
  const std::vector<std::pair<Args, std::optional<std::string>>> cases{
      {{}, std::nullopt},
      {{"--ui-preview", "all", "--ui-preview-rtl", "--ui-preview-width", "-5"}, std::nullopt},
      {{"--ui-preview", "--ui-preview-rtl"}, std::nullopt},  // taken as the windows' list
      {{"--ui-preview", "setup", "--ui-preview-state"}, std::nullopt},  // last: counts as absent
      {{"-platform", "offscreen", "--style", "Fusion", "-reverse"}, std::nullopt},
      {{"--probe-permissions", "-h", "--version"}, std::nullopt},
      {{"--ui-preview", "all", "--ui-preview-rlt"}, "--ui-preview-rlt"},
      {{"--ui-preview-tab=pen"}, "--ui-preview-tab=pen"},
      {{"--ui-preview", "setup", "profiles"}, "profiles"},
      {{"-help"}, "-help"},
  };
  for (const auto& [arguments, unknown] : cases) {
    auto withProgram = arguments;
    withProgram.insert(withProgram.begin(), "qelhost");
    EXPECT_EQ(unknownArgument(withProgram), unknown) << (unknown ? *unknown : "(none)");
  }
  // An argument starting with '-' is called an option and any other is an argument; both messages
  // point to --help.
  EXPECT_EQ(unknownArgumentText("--bogus"),
            "qelhost: unknown option “--bogus”\nTry “qelhost --help” for the options.\n");
  EXPECT_EQ(unknownArgumentText("settings"),
            "qelhost: unexpected argument “settings”\nTry “qelhost --help” for the options.\n");
}

TEST(UIPreviewOptionsTest, OnlyAFiniteWidthAboveZeroInTheCLocaleSyntaxIsTaken) {
  // The whole string must parse, so a leading or trailing space or a unit fails. A comma decimal
  // fails because the C locale is used, not the user's. Hex floats are accepted. Zero, negatives,
  // inf, nan and "1e400" (which overflows to infinity) give no width.
  const std::vector<std::pair<const char*, std::optional<double>>> cases{
      {"720", 720}, {"720.5", 720.5}, {"1e3", 1000}, {"0x1p4", 16}, {"abc", {}},  {" 720", {}},
      {"720 ", {}}, {"720pt", {}},    {"720,5", {}}, {"0", {}},     {"-720", {}}, {"-0", {}},
      {"inf", {}},  {"infinity", {}}, {"nan", {}},   {"1e400", {}}, {"", {}},
  };
  // The dereference needs parse to succeed; "--ui-preview all" makes sure it does, whatever the
  // width.
  for (const auto& [value, width] : cases)
    EXPECT_EQ(parse({"--ui-preview", "all", "--ui-preview-width", value})->width, width) << value;
}

TEST(UIPreviewOptionsTest, EachOptionTakesTheArgumentAfterItsFirstMention) {
  const auto preview = parse({"--ui-preview",
                              "setup",
                              "--ui-preview-state",
                              "relaunch",
                              "--ui-preview-state",
                              "ready",
                              "--ui-preview-android",
                              "held",
                              "--ui-preview-adb",
                              "sheet",
                              "--ui-preview-layout",
                              "fr",
                              "--ui-preview-tab",
                              "pen",
                              "--ui-preview-key-editor",
                              "--ui-preview-rtl",
                              "--ui-preview-large-text",
                              "--ui-preview-appearance",
                              "dark",
                              "--ui-preview-snapshot",
                              "shots"});
  ASSERT_TRUE(preview);
  // "ready" is given later as a second --ui-preview-state and is ignored.
  EXPECT_EQ(preview->state, "relaunch");
  EXPECT_EQ(preview->android, "held");
  EXPECT_EQ(preview->adb, "sheet");
  EXPECT_EQ(preview->layoutID, "fr");
  EXPECT_EQ(preview->tab, profiles::ProfileDetailTab::pen);
  EXPECT_TRUE(preview->keyEditor);
  EXPECT_TRUE(preview->rightToLeft);
  EXPECT_TRUE(preview->largeText);
  EXPECT_EQ(preview->appearance, PreviewAppearance::dark);
  // The relative "shots" is resolved against the home folder passed in parse.
  EXPECT_EQ(preview->snapshotFolder, std::filesystem::path("/home/someone/shots"));

  // Names are matched by case: "Pen" and "Dark" match nothing, so tab and appearance stay unset
  // instead of failing. The absolute /tmp/shots is kept as given.
  const auto defaults =
      parse({"--ui-preview", "setup", "--ui-preview-tab", "Pen", "--ui-preview-appearance", "Dark",
             "--ui-preview-snapshot", "/tmp/shots", "--ui-preview-state"});
  ASSERT_TRUE(defaults);
  // With no state given, the default is "accessibility", and android defaults to "none".
  EXPECT_EQ(defaults->state, "accessibility") << "an option given last counts as absent";
  EXPECT_EQ(defaults->android, "none");
  EXPECT_FALSE(defaults->adb);
  EXPECT_FALSE(defaults->tab);
  EXPECT_FALSE(defaults->appearance);
  EXPECT_FALSE(defaults->rightToLeft);
  EXPECT_EQ(defaults->snapshotFolder, std::filesystem::path("/tmp/shots"));
}

TEST(UIPreviewOptionsTest, SampleStatesFallBackToTheDefaultsSamples) {
  using ui::LocalNetworkState;
  using ui::PermissionState;
  struct Case {
    const char* state;
    PermissionState accessibility, screen;
    LocalNetworkState network;
  };
  const std::vector<Case> cases{
      {"ready", PermissionState::granted, PermissionState::granted, LocalNetworkState::granted},
      {"relaunch", PermissionState::granted, PermissionState::needsRelaunch,
       LocalNetworkState::granted},
      {"stale", PermissionState::stale, PermissionState::granted, LocalNetworkState::granted},
      {"checking", PermissionState::notGranted, PermissionState::notGranted,
       LocalNetworkState::checking},
      {"accessibility", PermissionState::notGranted, PermissionState::granted,
       LocalNetworkState::granted},
      {"READY", PermissionState::notGranted, PermissionState::granted, LocalNetworkState::granted},
  };
  for (const auto& c : cases) {
    const auto sample = samplePermissions(c.state);
    EXPECT_EQ(sample.accessibility, c.accessibility) << c.state;
    EXPECT_EQ(sample.screen, c.screen) << c.state;
    EXPECT_EQ(sample.localNetwork, c.network) << c.state;
  }

  using android::AndroidUSBState;
  const std::vector<std::pair<const char*, AndroidUSBState>> android{
      {"needs-adb", AndroidUSBState::needsADB("Galaxy Tab S6", true)},
      {"debugging-off", AndroidUSBState::debuggingOff("Galaxy Tab S6")},
      {"unauthorized", AndroidUSBState::unauthorized("Galaxy Tab S6")},
      {"offline", AndroidUSBState::offline("Galaxy Tab S6")},
      {"held", AndroidUSBState::heldByOtherADB("Galaxy Tab S6")},
      {"connected", AndroidUSBState::connected("Galaxy Tab S6")},
      {"no-adb", AndroidUSBState::noADB()},
      {"none", AndroidUSBState::none()},
      {"needs_adb", AndroidUSBState::none()},
  };
  for (const auto& [value, state] : android)
    EXPECT_EQ(sampleAndroidState(value), state) << value;
}

TEST(PreviewSamplesTest, TheSampleLibraryLivesInAFolderOfItsOwnWithTheEditedRebellePreset) {
  testing::TempHome home;
  doubles::RecordingLogSink logs;
  doubles::TestLoop loop;
  // Saves go to this queue and run only when the loop reaches kSaveDelay, so the files exist only
  // after advanceBy.
  auto& saves = loop.makeQueue("saves");
  const auto temporary = home.root() / "tmp";
  std::filesystem::create_directories(temporary);
  const auto library = makeSampleLibrary(temporary, logs, saves);
  // A second library in the same folder must not reuse the first one's subfolder.
  const auto second = makeSampleLibrary(temporary, logs, saves);
  loop.advanceBy(profiles::kSaveDelay);

  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(temporary))
    folders.push_back(entry.path());
  // The temporary folder starts empty, so exactly two entries shows that each call made its own
  // folder.
  ASSERT_EQ(folders.size(), 2u) << "a new folder for every preview";
  for (const auto& folder : folders) {
    EXPECT_TRUE(folder.filename().string().starts_with("qelhost-ui-preview-")) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "profiles.json")) << folder;
  }
  // The store's file is at temporary/<preview folder>/profiles.json, which is why two parent_path
  // steps lead back to temporary.
  EXPECT_EQ(library->hostStore().path().parent_path().parent_path(), temporary);

  // The key is normalized the same way the library stores it.
  const auto entry = library->entry(profile::normalize_app_key(kSampleAppKey));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->origin, profiles::ProfileOrigin::editedPreset);
  EXPECT_EQ(entry->profile.name, "Rebelle");
  EXPECT_EQ(entry->profile.groups, sampleGroups());
  ASSERT_EQ(entry->profile.groups.size(), 2u);
  // The second key of the second group; its shortcut fields are compared with fixed values so that
  // the sample set stays stable.
  const auto& straighten = entry->profile.groups[1].keys[1];
  EXPECT_EQ(straighten.id, "straighten");
  EXPECT_EQ(straighten.action.shortcut->modifiers, 12);
  EXPECT_EQ(straighten.action.shortcut->key.character, "0");
  EXPECT_EQ(straighten.action.shortcut->key.hid, 0x27);
  EXPECT_EQ(entry->profile.groups[0].keys[0].color, "blue");
  EXPECT_EQ(library->model().state().tablets,
            (std::vector<ports::ProfileTablet>{{.name = "Studio iPad", .usesProfiles = true}}));
  // The user's own profile file is never written by a preview.
  EXPECT_FALSE(std::filesystem::exists(home.data() / "Qelhost" / "profiles.json"));
}

}  // namespace
}  // namespace qel::host::app
