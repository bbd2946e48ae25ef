#include "platform/KeyCodes.hpp"
#include "platform/linux/x11/X11KeyCodes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace qel::host::platform {
namespace {

TEST(KeyCodes_UsageForMacKeyCode, SharedCodesTakeTheChosenUsage) {
  EXPECT_EQ(keycodes::usageForMacKeyCode(42), 49);    // backslash, not non-US hash
  EXPECT_EQ(keycodes::usageForMacKeyCode(105), 104);  // F13, not Print Screen
  EXPECT_EQ(keycodes::usageForMacKeyCode(107), 105);  // F14, not Scroll Lock
  EXPECT_EQ(keycodes::usageForMacKeyCode(113), 106);  // F15, not Pause
  EXPECT_EQ(keycodes::usageForMacKeyCode(114), 73);   // Help is Insert
  EXPECT_EQ(keycodes::usageForMacKeyCode(110), 101);  // menu is the Application key
  EXPECT_EQ(keycodes::usageForMacKeyCode(0), 4);
  EXPECT_EQ(keycodes::usageForMacKeyCode(52), std::nullopt);  // no key has it
  EXPECT_EQ(keycodes::usageForMacKeyCode(128), std::nullopt);
}

TEST(KeyCodes_UsageForMacKeyCode, EveryPairedCodeLeadsBackToItself) {
  for (const auto& pair : keycodes::usageKeyCodePairs()) {
    const auto usage = keycodes::usageForMacKeyCode(pair.keyCode);
    ASSERT_TRUE(usage) << "code " << pair.keyCode;
    EXPECT_EQ(keycodes::macKeyCodeForUsage(*usage), pair.keyCode);
  }
}

// The X key codes of the evdev rules (xkeyboard-config's keycodes/evdev).
TEST(X11KeyCodes_XKeyCodeForMac, NamedKeys) {
  const std::vector<std::pair<std::uint16_t, int>> cases = {
      {0, 38},     // A = <AC01>
      {12, 24},    // Q = <AD01>
      {36, 36},    // Return = <RTRN>
      {53, 9},     // Escape = <ESC>
      {42, 51},    // backslash = <BKSL>
      {10, 94},    // non-US backslash = <LSGT>
      {50, 49},    // grave = <TLDE>
      {105, 191},  // F13 = <FK13>
      {107, 192},  // F14
      {113, 193},  // F15
      {114, 118},  // Help = <INS>
      {117, 119},  // forward delete = <DELE>
      {110, 135},  // menu = <COMP>
      {71, 77},    // keypad clear = <NMLK>
      {81, 125},   // keypad equals = <KPEQ>
      {76, 104},   // keypad enter = <KPEN>
      {55, 133},   // left command = <LWIN>
      {59, 37},    // left control = <LCTL>
      {58, 64},    // left option = <LALT>
      {61, 108},   // right option = <RALT>
      {54, 134},   // right command = <RWIN>
  };
  for (const auto& [mac, x] : cases)
    EXPECT_EQ(linux_x11::xKeyCodeForMac(mac), x) << "mac " << mac;
  EXPECT_EQ(linux_x11::xKeyCodeForMac(52), std::nullopt);
  EXPECT_EQ(linux_x11::xKeyCodeForMac(128), std::nullopt);
}

TEST(X11KeyCodes_RoundTrip, EveryKeyMapCodeThroughXAndBack) {
  std::set<std::uint16_t> codes;
  for (const auto& pair : keycodes::usageKeyCodePairs())
    codes.insert(pair.keyCode);
  codes.insert(110);
  std::set<int> xCodes;
  for (const std::uint16_t mac : codes) {
    const auto x = linux_x11::xKeyCodeForMac(mac);
    ASSERT_TRUE(x) << "mac " << mac;
    EXPECT_EQ(linux_x11::macKeyCodeForX(*x), mac) << "mac " << mac << " x " << int(*x);
    xCodes.insert(*x);
  }
  EXPECT_EQ(xCodes.size(), codes.size()) << "two Mac codes share an X key code";
}

TEST(X11KeyCodes_MacKeyCodeForX, KeysOutsideTheMacsAnswerNone) {
  EXPECT_EQ(linux_x11::macKeyCodeForX(0), std::nullopt);
  EXPECT_EQ(linux_x11::macKeyCodeForX(7), std::nullopt);
  EXPECT_EQ(linux_x11::macKeyCodeForX(124), std::nullopt);  // power
  EXPECT_EQ(linux_x11::macKeyCodeForX(256), std::nullopt);
  EXPECT_EQ(linux_x11::macKeyCodeForX(107), 105);  // Print Screen arrives as F13's code
}

}  // namespace
}  // namespace qel::host::platform
