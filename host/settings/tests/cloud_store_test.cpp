// The synced settings store over a simulated synced store and in-memory defaults.
#include "settings/CloudStore.hpp"

#include <gtest/gtest.h>

#include "SyncedStoreWorld.hpp"

namespace qel::host::settings {
namespace {

using platform::DefaultsValue;
using settings::bytes;

// Fixture that is both a gtest test and a SyncedStoreWorld, which supplies the `store`, `kvs`,
// `defaults`, `loop` and `logs` used below.
class CloudStoreTest : public ::testing::Test, public settings::SyncedStoreWorld {
 protected:
  // One entry per call of `onExternalChange`, holding that call's key list in the order the calls
  // came, so tests can check both how many calls there were and which keys each call named.
  std::vector<std::vector<std::string>> heard;

  void SetUp() override {
    // Subscribed in SetUp, before any test body runs, so no test can miss a notification.
    store.onExternalChange = [this](const std::vector<std::string>& keys) {
      heard.push_back(keys);
    };
  }
};

// The mirror's "performance" is read only while the synced store has nothing; once `kvs` holds
// "retina", the synced value wins.
TEST_F(CloudStoreTest, ReadsPreferTheSyncedStoreAndFallBackToTheMirror) {
  defaults.set("sync.macQuality", "performance");
  EXPECT_EQ(store.string("sync.macQuality"), "performance");
  kvs.setString("sync.macQuality", "retina");
  EXPECT_EQ(store.string("sync.macQuality"), "retina");
  // The key was stored as a string, so asking for data finds nothing, in either store.
  EXPECT_EQ(store.data("sync.macQuality"), std::nullopt) << "a key holds one kind";
}

// Two writes raise the synchronize count by exactly 2, which is one synchronize per write; the
// data "true" then decodes as the boolean true.
TEST_F(CloudStoreTest, WritesGoToBothStoresMirrorFirstThenSynchronize) {
  const int before = kvs.synchronizeCount();
  store.setData("sync.macRequireCode", bytes("true"));
  store.setString("sync.macQuality", "balanced");
  EXPECT_EQ(defaults.data("sync.macRequireCode"), bytes("true"));
  EXPECT_EQ(kvs.data("sync.macRequireCode"), bytes("true"));
  EXPECT_EQ(defaults.string("sync.macQuality"), "balanced");
  EXPECT_EQ(kvs.string("sync.macQuality"), "balanced");
  EXPECT_EQ(kvs.synchronizeCount(), before + 2);
  EXPECT_EQ(store.decodedValue<bool>("sync.macRequireCode"), true);
}

TEST_F(CloudStoreTest, ExternalChangeOfThreeKeysCopiesWhatExistsAndCallsOnceWithAll) {
  defaults.set("sync.pairedDevices", bytes(R"(["old"])"));
  kvs.injectExternalChange(
      {{"sync.macQuality", DefaultsValue("retina")},
       {"sync.macRequireCode", DefaultsValue(bytes("false"))},
       {"sync.pairedDevices", std::nullopt}},
      std::vector<std::string>{"sync.macQuality", "sync.macRequireCode", "sync.pairedDevices"});
  // Nothing is heard inside `injectExternalChange`: the notification waits on `loop` and is only
  // delivered by `runUntilIdle`.
  EXPECT_TRUE(heard.empty());
  loop.runUntilIdle();
  EXPECT_EQ(defaults.string("sync.macQuality"), "retina");
  EXPECT_EQ(defaults.data("sync.macRequireCode"), bytes("false"));
  EXPECT_EQ(defaults.data("sync.pairedDevices"), bytes(R"(["old"])"))
      << "a key gone from the synced store keeps its mirror";
  EXPECT_EQ(store.decodedValue<std::vector<std::string>>("sync.pairedDevices"),
            (std::vector<std::string>{"old"}));
  // The subscriber is called once for the whole batch, and the key missing from the synced store
  // is still named.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (std::vector<std::string>{"sync.macQuality", "sync.macRequireCode",
                                                "sync.pairedDevices"}));
  // A change whose values all fit leaves no log line.
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(CloudStoreTest, ExternalChangeNamingNoKeysChangesNothingAndCallsNobody) {
  // Values arrive but the key list is nullopt, so nothing is copied into the mirror and no
  // subscriber runs.
  kvs.injectExternalChange({{"sync.macQuality", DefaultsValue("retina")}}, std::nullopt);
  loop.runUntilIdle();
  EXPECT_EQ(defaults.object("sync.macQuality"), std::nullopt);
  EXPECT_TRUE(heard.empty());
}

