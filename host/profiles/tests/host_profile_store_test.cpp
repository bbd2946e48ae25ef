// The profiles file's life in a temporary folder: first launch, saves (late and coalesced, on the
// fake clock), the store's limits, files that are not what they should be (set aside, skipped
// entries kept, bytes that are not UTF-8, devices and pipes, unreadable, read-only), and the
// faults that would lose the user's profiles.
#include "profiles/HostProfileStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "ProfileFixtures.hpp"
#include "TempHome.hpp"
#include "Unprivileged.hpp"
#include "doubles/platform/FakeClock.hpp"
#include "doubles/platform/SimAppPaths.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "protocol/Framing.hpp"

#include <qel/time.hpp>
#include <qel/wire.hpp>

namespace qel::host::profiles {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This is the fixed wall time in seconds. Set-aside file names carry it, as in
// profiles.unreadable-1700000000.json.
constexpr std::int64_t kWallSeconds = 1'700'000'000;

// Each test gets its own temporary home and a profiles path at Qelhost/profiles.json in its data
// folder. It also gets a test loop whose "saves" queue runs the delayed saves, and a log sink that
// records lines.
class HostProfileStoreTest : public ::testing::Test {
 protected:
  HostProfileStoreTest() {
    // The wall clock is fixed so that the timestamp in a set-aside name is known in advance.
    loop.clock().setWall(std::chrono::system_clock::time_point(kWallSeconds * 1s));
  }

  // Each call opens a new store on the same path, logs and queue. A later open therefore reads
  // what an earlier store saved. A writer, when given, produces the text to be saved in place of
  // the default.
  std::unique_ptr<HostProfileStore> open(HostProfileStore::TextWriter writer = {}) {
    return std::make_unique<HostProfileStore>(path, presets::PresetLibrary::builtin(), logs, saves,
                                              std::move(writer));
  }
  // Lets the saves asked for so far happen.
  void settle() { loop.advanceBy(kSaveDelay); }
  // Each record is formatted as "level category: message" and the sink is then cleared. Each call
  // so returns only what was logged since the call before.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& record : logs.records())
      out.push_back(std::string(runtime::logLevelName(record.level)) + " " + record.category +
                    ": " + record.message);
    logs.clear();
    return out;
  }

  // Member order matters. home comes before folder and path, which derive from it, and loop comes
  // before saves, which it makes.
  testing::TempHome home;
  fs::path folder = home.data() / "Qelhost";
  fs::path path = folder / "profiles.json";
  doubles::TestLoop loop;
  runtime::SerialQueue& saves = loop.makeQueue("saves");
  doubles::RecordingLogSink logs;
};

// With no file the store starts empty at revision 0, logs nothing and creates no folder. The first
// changing upsert creates both once the save delay has passed.
TEST_F(HostProfileStoreTest, AFirstLaunchStartsEmptyAndTheFirstEditMakesFolderAndFile) {
  auto store = open();
  EXPECT_TRUE(store->store().user_profiles().empty());
  EXPECT_EQ(store->store().revision(), 0u);
  EXPECT_EQ(lines(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(folder)) << "made only when the file is first written";

  const auto profile = testProfile("com.example.paint", "Paint");
  EXPECT_TRUE(store->upsert(profile).changed);
  settle();
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(readFile(path), store->store().save_json());
  EXPECT_EQ(lines(), std::vector<std::string>{});

  auto again = open();
  EXPECT_EQ(again->store().user_profiles(), std::vector{profile});
  // The store that saved had made one change, and reopening reads revision 1 back from the file.
  EXPECT_EQ(again->store().revision(), 1u);
}

// The default path is the app-support folder given by the platform paths, joined with
// Qelhost/profiles.json.
TEST_F(HostProfileStoreTest, DefaultLocationIsTheDataFolder) {
  auto paths = doubles::makeSimAppPaths(home.root() / "sim");
  EXPECT_EQ(defaultProfilesPath(*paths), *paths->applicationSupport() / "Qelhost/profiles.json");
}

// Text that does not parse is renamed aside with the wall time in its name, and its bytes are
// unchanged. One error names the JSON fault and ends with "moved aside".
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
  // The next edit writes a new file in its place, and the set-aside copy stays as it was.
  store->upsert(testProfile("com.example.paint", "Paint"));
  settle();
  EXPECT_EQ(readFile(path), store->store().save_json());
  EXPECT_EQ(readFile(aside), text);
}

// Names already taken in the same second are never overwritten. With the plain name and "-2"
// taken, the file goes to "-3".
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

