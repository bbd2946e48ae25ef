// The settings of this machine's user defaults: what stored values read as, and the stored forms
// the stores write.
#include <gtest/gtest.h>

#include <limits>

#include "SyncedStoreWorld.hpp"
#include "settings/HotKeySettings.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::settings {
namespace {

using platform::DefaultsValue;
using settings::bytes;

// The same stored value goes under both keys. The flag accepts only a boolean, and the width
// accepts an integer or a double (300 reads as 300.0). A string, data or an array reads as the
// default (true, 960) and is left stored untouched, which the check on `defaults.object` confirms.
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
    standin::MemoryDefaults defaults;
    if (c.stored) {
      defaults.set(kShowFitButton.key, *c.stored);
      defaults.set(kQuickRegionWidth.key, *c.stored);
    }
    // Names the stored kind in a failure message, so a failing case can be told apart.
    const std::string what = c.stored ? std::string(c.stored->kindName()) : "nothing";
    EXPECT_EQ(loadSetting(defaults, kShowFitButton), c.showFitButton) << what;
    EXPECT_EQ(loadSetting(defaults, kQuickRegionWidth), c.quickRegionWidth) << what;
    EXPECT_EQ(defaults.object(kShowFitButton.key), c.stored) << what;
  }
}

// The flag is written as a boolean value, not as a string or a number, and it reads back as
// written.
TEST(LocalSettings, FlagsAreStoredAsBooleans) {
  standin::MemoryDefaults defaults;
  saveSetting(defaults, kKeepAvailable, true);
  EXPECT_EQ(defaults.object("keepAvailable"), DefaultsValue(true));
  EXPECT_TRUE(loadSetting(defaults, kKeepAvailable));
  saveSetting(defaults, kKeepAvailable, false);
  EXPECT_EQ(defaults.object("keepAvailable"), DefaultsValue(false));
}

// Stored as [display, x, y, |width|, |height|] in doubles. The width -640 is written as 640, while
// the negative x of -100.5 is kept as it is.
TEST(LocalSettings, TheLastRegionIsStoredAsFiveNumbersWithPositiveSides) {
  standin::MemoryDefaults defaults;
  saveLastRegion(defaults, ScreenArea{3, {-100.5, 20, -640, 480}});
  EXPECT_EQ(defaults.object("lastRegion"),
            DefaultsValue(DefaultsValue::Array{3.0, -100.5, 20.0, 640.0, 480.0}));
}

// Width and height fall back one at a time. A NaN width becomes 960 while the height of 800 stays,
// and an integer 800 is accepted. Infinities, zero, negatives, strings and booleans all fall back
// to 960 by 720, as does an empty store.
TEST(LocalSettings, TheQuickStampSizeTakesOnlyFinitePositiveSides) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    DefaultsValue width, height;
    base::SizeD expected;
  };
  const std::vector<Case> cases{
      {DefaultsValue(1280.0), DefaultsValue(std::int64_t{800}), {1280, 800}},
      {DefaultsValue(100.0), DefaultsValue(50.0), {100, 50}},
      {DefaultsValue(nan), DefaultsValue(800.0), {960, 800}},
      {DefaultsValue(inf), DefaultsValue(-inf), {960, 720}},
      {DefaultsValue(0.0), DefaultsValue(-300.0), {960, 720}},
      {DefaultsValue("1280"), DefaultsValue(false), {960, 720}},
  };
  for (const auto& c : cases) {
    standin::MemoryDefaults defaults;
    defaults.set(kQuickRegionWidth.key, c.width);
    defaults.set(kQuickRegionHeight.key, c.height);
    // `encodeTaggedValue` makes the stored values printable in the failure message.
    EXPECT_EQ(loadQuickRegionSize(defaults), c.expected)
        << encodeTaggedValue(c.width) << " " << encodeTaggedValue(c.height);
  }
  standin::MemoryDefaults empty;
  EXPECT_EQ(loadQuickRegionSize(empty), (base::SizeD{960, 720}));
}

