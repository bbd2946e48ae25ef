// The settings stores: typed values through the tagged text form, a real INI file across a
// restart, the app folders, and the simulated synced store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "TempHome.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "platform/linux/system/LinuxAppPaths.hpp"
#include "platform/linux/system/QSettingsDefaults.hpp"
#include "platform/standin/LocalCloudStore.hpp"
#include "platform/standin/MemoryDefaults.hpp"

namespace qel::host::platform {
namespace {

using Array = DefaultsValue::Array;

// One of each kind the host stores, nested arrays too.
std::vector<std::pair<std::string, DefaultsValue>> everyKind() {
  // Each kind appears at least once: both booleans, a negative integer and the int64 maximum, a
  // whole and a fractional double, text with quotes, non-ASCII and INI delimiters, empty text,
  // bytes with a zero and high bytes, empty bytes, flat and nested arrays, and a key holding a dot
  // and a slash.
  return {
      {"showFitButton", false},
      {"setupChecklistShown", true},
      {"count", std::int64_t{-42}},
      {"big", std::numeric_limits<std::int64_t>::max()},
      {"quickRegionWidth", 960.0},  // integral, still a floating number
      {"quickRegionHeight", 720.5},
      {"name", "Zoë's \"tablet\" = ; # [x]"},
      {"empty", ""},
      {"hotKeys", base::Bytes{'{', '}', 0, 0xff, 0x80}},
      {"noData", base::Bytes{}},
      {"lastRegion", Array{1.0, 10.0, 20.0, 300.0, 200.0}},
      {"nested", Array{true, "a", Array{std::int64_t{1}}, base::Bytes{1, 2}}},
      {"window.frame/main", "0 0 640 480"},
  };
}

TEST(TaggedValue, EveryKindComesBackAsItWasStored) {
  for (const auto& [key, value] : everyKind()) {
    // Each value goes to text and back and must compare equal; the text is printed on failure to
    // show what was written.
    const std::string text = encodeTaggedValue(value);
    EXPECT_EQ(decodeTaggedValue(text), value) << key << ": " << text;
  }
  // The text is JSON with one tag naming the kind: b for a boolean, d for a double, x for bytes as
  // base64.
  EXPECT_EQ(encodeTaggedValue(true), R"({"b":true})");
  EXPECT_EQ(encodeTaggedValue(1.5), R"({"d":1.5})");
  EXPECT_EQ(encodeTaggedValue(base::Bytes{'h', 'i'}), R"({"x":"aGk="})");
  // A whole-number literal under the d tag still decodes as a double.
  EXPECT_EQ(decodeTaggedValue(R"({"d":1})"), DefaultsValue(1.0));
}

TEST(TaggedValue, NonFiniteNumbersAreKept) {
  // NaN never equals itself, so it is checked with isnan; infinity can be compared directly.
  EXPECT_TRUE(std::isnan(*decodeTaggedValue(encodeTaggedValue(std::nan("")))->number()));
  EXPECT_EQ(decodeTaggedValue(encodeTaggedValue(-std::numeric_limits<double>::infinity())),
            DefaultsValue(-std::numeric_limits<double>::infinity()));
}

TEST(TaggedValue, ForeignTextReadsAsAbsent) {
  // Rejected: bare JSON with no tag, a tag whose value has the wrong kind, a fraction or a number
  // one past the int64 maximum under i, non-base64 text under x, two tags at once, an array
  // holding an untagged number, an unknown tag, cut-off JSON and empty text.
  for (const char* text :
       {"true", "960", "yes", R"({"b":1})", R"({"i":1.5})", R"({"i":9223372036854775808})",
        R"({"x":"not base64!"})", R"({"b":true,"s":"x"})", R"({"a":[1]})", R"({"q":1})", "{", ""})
    EXPECT_EQ(decodeTaggedValue(text), std::nullopt) << text;
}

TEST(QSettingsDefaults, TypedValuesSurviveARestartThroughTheIniFile) {
  qel::host::testing::TempHome home;
  auto paths = linux_system::makeLinuxAppPaths("1.0");
  const auto file = linux_system::defaultsFile(*paths);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, home.config() / "Qelhost/Qelhost.ini");
  {
    // The store lives only inside this block, so the reads below come from a fresh store that has
    // only the file to go by.
    auto defaults = linux_system::makeQSettingsDefaults(*file);
    for (const auto& [key, value] : everyKind())
      defaults->set(key, value);
    // A key set and then removed must leave nothing behind in the file.
    defaults->set("removed", true);
    defaults->remove("removed");
  }
  ASSERT_TRUE(std::filesystem::exists(*file));