// An entry whose updatedAt is "noon" is skipped, and the two good ones load. The log has one error
// naming the entry's index and the bad value, then an info summary.
TEST_F(HostProfileStoreTest, EntriesItCannotUseAreLoggedAndStayInTheFileThroughSaves) {
  const std::string bad =
      R"({"schema":1,"appKey":"com.b","name":"B","updatedAt":"noon","groups":[]})";
  writeFile(path, R"({"schema":1,"revision":4,"profiles":[)" + testProfileText("com.a", "A") + "," +
                      bad + "," + testProfileText("com.c", "C") + "]}");
  auto store = open();
  EXPECT_EQ(store->store().user_profiles().size(), 2u);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: profiles.json: skipped profiles[1]: "))
      << logged[0];
  EXPECT_NE(logged[0].find("noon"), std::string::npos) << logged[0];
  EXPECT_EQ(logged[1],
            "info profiles: profiles.json: the entries skipped stay in the file as they are");

  // Two stores save in turn. Each time the skipped entry is written back as it was read, next to
  // the loaded ones, so the second store sees A, C and D.
  store->upsert(testProfile("com.d", "D"));
  settle();
  auto again = open();
  EXPECT_EQ(again->store().user_profiles().size(), 3u);
  again->upsert(testProfile("com.e", "E"));
  settle();
  const std::string saved = readFile(path);
  EXPECT_NE(saved.find(bad), std::string::npos) << "kept as it was read: " << saved;
  EXPECT_NE(saved.find("com.c"), std::string::npos);
}

TEST_F(HostProfileStoreTest, ANewerVersionsProfileAndANameThatIsNotUtf8SurviveASaveByteForByte) {
  // A file as a newer version writes it, with a profile this version cannot read, and a name in
  // Latin-1 that some other program wrote.
  store::ProfileStore newer;
  // The profile is written by the store, with its name encoded as UTF-8, so that the text has
  // exactly the layout the splices below look for.
  newer.upsert(testProfile("com.a", "Caf\xC3\xA9"));
  std::string file = newer.save_json();
  const std::string newerEntry =
      "    {\n"
      "      \"appKey\": \"com.new\",\n"
      "      \"groups\": [],\n"
      "      \"layers\": [\n"
      "        {\n"
      "          \"depth\": 2.5\n"
      "        }\n"
      "      ],\n"
      "      \"name\": \"New\",\n"
      "      \"schema\": 2,\n"
      "      \"updatedAt\": \"2031-01-01T00:00:00Z\"\n"
      "    }";
  // This splices a schema 2 entry after the last profile. The six characters "    }\n" become "
  // },\n", followed by the new entry and a newline, and the closing "  ]" stays.
  file.replace(file.find("    }\n  ]"), 6, "    },\n" + newerEntry + "\n");
  // The two UTF-8 bytes of é are replaced with the single Latin-1 byte 0xE9, so the five-byte
  // match becomes four bytes.
  file.replace(file.find("Caf\xC3\xA9"), 5, "Caf\xE9");
  writeFile(path, file);

  auto store = open();
  ASSERT_EQ(store->store().user_profiles().size(), 1u);
  // The byte that is not UTF-8 reads as U+FFFD.
  EXPECT_EQ(store->store().user_profiles()[0].name, "Caf\uFFFD");
  auto logged = lines();
  // Three lines are logged: the UTF-8 error, the skipped schema 2 entry, and the summary.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0],
            "error profiles: profiles.json holds bytes that aren't UTF-8; they read as U+FFFD, and "
            "the file as it was is kept beside it before it is first saved");
  EXPECT_TRUE(logged[1].starts_with("error profiles: profiles.json: skipped profiles[1]: "))
      << logged[1];

  // The first save copies the file's original bytes to profiles.not-utf8-<time>.json and logs
  // where. The newer entry is still written verbatim.
  store->upsert(testProfile("com.b", "B"));
  settle();
  const fs::path copy = folder / "profiles.not-utf8-1700000000.json";
  EXPECT_EQ(readFile(copy), file);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "error profiles: profiles.json as it was, with bytes that aren't UTF-8, "
                         "is kept as " +
                         copy.string()});
  const std::string saved = readFile(path);
  EXPECT_NE(saved.find(newerEntry), std::string::npos) << saved;

  // Once written as UTF-8 the file needs no other copy; the newer profile is still skipped.
  store.reset();
  // The file is UTF-8 now, so no copy is made. The skipped entry is now reported at index 2, with
  // the schema reason.
  auto next = open();
  next->upsert(testProfile("com.c", "C"));
  settle();
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "error profiles: profiles.json: skipped profiles[2]: invalid profile: schema: "
                "schema 2 is not 1",
                "info profiles: profiles.json: the entries skipped stay in the file as they are"}));
  EXPECT_NE(readFile(path).find(newerEntry), std::string::npos);
}