TEST_F(CloudStoreTest, YesWhereABooleanIsWantedReadsAsNoneWithALogLine) {
  // The bytes `yes` are not JSON, and `"yes"` is JSON of the wrong kind; both read as none.
  store.setData("sync.macRequireCode", bytes("yes"));
  EXPECT_EQ(store.decodedValue<bool>("sync.macRequireCode"), std::nullopt);
  store.setData("sync.macRequireCode", bytes(R"("yes")"));
  EXPECT_EQ(store.decodedValue<bool>("sync.macRequireCode"), std::nullopt);
  EXPECT_EQ(store.decodedValue<bool>("absent"), std::nullopt);
  // The absent key adds no record, so 4 is the two bad values times the two places each one is
  // read.
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 4u);  // each bad value is logged where it was read: synced, stored
  EXPECT_EQ(records[0].level, runtime::LogLevel::Error);
  EXPECT_TRUE(
      records[0].message.starts_with("synced value of sync.macRequireCode is not a "
                                     "boolean: "))
      << records[0].message;
}

// Each of the three injected values breaks a different rule: a string where data is kept, data
// that is the wrong JSON kind, and an integer. Each is logged in the order of the key list.
TEST_F(CloudStoreTest, WrongTypesFromOutsideAreIgnoredAndTheSettingHere) {
  store.setData("sync.macRequireCode", bytes("true"));
  store.setData("sync.pairedDevices", bytes(R"(["a","b"])"));
  store.setString("sync.macQuality", "retina");
  kvs.injectExternalChange(
      {{"sync.macRequireCode", DefaultsValue("yes")},             // a string where data is kept
       {"sync.pairedDevices", DefaultsValue(bytes(R"("yes")"))},  // JSON of another kind
       {"sync.macQuality", DefaultsValue(std::int64_t{3})}},      // neither data nor a string
      std::vector<std::string>{"sync.macRequireCode", "sync.pairedDevices", "sync.macQuality"});
  loop.runUntilIdle();

  // The mirror keeps this machine's values, and reads fall back to it.
  EXPECT_EQ(defaults.data("sync.macRequireCode"), bytes("true"));
  EXPECT_EQ(defaults.data("sync.pairedDevices"), bytes(R"(["a","b"])"));
  EXPECT_EQ(defaults.string("sync.macQuality"), "retina");
  EXPECT_EQ(store.decodedValue<bool>("sync.macRequireCode"), true);
  EXPECT_EQ(store.decodedValue<std::vector<std::string>>("sync.pairedDevices"),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.string("sync.macQuality"), "retina");
  // One call, even though every value in the change was refused.
  EXPECT_EQ(heard.size(), 1u) << "the subscriber still hears of the change";

  std::vector<std::string> messages;
  for (const auto& record : logs.records())
    messages.push_back(record.message);
  EXPECT_EQ(messages[0],
            "synced sync.macRequireCode ignored: it arrived as string where data is kept");
  EXPECT_EQ(messages[1],
            "synced sync.pairedDevices ignored: its data is not JSON of the kind kept");
  EXPECT_EQ(messages[2],
            "synced sync.macQuality ignored: it arrived as integer; only data or a string is kept");
}

}  // namespace
}  // namespace qel::host::settings