  auto restarted = linux_system::makeQSettingsDefaults(*file);
  for (const auto& [key, value] : everyKind())
    EXPECT_EQ(restarted->object(key), value) << key;
  EXPECT_EQ(restarted->object("removed"), std::nullopt);
  // A key never written reads as absent, not as a default.
  EXPECT_EQ(restarted->object("never"), std::nullopt);
  EXPECT_EQ(restarted->data("hotKeys"), (base::Bytes{'{', '}', 0, 0xff, 0x80}));
  // Typed accessors do not convert: bytes asked for as a string give nullopt.
  EXPECT_EQ(restarted->string("hotKeys"), std::nullopt) << "data is not a string";
  EXPECT_EQ(restarted->object("quickRegionWidth")->number(), 960.0);
  // The whole double 960.0 comes back as a double, not as an integer, even through the INI text.
  EXPECT_FALSE(restarted->object("quickRegionWidth")->get<std::int64_t>());
}

TEST(QSettingsDefaults, AHandEditedValueReadsAsAbsent) {
  qel::host::testing::TempHome home;
  const auto file = home.root() / "edited.ini";
  // A plain value with no tag, as a person might type it, reads as absent, matching the decoder's
  // rule for bare text.
  std::ofstream(file) << "[General]\nshowFitButton=true\n";
  EXPECT_EQ(linux_system::makeQSettingsDefaults(file)->object("showFitButton"), std::nullopt);
}

// A disk that cannot take the file (here a folder on its way that is a file): the value is still
// read back in this run, and the failure is logged.
TEST(QSettingsDefaults, AWriteThatFailsIsLogged) {
  qel::host::testing::TempHome home;
  // A regular file where the settings folder must be makes the write fail.
  std::ofstream(home.root() / "not-a-folder") << "x";
  doubles::RecordingLogSink logs;
  auto defaults =
      linux_system::makeQSettingsDefaults(home.root() / "not-a-folder/Qelhost.ini", &logs);
  defaults->set("showFitButton", true);
  // The failed write does not lose the value for the running process.
  EXPECT_EQ(defaults->object("showFitButton"), DefaultsValue(true));
  const auto records = logs.records();
  // One failed change gives exactly one record, in the settings category, naming the key and the
  // file.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, "settings");
  EXPECT_EQ(records[0].message, "settings: the change of showFitButton could not be written to " +
                                    (home.root() / "not-a-folder/Qelhost.ini").string());
}

// A file QSettings could not parse at start is rewritten by the first change; that and every
// later change are no failures, and a real one after them is still told.
TEST(QSettingsDefaults, AFileItCouldNotParseIsRewrittenWithoutAFalseFailure) {
  qel::host::testing::TempHome home;
  const auto folder = home.root() / "settings";
  const auto file = folder / "Qelhost.ini";
  std::filesystem::create_directories(folder);
  // The section header lacks its closing bracket, so the file cannot be parsed at start.
  std::ofstream(file) << "[General\nshowFitButton=broken\n";
  doubles::RecordingLogSink logs;
  auto defaults = linux_system::makeQSettingsDefaults(file, &logs);
  defaults->set("showFitButton", true);
  defaults->set("quickRegionWidth", 960.0);
  defaults->remove("showFitButton");
  // Removing a key that was never there counts as no failure either.
  defaults->remove("never");
  defaults->set("name", "after");
  // GoogleTest builds the streamed message only when the check fails, so records()[0] is read only
  // when a record exists.
  EXPECT_TRUE(logs.records().empty()) << logs.records()[0].message;
  // A fresh store confirms the rewritten file holds every change made after the broken start.
  auto restarted = linux_system::makeQSettingsDefaults(file);
  EXPECT_EQ(restarted->object("quickRegionWidth"), DefaultsValue(960.0));
  EXPECT_EQ(restarted->object("showFitButton"), std::nullopt);
  EXPECT_EQ(restarted->object("name"), DefaultsValue("after"));

  // The folder taken away and a file in its place: the next change cannot be written.
  std::filesystem::rename(folder, home.root() / "moved");
  // A regular file at the folder's path keeps the still-open store from writing its file.
  std::ofstream(folder) << "a file where the folder was";
  defaults->set("name", "lost");
  EXPECT_EQ(defaults->object("name"), DefaultsValue("lost")) << "kept for this run";
  // The new failure is logged once, after the earlier changes logged nothing.
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].message,
            "settings: the change of name could not be written to " + file.string());
}