// The writer counts how often save text is made. There are 2000 upserts over 100 keys, each with a
// newer stamp, and the assert checks that each one changed the store.
TEST_F(HostProfileStoreTest, ABurstOfUpsertsIsWrittenOnceAfterAMoment) {
  int writes = 0;
  auto store = open([&writes](const store::ProfileStore& profiles) {
    ++writes;
    return profiles.save_json();
  });
  std::string stamp = "2030-01-01T00:00:00Z";
  for (int i = 0; i < 2000; ++i) {
    stamp = *time::profile_timestamp_after(stamp, stamp);
    const std::string key = "com.example.app" + std::to_string(i % 100);
    ASSERT_TRUE(store->upsert(testProfile(key, "App " + std::to_string(i), stamp)).changed);
  }
  // All upserts happen at one instant of the fake clock. No write happens until exactly kSaveDelay
  // has passed, not 1 ms sooner, and then only one.
  EXPECT_EQ(writes, 0) << "nothing is written while the burst goes on";
  EXPECT_FALSE(fs::exists(path));
  loop.advanceBy(kSaveDelay - 1ms);
  EXPECT_EQ(writes, 0);
  loop.advanceBy(1ms);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(readFile(path), store->store().save_json());

  // A save asked for while none waits is written a moment later; one that waits when the store
  // ends (the program quits) is written before it goes.
  store->upsert(testProfile("com.example.late", "Late", "2031-01-01T00:00:00Z"));
  settle();
  EXPECT_EQ(writes, 2);
  // Destroying the store writes the save still waiting, before it goes. The queued job then finds
  // the store gone and writes nothing.
  store->upsert(testProfile("com.example.last", "Last", "2031-01-01T00:00:00Z"));
  const std::string last = store->store().save_json();
  store.reset();
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(readFile(path), last);
  loop.advanceBy(kSaveDelay);
  EXPECT_EQ(writes, 3) << "the job of a store that has gone writes nothing";
}

// A name of kMaxProfileBytes characters pushes the profile past 32768 bytes. The refusal is
// Invalid, and its reason is logged once as info with the key.
TEST_F(HostProfileStoreTest, TheLimitsRefuseWithTheStoresReason) {
  auto store = open();
  auto large = testProfile("com.example.large", std::string(kMaxProfileBytes, 'x'));
  const auto refused = store->upsert(large);
  EXPECT_EQ(refused.result, store::UpsertResult::Invalid);
  ASSERT_TRUE(refused.reason);
  EXPECT_TRUE(refused.reason->starts_with("the profile takes ")) << *refused.reason;
  EXPECT_TRUE(refused.reason->ends_with("bytes, more than the 32768 a profile may take"))
      << *refused.reason;
  EXPECT_EQ(lines(), std::vector<std::string>{"info profiles: upsert of com.example.large kept "
                                              "out: " +
                                              *refused.reason});

  // This fills the store to kMaxProfiles (256). One more is refused with the reason shown.
  for (std::size_t i = 0; i < kMaxProfiles; ++i)
    ASSERT_TRUE(store->upsert(testProfile("com.example.app" + std::to_string(i), "App")).changed);
  const auto full = store->upsert(testProfile("com.example.onemore", "One more"));
  EXPECT_EQ(full.result, store::UpsertResult::Invalid);
  EXPECT_EQ(full.reason,
            "the store already holds 256 profiles, the most it keeps; delete one first");
  // The full store is saved and reopened, and all 256 load. The encoded snapshot of them stays
  // under the protocol's frame limit.
  settle();
  auto again = open();
  EXPECT_EQ(again->store().user_profiles().size(), kMaxProfiles);
  // Every profile in effect still goes to a tablet in one message.
  EXPECT_LT(wire::encode_profiles_snapshot(again->store().snapshot()).size(),
            protocol::kMaxFrameLength);
}

