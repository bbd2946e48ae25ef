// The synced settings over a simulated synced store and in-memory defaults: what stored values
// read as, and the stored forms written.
#include "settings/SyncedSettings.hpp"

#include <gtest/gtest.h>

#include "SyncedStoreWorld.hpp"

namespace qel::host::settings {
namespace {

using settings::bytes;

class SyncedSettingsTest : public ::testing::Test, public settings::SyncedStoreWorld {
 protected:
  // Built over the world's `store`, so its writes reach both `defaults` and `kvs`.
  SyncedSettings synced{store};
};

// The match is exact and case-sensitive: only the three names read, so "Retina", "ultra" and ""
// give none.
TEST_F(SyncedSettingsTest, TheQualityIsOneOfThreeNamesElseNone) {
  EXPECT_EQ(synced.quality(), std::nullopt) << "nothing stored";
  const std::vector<std::pair<std::string, std::optional<StreamQuality>>> cases{
      {"retina", StreamQuality::retina},
      {"balanced", StreamQuality::balanced},
      {"performance", StreamQuality::performance},
      {"ultra", std::nullopt},
      {"Retina", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stored, expected] : cases) {
    kvs.setString("sync.macQuality", stored);
    EXPECT_EQ(synced.quality(), expected) << stored;
  }
}

TEST_F(SyncedSettingsTest, WritesGoToBothStoresInTheirStoredForms) {
  synced.setQuality(StreamQuality::performance);
  synced.setRequirePairingCode(true);
  // Quotes are escaped in the stored JSON, and the repeated "A" is stored twice.
  synced.setPairedDevices({"A", "say \"hi\"", "A"});
  EXPECT_EQ(defaults.string("sync.macQuality"), "performance");
  EXPECT_EQ(defaults.data("sync.macRequireCode"), bytes("true"));
  EXPECT_EQ(defaults.data("sync.pairedDevices"), bytes(R"(["A","say \"hi\"","A"])"));
  EXPECT_EQ(kvs.string("sync.macQuality"), "performance");
  EXPECT_EQ(kvs.data("sync.macRequireCode"), bytes("true"));
  EXPECT_EQ(kvs.data("sync.pairedDevices"), bytes(R"(["A","say \"hi\"","A"])"));
  synced.setRequirePairingCode(false);
  EXPECT_EQ(kvs.data("sync.macRequireCode"), bytes("false"));

  EXPECT_EQ(synced.quality(), StreamQuality::performance);
  EXPECT_EQ(synced.requirePairingCode(), false);
  EXPECT_EQ(synced.pairedDevices(), (std::vector<std::string>{"A", "say \"hi\"", "A"}))
      << "repeats are the caller's business";
  EXPECT_TRUE(logs.records().empty());
}

// The same bytes go to both keys. Only `true` and `false` read as the flag, and only a JSON array
// made wholly of strings reads as the device list. So `["a",1]` gives an empty list, and `1` and
// `"true"` are not booleans.
TEST_F(SyncedSettingsTest, UnreadableValuesReadAsTheDefaults) {
  struct Case {
    std::string_view stored;
    std::optional<bool> requirePairingCode;
    std::vector<std::string> pairedDevices;
  };
  const std::vector<Case> cases{
      {"true", true, {}},
      {"false", false, {}},
      {"yes", std::nullopt, {}},
      {R"("true")", std::nullopt, {}},
      {"1", std::nullopt, {}},
      {R"(["a","b"])", std::nullopt, {"a", "b"}},
      {R"(["a",1])", std::nullopt, {}},
      {"[]", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    kvs.setData("sync.macRequireCode", bytes(c.stored));
    kvs.setData("sync.pairedDevices", bytes(c.stored));
    EXPECT_EQ(synced.requirePairingCode(), c.requirePairingCode) << c.stored;
    EXPECT_EQ(synced.pairedDevices(), c.pairedDevices) << c.stored;
  }
  // At least one of the bad values above was logged.
  EXPECT_FALSE(logs.records().empty()) << "the store logs what it could not read";
}

// With `kvs` already holding "true", setting true writes nothing, not even to the mirror. Setting
// false then reaches both stores.
TEST_F(SyncedSettingsTest, ThePairingCodeRequirementIsWrittenOnlyWhereItDiffers) {
  kvs.setData("sync.macRequireCode", bytes("true"));
  synced.setRequirePairingCode(true);
  EXPECT_EQ(defaults.data("sync.macRequireCode"), std::nullopt) << "already stored as it is";
  synced.setRequirePairingCode(false);
  EXPECT_EQ(kvs.data("sync.macRequireCode"), bytes("false"));
  EXPECT_EQ(defaults.data("sync.macRequireCode"), bytes("false"));
}

}  // namespace
}  // namespace qel::host::settings
