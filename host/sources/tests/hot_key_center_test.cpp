// The program's global shortcuts over scripted ones: names that replace their shortcut, ids never
// reused, refusals, presses reaching only the current handler, the desktop's own shortcuts, and
// shortcuts as recorded and as shown.
#include "sources/HotKeyCenter.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/SimHotKeys.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "sources/RecordedShortcuts.hpp"

namespace qel::host::sources {
namespace {

using settings::RecordedShortcut;
using Combination = doubles::SimHotKeys::Combination;

// Each test gets a fresh center over scripted hot keys that deliver presses onto the main queue of
// a test loop.
class HotKeyCenterTest : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& main = loop.makeQueue("main");
  doubles::SimHotKeys hotKeys{main};
  HotKeyCenter center{hotKeys};
  std::vector<std::string> ran;
  // Each handler records its name when it runs, so ran holds the order in which handlers ran.
  std::function<void()> handler(std::string name) {
    return [this, name] { ran.push_back(name); };
  }
};

TEST_F(HotKeyCenterTest, RegisteringANameAgainReplacesItsShortcutAndHandler) {
  // registerHotKey answers 0 on success. Ids start at 1, and each registration, even of the same
  // name, takes the next id.
  EXPECT_EQ(center.registerHotKey("picker", {35, 0x1900}, handler("first")), 0);
  EXPECT_EQ(center.idOf("picker"), 1u);
  EXPECT_EQ(center.registerHotKey("picker", {35, 0x1900}, handler("second")), 0);
  EXPECT_EQ(center.idOf("picker"), 2u);
  // Only the newest id stays registered with the platform, so the first combination no longer
  // reaches its handler.
  EXPECT_EQ(hotKeys.registered(), (std::map<std::uint32_t, Combination>{{2, {35, 0x1900}}}));
  EXPECT_TRUE(hotKeys.press({35, 0x1900}));
  EXPECT_TRUE(ran.empty()) << "handlers run on the main queue, after the press";
  // The queued handler runs only once the loop drains the main queue.
  loop.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
}

TEST_F(HotKeyCenterTest, ARefusalLeavesTheNameWithoutAShortcutAndTheIdIsNotReused) {
  ASSERT_EQ(center.registerHotKey("region", {15, 0x1900}, handler("region")), 0);
  // The scripted hot keys refuse this one combination with kHotKeyExists.
  hotKeys.refuse({1, 0x900}, platform::kHotKeyExists);
  EXPECT_EQ(center.registerHotKey("region", {1, 0x900}, handler("refused")),
            platform::kHotKeyExists);
  EXPECT_EQ(center.idOf("region"), std::nullopt);
  EXPECT_TRUE(hotKeys.registered().empty()) << "the old one went before the refusal";
  // press answers false when no registration takes the combination.
  EXPECT_FALSE(hotKeys.press({15, 0x1900}));
  EXPECT_EQ(center.registerHotKey("fullDisplay", {3, 0x1900}, handler("full")), 0);
  // Id 3, not 2: the refused registration still used an id up.
  EXPECT_EQ(center.idOf("fullDisplay"), 3u);
}

TEST_F(HotKeyCenterTest, EachNameHearsOnlyItsOwnCombination) {
  center.registerHotKey("region", {15, 0x1900}, handler("region"));
  center.registerHotKey("quickRegion", {0, 0x1900}, handler("quickRegion"));
  hotKeys.press({0, 0x1900});
  hotKeys.press({15, 0x1900});
  // 0x1100 lacks the option bit of 0x1900, so no name hears it.
  EXPECT_FALSE(hotKeys.press({15, 0x1100})) << "other modifiers are another combination";
  loop.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"quickRegion", "region"}));
}

TEST_F(HotKeyCenterTest, TheDesktopsOwnShortcutsAreThoseEnabledWithTheSameKeyAndModifiers) {
  hotKeys.setSymbolicHotKeys(std::vector<platform::SymbolicHotKey>{
      {.enabled = true, .keyCode = 49, .modifiers = 0x100},
      {.enabled = false, .keyCode = 35, .modifiers = 0x1900},
      {.enabled = true, .keyCode = 3, .modifiers = 0x10000 | 0x1900}});
  EXPECT_TRUE(center.isSystemShortcut({49, 0x100}));
  // 0x300 adds shift to 0x100, and a mask that differs in any bit is another shortcut.
  EXPECT_FALSE(center.isSystemShortcut({49, 0x300})) << "the whole mask must be equal";
  EXPECT_FALSE(center.isSystemShortcut({35, 0x1900})) << "a disabled one does not count";
  EXPECT_FALSE(center.isSystemShortcut({3, 0x1900})) << "a mask from 0x10000 up matches nothing";
  hotKeys.setSymbolicHotKeys(std::nullopt);
  // With no readable list of the desktop's shortcuts, nothing counts as a desktop shortcut.
  EXPECT_FALSE(center.isSystemShortcut({49, 0x100})) << "an unreadable list answers false";
}

TEST(RecordedShortcuts, AreShownAsTheKeysThisComputerPresses) {
  // Hot-key bits: command 0x100 (Ctrl here), shift 0x200, option 0x800 (Alt), control 0x1000
  // (Super).
  const std::vector<std::pair<RecordedShortcut, std::string>> cases{
      {{35, 0x1900}, "Ctrl+Alt+Super+P"},
      {{15, 0x1B00}, "Ctrl+Alt+Shift+Super+R"},
      {{0, 0x200}, "Shift+A"},
      {{36, 0x100}, "Ctrl+Enter"},
      {{122, 0}, "F1"},
      {{105, 0x100}, "Ctrl+key 105"},
      {{70000, 0x800}, "Alt+key 70000"},
  };
  // The key code goes with each failure to tell the cases apart. Codes without a name, such as 105
  // and 70000, are shown as "key" and their number.
  for (const auto& [shortcut, text] : cases)
    EXPECT_EQ(displayString(shortcut), text) << shortcut.keyCode;
}

TEST(RecordedShortcuts, AKeyPressKeepsItsCodeAndItsFourModifiers) {
  platform::MacKeyEvent press;
  press.keyCode = 15;
  press.modifiers = 1 | 2 | 4 | 8;
  // Bits 1 | 2 | 4 | 8 of the key event become the four hot-key bits, 0x1B00; bit 8 alone becomes
  // 0x100, Ctrl.
  EXPECT_EQ(recordedShortcut(press), (RecordedShortcut{15, 0x1B00}));
  press.modifiers = 8;
  EXPECT_EQ(recordedShortcut(press), (RecordedShortcut{15, 0x100}));
}

}  // namespace
}  // namespace qel::host::sources