// Each case puts something at the path that must not be read as text. The cases are a link to
// /dev/zero, a FIFO, a sparse 3 GB file, and a file one byte over kMaxProfilesFileBytes. In each
// case the store starts empty and sets the thing aside under the unreadable name.
TEST_F(HostProfileStoreTest, WhatIsNoRegularFileOrTooLargeIsSetAsideAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); },
       ": not a regular file"},
      {"a pipe nobody writes", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       ": not a regular file"},
      {"a sparse file of 3 GB",
       [&] {
         writeFile(path, "[]");
         fs::resize_file(path, 3'000'000'000ull);
       },
       ": larger than 33554432 bytes"},
      {"one byte too many",
       [&] {
         writeFile(path, "[]");
         fs::resize_file(path, kMaxProfilesFileBytes + 1);
       },
       ": larger than 33554432 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is rebuilt for each case, so no earlier set-aside file takes the name.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make();
    auto store = open();
    EXPECT_TRUE(store->store().user_profiles().empty());
    // symlink_status checks the link itself, so the /dev/zero target is never followed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "profiles.unreadable-1700000000.json")));
    EXPECT_EQ(lines(), std::vector<std::string>{"error profiles: profiles.json unreadable (" +
                                                path.string() + c.reason + "); moved aside"});
    // Once the path is cleared, the next save writes a regular file there.
    store->upsert(testProfile("com.example.paint", "Paint"));
    settle();
    EXPECT_EQ(readFile(path), store->store().save_json());
  }
  // The largest file read still loads.
  fs::remove_all(folder);
  // "[" plus kMaxProfilesFileBytes - 2 spaces plus "]" is exactly the limit. It loads without a
  // log line and stays in place.
  writeFile(path, "[" + std::string(kMaxProfilesFileBytes - 2, ' ') + "]");
  auto store = open();
  EXPECT_EQ(lines(), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(path));
}

// A file near the largest read, written compactly by another version, most of it entries this
// version cannot use: every save stays within what the next start reads, and the change that
// would pass it is refused, so the next start finds every entry again.
TEST_F(HostProfileStoreTest, AFileNearTheLimitIsSavedWithinItAndReadBackWhole) {
  // Each entry is schema 2, so it is skipped and kept. The 30-digit serial is too large for a
  // 64-bit integer, and the blob sets the entry's size.
  const auto keptEntry = [](std::size_t blob) {
    return R"({"schema":2,"appKey":"com.new","name":"New","updatedAt":"2031-01-01T00:00:00Z",)"
           R"("groups":[],"serial":123456789012345678901234567890,"blob":")" +
           std::string(blob, 'x') + R"("})";
  };
  const std::string kept = keptEntry(64 * 1024);
  const std::string end = R"(],"revision":9,"schema":1})";
  // Room left for a small profile, not for a large one.
  const std::size_t size = kMaxProfilesFileBytes - 8 * 1024;
  std::string file = R"({"profiles":[)" + testProfileText("com.a", "A");
  std::size_t keptCount = 0;
  // Full kept entries are added while two more, with their commas, and the closing text still fit
  // under the target size. Room is left for one last, shorter entry.
  for (; file.size() + 2 * (kept.size() + 1) + end.size() < size; ++keptCount)
    file += "," + kept;
  // kept.size() - 64 KiB is an entry's size without its blob. The blob of the last entry gets
  // whatever is left after its comma, that overhead and the end, so the file totals exactly size.
  file += "," + keptEntry(size - file.size() - 1 - end.size() - (kept.size() - 64 * 1024));
  file += end;
  ++keptCount;
  ASSERT_EQ(file.size(), size);
  writeFile(path, file);

  auto store = open();
  ASSERT_EQ(store->store().user_profiles().size(), 1u);
  // One line is logged per skipped entry, plus the summary.
  EXPECT_EQ(lines().size(), keptCount + 1) << "one line per entry skipped, and the summary";
  // A small profile fits in the room left. A 16 KiB one would push the file past the limit and is
  // refused with the file-size reason.
  EXPECT_TRUE(store->upsert(testProfile("com.b", "B")).changed);
  const auto large = store->upsert(testProfile("com.c", std::string(16 * 1024, 'c')));
  EXPECT_EQ(large.result, store::UpsertResult::Invalid);
  ASSERT_TRUE(large.reason);
  EXPECT_TRUE(large.reason->starts_with("the profiles file would take ")) << *large.reason;
  EXPECT_TRUE(
      large.reason->ends_with(" bytes, more than the 33554432 it may take; delete a "
                              "profile first"))
      << *large.reason;
  settle();
  const std::string saved = readFile(path);
  EXPECT_LE(saved.size(), kMaxProfilesFileBytes);
  const auto count = [](const std::string& text, std::string_view part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++found;
    return found;
  };
  // The last entry's blob has a different length, so only keptCount - 1 full copies match. The
  // serial digits appear in every kept entry, the last one included.
  EXPECT_EQ(count(saved, kept), keptCount - 1) << "kept byte for byte";
  EXPECT_EQ(count(saved, "123456789012345678901234567890"), keptCount);

  store.reset();
  lines();
  auto next = open();
  EXPECT_EQ(next->store().user_profiles().size(), 2u);
  // The file said revision 9. One saved change makes it 10.
  EXPECT_EQ(next->store().revision(), 10u);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), keptCount + 1);
  // The first skipped entry now sits at index 2, after com.a and com.b.
  EXPECT_TRUE(logged[0].starts_with("error profiles: profiles.json: skipped profiles[2]: "))
      << logged[0];
  // Loading the saved file and writing it again gives the same bytes.
  EXPECT_EQ(next->store().save_json(), saved);
}

