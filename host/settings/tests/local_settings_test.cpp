// The settings of this machine's user defaults: what stored values read as, and the stored forms
// the stores write.
#include <gtest/gtest.h>

#include "SyncedStoreWorld.hpp"
#include "settings/HotKeySettings.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::settings {
namespace {

using platform::DefaultsValue;
using testing::bytes;

TEST(LocalSettings, AValueOfAnotherKindReadsAsTheDefaultAndStaysStored) {
  struct Case {
    std::optional<DefaultsValue> stored;
    bool showFitButton;
    double quickRegionWidth;
  };
  const std::vector<Case> cases{
      {std::nullopt, true, 960},
      {DefaultsValue(false), false, 960},
      {DefaultsValue(std::int64_t{300}), true, 300},
      {DefaultsValue(400.5), true, 400.5},
      {DefaultsValue("false"), true, 960},
      {DefaultsValue(bytes("false")), true, 960},
      {DefaultsValue(DefaultsValue::Array{false}), true, 960},
  };
  for (const auto& c : cases) {
    platform::MemoryDefaults defaults;
    if (c.stored) {
      defaults.set(kShowFitButton.key, *c.stored);
      defaults.set(kQuickRegionWidth.key, *c.stored);
    }
    const std::string what = c.stored ? std::string(c.stored->kindName()) : "nothing";
    EXPECT_EQ(loadSetting(defaults, kShowFitButton), c.showFitButton) << what;
    EXPECT_EQ(loadSetting(defaults, kQuickRegionWidth), c.quickRegionWidth) << what;
    EXPECT_EQ(defaults.object(kShowFitButton.key), c.stored) << what;
  }
}

TEST(LocalSettings, FlagsAreStoredAsBooleans) {
  platform::MemoryDefaults defaults;
  saveSetting(defaults, kKeepAvailable, true);
  EXPECT_EQ(defaults.object("keepAvailable"), DefaultsValue(true));
  EXPECT_TRUE(loadSetting(defaults, kKeepAvailable));
  saveSetting(defaults, kKeepAvailable, false);
  EXPECT_EQ(defaults.object("keepAvailable"), DefaultsValue(false));
}

TEST(LocalSettings, TheLastRegionIsStoredAsFiveNumbersWithPositiveSides) {
  platform::MemoryDefaults defaults;
  saveLastRegion(defaults, {3, {-100.5, 20, -640, 480}});
  EXPECT_EQ(defaults.object("lastRegion"),
            DefaultsValue(DefaultsValue::Array{3.0, -100.5, 20.0, 640.0, 480.0}));
}

TEST(HotKeySettings, StoredShortcutsOverTheDefaultsOnlyWhenAllOfThemRead) {
  const RecordedShortcut p{35, 0x1900}, r{15, 0x1900}, a{0, 0x1900}, f{3, 0x1900};
  using A = HotKeyAction;
  const HotKeyBindings defaults{
      {A::picker, p}, {A::region, r}, {A::quickRegion, a}, {A::fullDisplay, f}};
  struct Case {
    std::string_view stored;
    HotKeyBindings expected;
  };
  const std::vector<Case> cases{
      {"", defaults},
      {"{}", defaults},
      {R"({"region":{"keyCode":1,"carbonModifiers":256}})",
       {{A::picker, p}, {A::region, {1, 256}}, {A::quickRegion, a}, {A::fullDisplay, f}}},
      {R"({"fullDisplay":{"keyCode":4294967295,"carbonModifiers":0},"other":{"keyCode":9,)"
       R"("carbonModifiers":9}})",
       {{A::picker, p}, {A::region, r}, {A::quickRegion, a}, {A::fullDisplay, {4294967295, 0}}}},
      // One member that does not read spoils them all.
      {R"({"region":{"keyCode":1,"carbonModifiers":256},"x":{}})", defaults},
      {R"({"region":{"keyCode":1,"carbonModifiers":256},"x":1})", defaults},
      {R"({"region":{"keyCode":4294967296,"carbonModifiers":256}})", defaults},
      {R"({"region":{"keyCode":-1,"carbonModifiers":256}})", defaults},
      {R"({"region":{"keyCode":1.5,"carbonModifiers":256}})", defaults},
      {R"({"region":{"keyCode":"1","carbonModifiers":256}})", defaults},
      {R"({"region":{"keyCode":1}})", defaults},
      {R"([{"keyCode":1,"carbonModifiers":256}])", defaults},
      {"not json", defaults},
  };
  for (const auto& c : cases) {
    platform::MemoryDefaults store;
    if (!c.stored.empty())
      store.set("hotKeys", bytes(c.stored));
    EXPECT_EQ(loadHotKeys(store), c.expected) << c.stored;
  }
  platform::MemoryDefaults textNotData;
  textNotData.set("hotKeys", R"({"region":{"keyCode":1,"carbonModifiers":256}})");
  EXPECT_EQ(loadHotKeys(textNotData), defaults) << "a string is not data";
}

}  // namespace
}  // namespace qel::host::settings
