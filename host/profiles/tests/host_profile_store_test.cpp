// The profiles file's life in a temporary folder: first launch, saves, files that are not what
// they should be (set aside, skipped entries, unreadable, read-only), and the faults that would
// lose the user's profiles.
#include "profiles/HostProfileStore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ProfileFixtures.hpp"
#include "TempHome.hpp"
#include "Unprivileged.hpp"
#include "platform/sim/FakeClock.hpp"
#include "platform/sim/SimAppPaths.hpp"

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kWallSeconds = 1'700'000'000;

class HostProfileStoreTest : public ::testing::Test {
 protected:
  HostProfileStoreTest() {
    clock.setWall(std::chrono::system_clock::time_point(kWallSeconds * 1s));
  }

  std::unique_ptr<HostProfileStore> open(HostProfileStore::TextWriter writer = {}) {
    return std::make_unique<HostProfileStore>(path, presets::PresetLibrary::builtin(), logs, clock,
                                              std::move(writer));
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& record : logs.records())
      out.push_back(std::string(platform::logLevelName(record.level)) + " " + record.category +
                    ": " + record.message);
    logs.clear();
    return out;
  }

  testing::TempHome home;
  fs::path folder = home.data() / "Qelhost";
  fs::path path = folder / "profiles.json";
  platform::FakeClock clock;
  platform::RecordingLogSink logs;
};

TEST_F(HostProfileStoreTest, AFirstLaunchStartsEmptyAndTheFirstEditMakesFolderAndFile) {
  auto store = open();
  EXPECT_TRUE(store->store().user_profiles().empty());
  EXPECT_EQ(store->store().revision(), 0u);
  EXPECT_EQ(lines(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(folder)) << "made only when the file is first written";

  const auto profile = testProfile("com.example.paint", "Paint");
  EXPECT_TRUE(store->upsert(profile).changed);
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(readFile(path), store->store().save_json());
  EXPECT_EQ(lines(), std::vector<std::string>{});

  auto again = open();
  EXPECT_EQ(again->store().user_profiles(), std::vector{profile});
  EXPECT_EQ(again->store().revision(), 1u);
}

TEST_F(HostProfileStoreTest, DefaultLocationIsTheDataFolder) {
  auto paths = platform::makeSimAppPaths(home.root() / "sim");
  EXPECT_EQ(defaultProfilesPath(*paths), *paths->applicationSupport() / "Qelhost/profiles.json");
}

TEST_F(HostProfileStoreTest, TextThatIsNotAProfilesFileIsMovedAsideWithItsBytes) {
  const std::string text = "{\"profiles\": [ not json\n";
  writeFile(path, text);
  auto store = open();
  EXPECT_FALSE(fs::exists(path));
  const fs::path aside = folder / "profiles.unreadable-1700000000.json";
  ASSERT_TRUE(fs::exists(aside));
  EXPECT_EQ(readFile(aside), text);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: profiles.json unreadable (invalid JSON: "))
      << logged[0];
  EXPECT_TRUE(logged[0].ends_with("); moved aside")) << logged[0];
  // Every app resolves to what is built in, and the next edit writes a fresh file.
  EXPECT_EQ(store->store().resolve("org.kde.krita")->preset, std::optional<std::string>("krita"));
  store->upsert(testProfile("com.example.paint", "Paint"));
  EXPECT_EQ(readFile(path), store->store().save_json());
  EXPECT_EQ(readFile(aside), text);
}

TEST_F(HostProfileStoreTest, ASetAsideNameTakenInTheSameSecondGetsACounter) {
  writeFile(path, "not json");
  writeFile(folder / "profiles.unreadable-1700000000.json", "set aside earlier");
  writeFile(folder / "profiles.unreadable-1700000000-2.json", "and again");
  open();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(readFile(folder / "profiles.unreadable-1700000000.json"), "set aside earlier");
  EXPECT_EQ(readFile(folder / "profiles.unreadable-1700000000-2.json"), "and again");
  EXPECT_EQ(readFile(folder / "profiles.unreadable-1700000000-3.json"), "not json");
}

TEST_F(HostProfileStoreTest, AnInvalidEntryIsSkippedWithItsLineAndGoneAfterTheNextSave) {
  writeFile(path,
            R"({"schema":1,"revision":4,"profiles":[)" + testProfileText("com.a", "A") +
                R"(,{"schema":1,"appKey":"com.b","name":"B","updatedAt":"noon","groups":[]},)" +
                testProfileText("com.c", "C") + "]}");
  auto store = open();
  EXPECT_EQ(store->store().user_profiles().size(), 2u);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: profiles.json: skipped ")) << logged[0];
  EXPECT_NE(logged[0].find("noon"), std::string::npos) << logged[0];

  store->upsert(testProfile("com.d", "D"));
  const auto saved = readFile(path);
  EXPECT_EQ(saved.find("com.b"), std::string::npos);
  EXPECT_NE(saved.find("com.c"), std::string::npos);
}

TEST_F(HostProfileStoreTest, BytesThatAreNotUtf8ReachTheCoreAsReplacementCharacters) {
  std::string file = R"({"profiles":[)" + testProfileText("com.a", "Pa\xFFint") + "]}";
  writeFile(path, file);
  auto store = open();
  ASSERT_EQ(store->store().user_profiles().size(), 1u);
  EXPECT_EQ(store->store().user_profiles()[0].name, "Pa\uFFFDint");
}

TEST_F(HostProfileStoreTest, AnUpsertThatChangesNothingLeavesTheFileAlone) {
  auto store = open();
  const auto profile = testProfile("com.example.paint", "Paint");
  store->upsert(profile);
  const auto earlier = fs::file_time_type::clock::now() - 1h;
  fs::last_write_time(path, earlier);

  const auto same = store->upsert(profile);
  EXPECT_FALSE(same.changed);
  auto older = profile;
  older.updated_at = "2001-01-01T00:00:00Z";
  older.name = "Older";
  const auto stale = store->upsert(older);
  EXPECT_EQ(stale.result, store::UpsertResult::Stale);
  EXPECT_EQ(fs::last_write_time(path), earlier);
  // The refusal is logged once, with the key as it came, and the caller still learns what
  // applies.
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "info profiles: upsert of com.example.paint kept out: " + *stale.reason});
  EXPECT_EQ(stale.message.profile, std::optional(profile));
}