// A profiles file kept elsewhere through a link (with the user's other files, say) is written
// through the link, which stays; a text there that is unreadable is set aside beside it.
TEST_F(HostProfileStoreTest, ALinkedFileIsWrittenThroughItsLink) {
  // The profiles path is a relative link into another folder.
  const fs::path elsewhere = home.root() / "dotfiles" / "qelhost-profiles.json";
  fs::create_directories(elsewhere.parent_path());
  fs::create_directories(folder);
  writeFile(elsewhere, "[" + testProfileText("com.a", "A") + "]");
  fs::create_symlink(fs::relative(elsewhere, folder), path);

  auto store = open();
  EXPECT_EQ(store->store().user_profiles().size(), 1u);
  store->upsert(testProfile("com.b", "B"));
  // The save writes through the link. The link stays in place, and the target holds the store's
  // JSON.
  settle();
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(readFile(elsewhere), store->store().save_json());
  store.reset();

  // Unparsable text at the target is set aside next to the target, under a name built from the
  // target's own name. The link is left alone.
  writeFile(elsewhere, "not json");
  auto next = open();
  EXPECT_TRUE(next->store().user_profiles().empty());
  EXPECT_EQ(readFile(elsewhere.parent_path() / "qelhost-profiles.unreadable-1700000000.json"),
            "not json");
  next->upsert(testProfile("com.c", "C"));
  settle();
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(readFile(elsewhere), next->store().save_json());
  const auto namesIn = [](const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  };
  // The store's folder holds only the link. No set-aside file or save leftover ends up there.
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"profiles.json"});
  EXPECT_EQ(namesIn(elsewhere.parent_path()),
            (std::vector<std::string>{"qelhost-profiles.json",
                                      "qelhost-profiles.unreadable-1700000000.json"}));
}

// The file's time is moved an hour back, so any rewrite would show.
TEST_F(HostProfileStoreTest, AnUpsertThatChangesNothingLeavesTheFileAlone) {
  auto store = open();
  const auto profile = testProfile("com.example.paint", "Paint");
  store->upsert(profile);
  settle();
  const auto earlier = fs::file_time_type::clock::now() - 1h;
  fs::last_write_time(path, earlier);

  // An identical upsert reports no change. An older one with a different name is refused as Stale.
  // Neither one writes the file.
  const auto same = store->upsert(profile);
  EXPECT_FALSE(same.changed);
  auto older = profile;
  older.updated_at = "2001-01-01T00:00:00Z";
  older.name = "Older";
  const auto stale = store->upsert(older);
  EXPECT_EQ(stale.result, store::UpsertResult::Stale);
  settle();
  EXPECT_EQ(fs::last_write_time(path), earlier);
  // The refusal is logged once, with the key as it came, and the caller still learns what
  // applies.
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "info profiles: upsert of com.example.paint kept out: " + *stale.reason});
  // The stale outcome's message still carries the profile that applies, which is the stored one.
  EXPECT_EQ(stale.message.profile, std::optional(profile));
}

// A key with spaces and capitals and an unknown schema is refused as Invalid. The log shows the
// key exactly as passed, and nothing is written.
TEST_F(HostProfileStoreTest, AKeptOutProfileIsLoggedWithItsKeyAsItCame) {
  auto store = open();
  auto invalid = testProfile("  Com.Example.Paint ", "Paint");
  invalid.schema = 7;
  const auto outcome = store->upsert(invalid);
  EXPECT_EQ(outcome.result, store::UpsertResult::Invalid);
  EXPECT_EQ(lines(),
            std::vector<std::string>{"info profiles: upsert of   Com.Example.Paint  kept out: " +
                                     *outcome.reason});
  settle();
  EXPECT_FALSE(fs::exists(path));
}