// The display number's fraction is cut toward zero: 2.9 gives 2 and -0.5 gives 0. The display
// number may reach 4294967295, but 1e10 and -5 are refused. There must be exactly five numbers.
// The origin may be negative or zero, but every number must be finite and both sides must be
// positive.
TEST(LocalSettings, TheLastRegionIsReadOnlyWhenItIsAnAreaOfADisplay) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using Array = DefaultsValue::Array;
  struct Case {
    DefaultsValue stored;
    std::optional<ScreenArea> expected;
  };
  const std::vector<Case> cases{
      {Array{2.9, 10.0, 20.0, 300.0, 200.0}, ScreenArea{2, {10, 20, 300, 200}}},
      {Array{std::int64_t{7}, -5.5, 0.0, std::int64_t{64}, 48.25},
       ScreenArea{7, {-5.5, 0, 64, 48.25}}},
      {Array{4294967295.0, 0.0, 0.0, 100.0, 100.0}, ScreenArea{4294967295u, {0, 0, 100, 100}}},
      {Array{-0.5, 0.0, 0.0, 100.0, 100.0}, ScreenArea{0, {0, 0, 100, 100}}},
      {Array{1e10, 0.0, 0.0, 100.0, 100.0}, std::nullopt},
      {Array{-5.0, 0.0, 0.0, 100.0, 100.0}, std::nullopt},
      {Array{1.0, 0.0, 0.0, 100.0}, std::nullopt},
      {Array{1.0, 0.0, 0.0, 100.0, 100.0, 1.0}, std::nullopt},
      {Array{1.0, "0", 0.0, 100.0, 100.0}, std::nullopt},
      {DefaultsValue("1,0,0,100,100"), std::nullopt},
      // Numbers that are no area: not finite, or without width or height.
      {Array{nan, 0.0, 0.0, 100.0, 100.0}, std::nullopt},
      {Array{1.0, inf, 0.0, 100.0, 100.0}, std::nullopt},
      {Array{1.0, 0.0, nan, 100.0, 100.0}, std::nullopt},
      {Array{1.0, 0.0, 0.0, inf, 100.0}, std::nullopt},
      {Array{1.0, 0.0, 0.0, 100.0, 0.0}, std::nullopt},
      {Array{1.0, 0.0, 0.0, -100.0, 100.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    standin::MemoryDefaults defaults;
    defaults.set(kLastRegion.key, c.stored);
    EXPECT_EQ(loadLastRegion(defaults), c.expected) << encodeTaggedValue(c.stored);
  }
  standin::MemoryDefaults defaults;
  EXPECT_EQ(loadLastRegion(defaults), std::nullopt);
  // Saving with a width of -300 and loading back gives 300, because the save stores the sides'
  // sizes.
  saveLastRegion(defaults, {9, {10.5, 20, -300, 200}});
  EXPECT_EQ(loadLastRegion(defaults), (ScreenArea{9, {10.5, 20, 300, 200}}));
}

// Only two actions are given, yet the saved JSON names all four in a fixed order. Picker and
// quickRegion are filled in with their defaults (35/6400 and 0/6400). The hex 0x300 is written as
// 768, and 0x1000 as 4096.
TEST(HotKeySettings, AllFourShortcutsAreStoredAndReadBack) {
  standin::MemoryDefaults defaults;
  const HotKeyBindings bindings{{HotKeyAction::region, {1, 0x300}},
                                {HotKeyAction::fullDisplay, {4294967295, 0x1000}}};
  saveHotKeys(defaults, bindings);
  EXPECT_EQ(defaults.data("hotKeys"),
            bytes(R"({"picker":{"keyCode":35,"carbonModifiers":6400},)"
                  R"("region":{"keyCode":1,"carbonModifiers":768},)"
                  R"("quickRegion":{"keyCode":0,"carbonModifiers":6400},)"
                  R"("fullDisplay":{"keyCode":4294967295,"carbonModifiers":4096}})"));
  const auto read = loadHotKeys(defaults);
  EXPECT_EQ(read.at(HotKeyAction::region), (RecordedShortcut{1, 0x300}));
  EXPECT_EQ(read.at(HotKeyAction::fullDisplay), (RecordedShortcut{4294967295, 0x1000}));
  // An action the bindings left out reads back as its default shortcut.
  EXPECT_EQ(read.at(HotKeyAction::picker), defaultShortcut(HotKeyAction::picker));
}

// Here `defaults` is the expected default bindings, not a store. A member that is absent keeps its
// default, and an unknown member with a well-formed shortcut ("other") is skipped. Anything that
// fails to parse, whether a malformed member, a keyCode outside 0…4294967295, a fractional or
// quoted number, a missing field, an array or text that is not JSON, gives all four defaults.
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
    standin::MemoryDefaults store;
    // An empty case stands for nothing stored at all.
    if (!c.stored.empty())
      store.set("hotKeys", bytes(c.stored));
    EXPECT_EQ(loadHotKeys(store), c.expected) << c.stored;
  }
  standin::MemoryDefaults textNotData;
  // The same JSON stored as a string is not read as data, so the defaults come back.
  textNotData.set("hotKeys", R"({"region":{"keyCode":1,"carbonModifiers":256}})");
  EXPECT_EQ(loadHotKeys(textNotData), defaults) << "a string is not data";
}

}  // namespace
}  // namespace qel::host::settings