TEST_F(HostProfileStoreTest, AKeptOutProfileIsLoggedWithItsKeyAsItCame) {
  auto store = open();
  auto invalid = testProfile("  Com.Example.Paint ", "Paint");
  invalid.schema = 7;
  const auto outcome = store->upsert(invalid);
  EXPECT_EQ(outcome.result, store::UpsertResult::Invalid);
  EXPECT_EQ(lines(),
            std::vector<std::string>{"info profiles: upsert of   Com.Example.Paint  kept out: " +
                                     *outcome.reason});
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(HostProfileStoreTest, AnEmptyTextFromTheWriterIsAFailedSave) {
  auto store = open();
  store->upsert(testProfile("com.example.paint", "Paint"));
  const std::string before = readFile(path);
  auto silent = open([](const store::ProfileStore&) { return std::string(); });
  lines();
  silent->upsert(testProfile("com.example.other", "Other"));
  EXPECT_EQ(readFile(path), before);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: couldn't save profiles: ")) << logged[0];
}

TEST_F(HostProfileStoreTest, AFolderInPlaceOfTheFileIsLoggedAndNeverReplaced) {
  fs::create_directories(path / "inside");
  auto store = open();
  auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: profiles.json couldn't be read ("))
      << logged[0];
  EXPECT_NE(logged[0].find("Is a directory"), std::string::npos) << logged[0];

  // The host keeps working: the edit is kept in memory.
  EXPECT_TRUE(store->upsert(testProfile("com.example.paint", "Paint")).changed);
  EXPECT_EQ(store->store().user_profiles().size(), 1u);
  EXPECT_TRUE(fs::is_directory(path / "inside"));
  logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: couldn't save profiles: ")) << logged[0];
}

TEST_F(HostProfileStoreTest, CopiesThatACrashLeftBehindAreRemovedAtStart) {
  writeFile(path, R"({"profiles":[)" + testProfileText("com.a", "A") + "]}");
  writeFile(folder / "profiles.json.saving-Ab12Cd", "half a fi");
  writeFile(folder / "profiles.json.saving-notours", "kept");
  open();
  EXPECT_FALSE(fs::exists(folder / "profiles.json.saving-Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder / "profiles.json.saving-notours"));
}

// Permissions hold only for users other than root: these run as one.
class HostProfileStorePermissionsTest : public ::testing::Test {};

TEST_F(HostProfileStorePermissionsTest, AFileThatCannotBeReadIsLoggedAndNeverSavedOver) {
  const auto failures = testing::runUnprivileged([](const fs::path& root) {
    std::vector<std::string> failed;
    const fs::path path = root / "Qelhost/profiles.json";
    writeFile(path, R"({"profiles":[)" + testProfileText("com.a", "A") + "]}");
    ::chmod(path.c_str(), 0);
    platform::FakeClock clock;
    platform::RecordingLogSink logs;
    HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, clock);
    store.upsert(testProfile("com.example.paint", "Paint"));
    const auto records = logs.records();
    if (records.size() != 2 ||
        !records[0].message.starts_with("profiles.json couldn't be read (") ||
        records[0].message.find("Permission denied") == std::string::npos ||
        !records[1].message.starts_with("couldn't save profiles: "))
      failed.push_back("logged: " + (records.empty() ? "" : records[0].message));
    ::chmod(path.c_str(), 0600);
    if (readFile(path).find("com.a") == std::string::npos)
      failed.push_back("the file was replaced");
    if (store.store().user_profiles().size() != 1)
      failed.push_back("the edit was not kept in memory");
    return failed;
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST_F(HostProfileStorePermissionsTest, AReadOnlyFolderLogsEachSaveAndKeepsEditsInMemory) {
  const auto failures = testing::runUnprivileged([](const fs::path& root) {
    std::vector<std::string> failed;
    const fs::path path = root / "Qelhost/profiles.json";
    fs::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0555);
    platform::FakeClock clock;
    platform::RecordingLogSink logs;
    HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, clock);
    for (const char* key : {"com.a", "com.b"})
      store.upsert(testProfile(key, "A"));
    const auto records = logs.records();
    if (records.size() != 2)
      failed.push_back("lines: " + std::to_string(records.size()));
    for (const auto& record : records)
      if (!record.message.starts_with("couldn't save profiles: ") ||
          record.message.find("Permission denied") == std::string::npos)
        failed.push_back("logged: " + record.message);
    if (store.store().user_profiles().size() != 2)
      failed.push_back("the edits were not kept in memory");
    if (fs::exists(path))
      failed.push_back("a file was written");
    ::chmod(path.parent_path().c_str(), 0755);
    return failed;
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST_F(HostProfileStorePermissionsTest, AnUnreadableFileThatCannotBeMovedAsideIsKeptAsItIs) {
  const auto failures = testing::runUnprivileged([](const fs::path& root) {
    std::vector<std::string> failed;
    const fs::path path = root / "Qelhost/profiles.json";
    writeFile(path, "not json");
    ::chmod(path.parent_path().c_str(), 0555);
    platform::FakeClock clock;
    platform::RecordingLogSink logs;
    HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, clock);
    store.upsert(testProfile("com.example.paint", "Paint"));
    const auto records = logs.records();
    if (records.size() != 2 ||
        !records[0].message.starts_with("profiles.json is unreadable (invalid JSON: ") ||
        records[0].message.find("couldn't be moved aside") == std::string::npos ||
        !records[1].message.starts_with("couldn't save profiles: "))
      failed.push_back("logged: " + (records.empty() ? "" : records[0].message));
    ::chmod(path.parent_path().c_str(), 0755);
    if (readFile(path) != "not json")
      failed.push_back("the file was changed");
    if (store.store().user_profiles().size() != 1)
      failed.push_back("the edit was not kept in memory");
    return failed;
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
}  // namespace qel::host::profiles