// A settings file kept elsewhere through a link is written through it, as the profiles file is:
// the link stays and the file it names holds the change.
TEST(QSettingsDefaults, ALinkedFileIsWrittenThroughItsLink) {
  qel::host::testing::TempHome home;
  const auto elsewhere = home.root() / "dotfiles/qelhost.ini";
  std::filesystem::create_directories(elsewhere.parent_path());
  std::filesystem::create_directories(home.config() / "Qelhost");
  const auto file = home.config() / "Qelhost/Qelhost.ini";
  // The link is relative, so it is resolved from the folder that holds the link.
  std::filesystem::create_symlink("../../../dotfiles/qelhost.ini", file);
  linux_system::makeQSettingsDefaults(file)->set("showFitButton", false);
  // Writing must not replace the link with a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  ASSERT_TRUE(std::filesystem::is_regular_file(elsewhere));
  // Opening the target directly shows the change landed in it.
  EXPECT_EQ(linux_system::makeQSettingsDefaults(elsewhere)->object("showFitButton"),
            DefaultsValue(false));
}

// A home folder whose name is not UTF-8: the settings live in it, where the profiles do, and
// nowhere else.
TEST(QSettingsDefaults, AHomeWhoseNameIsNotUtf8HoldsTheSettings) {
  qel::host::testing::TempHome home;
  // The byte \xE9 on its own is not valid UTF-8, so the path has to be carried as raw bytes
  // throughout.
  const auto odd = home.root() / "caf\xE9";
  std::filesystem::create_directories(odd);
  setenv("HOME", odd.c_str(), 1);
  // With both XDG variables unset, every folder is derived from HOME.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  auto paths = linux_system::makeLinuxAppPaths("1.0");
  EXPECT_EQ(paths->applicationSupport(), odd / ".local/share");
  const auto file = linux_system::defaultsFile(*paths);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, odd / ".config/Qelhost/Qelhost.ini");
  linux_system::makeQSettingsDefaults(*file)->set("showFitButton", true);
  EXPECT_TRUE(std::filesystem::is_regular_file(*file));
  EXPECT_EQ(linux_system::makeQSettingsDefaults(*file)->object("showFitButton"),
            DefaultsValue(true));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(home.root()))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  // Sorted because directory order is unspecified; exactly these three entries means nothing was
  // written under another spelling of the home folder.
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xE9", "home", "runtime"}));
}

TEST(MemoryDefaults, SetReadRemove) {
  standin::MemoryDefaults defaults;
  defaults.set("k", "v");
  // A second set replaces the first whatever its kind.
  defaults.set("k", 2.5);
  EXPECT_EQ(defaults.object("k"), DefaultsValue(2.5));
  // The number is not turned into text.
  EXPECT_EQ(defaults.string("k"), std::nullopt);
  defaults.remove("k");
  // Removing an absent key is allowed and changes nothing.
  defaults.remove("k");
  EXPECT_TRUE(defaults.values().empty());
}