// A second store opens on the same file with a writer that returns empty text. Its save is logged
// as failed, and the file keeps what the first store wrote.
TEST_F(HostProfileStoreTest, AnEmptyTextFromTheWriterIsAFailedSave) {
  auto store = open();
  store->upsert(testProfile("com.example.paint", "Paint"));
  settle();
  const std::string before = readFile(path);
  auto silent = open([](const store::ProfileStore&) { return std::string(); });
  lines();
  silent->upsert(testProfile("com.example.other", "Other"));
  settle();
  EXPECT_EQ(readFile(path), before);
  const auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: couldn't save profiles: ")) << logged[0];
}

// A directory at the path cannot be read; the error is logged with the system's "Is a directory"
// text.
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
  settle();
  EXPECT_EQ(store->store().user_profiles().size(), 1u);
  EXPECT_TRUE(fs::is_directory(path / "inside"));
  logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("error profiles: couldn't save profiles: ")) << logged[0];
}

// A leftover whose suffix looks like the saver's own is removed at open. "notours" does not match
// and is left.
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

// This runs without privileges. Failures are collected as strings and returned, and a single
// EXPECT checks that none came back.
TEST_F(HostProfileStorePermissionsTest, AFileThatCannotBeReadIsLoggedAndNeverSavedOver) {
  const auto failures = testing::runUnprivileged([](const fs::path& root) {
    std::vector<std::string> failed;
    const fs::path path = root / "Qelhost/profiles.json";
    writeFile(path, R"({"profiles":[)" + testProfileText("com.a", "A") + "]}");
    ::chmod(path.c_str(), 0);
    doubles::TestLoop loop;
    doubles::RecordingLogSink logs;
    // The file is opened with no permissions, so reading it fails.
    HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, loop.makeQueue("saves"));
    store.upsert(testProfile("com.example.paint", "Paint"));
    // flush performs the waiting save at once, without advancing the loop.
    store.flush();
    // Two records are expected: the read failure with "Permission denied", then the failed save.
    const auto records = logs.records();
    if (records.size() != 2 ||
        !records[0].message.starts_with("profiles.json couldn't be read (") ||
        records[0].message.find("Permission denied") == std::string::npos ||
        !records[1].message.starts_with("couldn't save profiles: "))
      failed.push_back("logged: " + (records.empty() ? "" : records[0].message));
    ::chmod(path.c_str(), 0600);
    // Permissions are restored first so the file can be read. It must still hold com.a and must
    // not have been replaced.
    if (readFile(path).find("com.a") == std::string::npos)
      failed.push_back("the file was replaced");
    if (store.store().user_profiles().size() != 1)
      failed.push_back("the edit was not kept in memory");
    return failed;
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// The folder is read-only. Each of the two flushes logs one failed save with "Permission denied",
// both edits stay in memory, and no file appears.
TEST_F(HostProfileStorePermissionsTest, AReadOnlyFolderLogsEachSaveAndKeepsEditsInMemory) {
  const auto failures = testing::runUnprivileged([](const fs::path& root) {
    std::vector<std::string> failed;
    const fs::path path = root / "Qelhost/profiles.json";
    fs::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0555);
    doubles::TestLoop loop;
    doubles::RecordingLogSink logs;
    HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, loop.makeQueue("saves"));
    for (const char* key : {"com.a", "com.b"}) {
      store.upsert(testProfile(key, "A"));
      store.flush();
    }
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

// The text does not parse, and the read-only folder stops it from being moved aside. Both failures
// are logged. The save fails too, and the file stays "not json".
TEST_F(HostProfileStorePermissionsTest, AnUnreadableFileThatCannotBeMovedAsideIsKeptAsItIs) {
  const auto failures = testing::runUnprivileged([](const fs::path& root) {
    std::vector<std::string> failed;
    const fs::path path = root / "Qelhost/profiles.json";
    writeFile(path, "not json");
    ::chmod(path.parent_path().c_str(), 0555);
    doubles::TestLoop loop;
    doubles::RecordingLogSink logs;
    HostProfileStore store(path, presets::PresetLibrary::builtin(), logs, loop.makeQueue("saves"));
    store.upsert(testProfile("com.example.paint", "Paint"));
    store.flush();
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
