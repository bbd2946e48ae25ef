// The synced settings over a simulated synced store and in-memory defaults: what stored values
// read as, and the stored forms written.
#include "settings/SyncedSettings.hpp"

#include <gtest/gtest.h>

#include "platform/sim/MemoryDefaults.hpp"
#include "platform/sim/SimCloudStore.hpp"
#include "platform/sim/TestLoop.hpp"

namespace qel::host {
namespace {

using platform::Bytes;

Bytes bytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

class SyncedSettingsTest : public ::testing::Test {
 protected:
  platform::TestLoop loop;
  platform::SerialQueue& main = loop.makeQueue("main");
  platform::SimCloudStore kvs{main};
  platform::MemoryDefaults defaults;
  platform::RecordingLogSink logs;
  CloudStore cloud{kvs, defaults, platform::Logger(logs, "com.vosk.qelhost", "settings")};
  SyncedSettings synced{cloud};
};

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
  for (auto quality : kAllStreamQualities)
    EXPECT_EQ(streamQualityFrom(rawValue(quality)), quality);
  EXPECT_EQ(kStreamQuality.defaultValue, StreamQuality::balanced);
}

TEST_F(SyncedSettingsTest, WritesGoToBothStoresInTheirStoredForms) {
  synced.setQuality(StreamQuality::performance);
  synced.setRequirePairingCode(true);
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
  EXPECT_FALSE(synced.requirePairingCode());
  EXPECT_EQ(synced.pairedDevices(), (std::vector<std::string>{"A", "say \"hi\"", "A"}))
      << "repeats are the caller's business";
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(SyncedSettingsTest, UnreadableValuesReadAsTheDefaults) {
  struct Case {
    std::string_view stored;
    bool requirePairingCode;
    std::vector<std::string> pairedDevices;
  };
  const std::vector<Case> cases{
      {"true", true, {}},
      {"yes", false, {}},
      {R"("true")", false, {}},
      {"1", false, {}},
      {R"(["a","b"])", false, {"a", "b"}},
      {R"(["a",1])", false, {}},
      {"[]", false, {}},
  };
  for (const auto& c : cases) {
    kvs.setData("sync.macRequireCode", bytes(c.stored));
    kvs.setData("sync.pairedDevices", bytes(c.stored));
    EXPECT_EQ(synced.requirePairingCode(), c.requirePairingCode) << c.stored;
    EXPECT_EQ(synced.pairedDevices(), c.pairedDevices) << c.stored;
  }
  EXPECT_FALSE(logs.records().empty()) << "the store logs what it could not read";
}

}  // namespace
}  // namespace qel::host