TEST(LinuxAppPaths, XdgFoldersAreMadeOnDemandOwnerOnly) {
  qel::host::testing::TempHome home;
  auto paths = linux_system::makeLinuxAppPaths("1.2.3");
  // The data folder does not exist until applicationSupport is first asked for.
  ASSERT_FALSE(std::filesystem::exists(home.data()));
  EXPECT_EQ(paths->applicationSupport(), home.data());
  EXPECT_EQ(paths->configuration(), home.config());
  EXPECT_EQ(paths->caches(), home.cache());
  EXPECT_TRUE(std::filesystem::is_directory(home.data()));
  // Masking with perms::all drops the special bits, so the folder must be exactly owner read,
  // write and search.
  EXPECT_EQ(std::filesystem::status(home.data()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(paths->home(), home.home());
  EXPECT_EQ(paths->shortVersion(), "1.2.3");
  EXPECT_EQ(paths->environment().at("HOME"), home.home().string());
  EXPECT_TRUE(std::filesystem::exists(paths->executable()));
  // The OS text comes from the running system, so only its presence is checked.
  EXPECT_FALSE(paths->osVersionText().empty());
}

TEST(LinuxAppPaths, RelativeXdgValuesAreIgnoredAndABlockedFolderIsNone) {
  qel::host::testing::TempHome home;
  // An XDG value must be absolute; a relative one falls back to the folder under HOME.
  setenv("XDG_DATA_HOME", "relative/share", 1);
  auto paths = linux_system::makeLinuxAppPaths("");
  EXPECT_EQ(paths->applicationSupport(), home.home() / ".local/share");
  // An empty version gives no short version rather than an empty string.
  EXPECT_EQ(paths->shortVersion(), std::nullopt);

  std::ofstream(home.root() / "file") << "a file where a folder must be";
  // The cache path runs through a regular file, so the folder cannot be made; the variable is set
  // after the paths object exists, so the test expects it to be read when caches is called.
  setenv("XDG_CACHE_HOME", (home.root() / "file/cache").c_str(), 1);
  EXPECT_EQ(paths->caches(), std::nullopt);
}

TEST(ShellAssignment, ReadsQuotedAndPlainValues) {
  qel::host::testing::TempHome home;
  const auto file = home.root() / "os-release";
  // Three quoting styles: plain, double quotes with backslash-escaped inner quotes, and single
  // quotes.
  std::ofstream(file) << "NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (\\\"bookworm\\\")\"\n"
                         "ID='debian'\n";
  EXPECT_EQ(linux_system::shellAssignment(file, "PRETTY_NAME"),
            "Debian GNU/Linux 12 (\"bookworm\")");
  EXPECT_EQ(linux_system::shellAssignment(file, "NAME"), "Debian");
  EXPECT_EQ(linux_system::shellAssignment(file, "ID"), "debian");
  // NAM is a prefix of NAME and PRETTY_NAME but names neither: keys match whole.
  EXPECT_EQ(linux_system::shellAssignment(file, "NAM"), std::nullopt);
}

TEST(LocalCloudStore, KeepsValuesInItsFileAndReportsInjectedChangesOnMain) {
  qel::host::testing::TempHome home;
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  const auto file = home.root() / "cloud.json";
  {
    // This store is destroyed at the end of the block, so the second one reads only what reached
    // the file.
    standin::LocalCloudStore store(main, file);
    store.setData("sync.macRequireCode", base::Bytes{'t', 'r', 'u', 'e'});
    store.setString("sync.macQuality", "retina");
  }
  standin::LocalCloudStore store(main, file);
  EXPECT_EQ(store.data("sync.macRequireCode"), (base::Bytes{'t', 'r', 'u', 'e'}));
  EXPECT_EQ(store.string("sync.macQuality"), "retina");
  // A string value asked for as bytes is nullopt: kinds are not converted.
  EXPECT_EQ(store.data("sync.macQuality"), std::nullopt);

  std::vector<std::optional<std::vector<std::string>>> heard;
  base::Subscription subscription =
      store.onExternalChange([&](const auto& keys) { heard.push_back(keys); });
  // A nullopt value removes that key; the second argument is the list of changed keys handed to
  // observers.
  store.injectExternalChange({{"sync.macQuality", std::nullopt}, {"other", std::int64_t{5}}},
                             std::vector<std::string>{"sync.macQuality", "other"});
  // The contents change at once, inside the call.
  EXPECT_EQ(store.object("sync.macQuality"), std::nullopt);
  EXPECT_TRUE(heard.empty()) << "reported on the main executor, not inside the call";
  loop.runUntilIdle();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::vector<std::string>{"sync.macQuality", "other"}));

  // Resetting the subscription ends it, so the next change reaches no one.
  subscription.reset();
  store.injectExternalChange({}, std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace qel::host::platform
