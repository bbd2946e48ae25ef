#include "qel/keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qel::keys {
namespace {

using namespace std::string_view_literals;
using modifiers::HostOs;

struct NamedRow {
  NamedKey key;
  std::string_view name;
  std::uint16_t hid;
};

// The named keys in declaration order, written out independently of the implementation's tables.
constexpr NamedRow kNamedRows[] = {
    {NamedKey::Escape, "escape", 0x29},
    {NamedKey::Tab, "tab", 0x2B},
    {NamedKey::Return, "return", 0x28},
    {NamedKey::Backspace, "backspace", 0x2A},
    {NamedKey::Delete, "delete", 0x4C},
    {NamedKey::Space, "space", 0x2C},
    {NamedKey::Left, "left", 0x50},
    {NamedKey::Right, "right", 0x4F},
    {NamedKey::Up, "up", 0x52},
    {NamedKey::Down, "down", 0x51},
    {NamedKey::Home, "home", 0x4A},
    {NamedKey::End, "end", 0x4D},
    {NamedKey::PageUp, "pageUp", 0x4B},
    {NamedKey::PageDown, "pageDown", 0x4E},
    {NamedKey::Insert, "insert", 0x49},
    {NamedKey::CapsLock, "capsLock", 0x39},
    {NamedKey::F1, "f1", 0x3A},
    {NamedKey::F2, "f2", 0x3B},
    {NamedKey::F3, "f3", 0x3C},
    {NamedKey::F4, "f4", 0x3D},
    {NamedKey::F5, "f5", 0x3E},
    {NamedKey::F6, "f6", 0x3F},
    {NamedKey::F7, "f7", 0x40},
    {NamedKey::F8, "f8", 0x41},
    {NamedKey::F9, "f9", 0x42},
    {NamedKey::F10, "f10", 0x43},
    {NamedKey::F11, "f11", 0x44},
    {NamedKey::F12, "f12", 0x45},
    {NamedKey::F13, "f13", 0x68},
    {NamedKey::F14, "f14", 0x69},
    {NamedKey::F15, "f15", 0x6A},
    {NamedKey::F16, "f16", 0x6B},
    {NamedKey::F17, "f17", 0x6C},
    {NamedKey::F18, "f18", 0x6D},
    {NamedKey::F19, "f19", 0x6E},
    {NamedKey::F20, "f20", 0x6F},
    {NamedKey::F21, "f21", 0x70},
    {NamedKey::F22, "f22", 0x71},
    {NamedKey::F23, "f23", 0x72},
    {NamedKey::F24, "f24", 0x73},
    {NamedKey::Keypad0, "keypad0", 0x62},
    {NamedKey::Keypad1, "keypad1", 0x59},
    {NamedKey::Keypad2, "keypad2", 0x5A},
    {NamedKey::Keypad3, "keypad3", 0x5B},
    {NamedKey::Keypad4, "keypad4", 0x5C},
    {NamedKey::Keypad5, "keypad5", 0x5D},
    {NamedKey::Keypad6, "keypad6", 0x5E},
    {NamedKey::Keypad7, "keypad7", 0x5F},
    {NamedKey::Keypad8, "keypad8", 0x60},
    {NamedKey::Keypad9, "keypad9", 0x61},
    {NamedKey::KeypadPlus, "keypadPlus", 0x57},
    {NamedKey::KeypadMinus, "keypadMinus", 0x56},
    {NamedKey::KeypadMultiply, "keypadMultiply", 0x55},
    {NamedKey::KeypadDivide, "keypadDivide", 0x54},
    {NamedKey::KeypadDecimal, "keypadDecimal", 0x63},
    {NamedKey::KeypadEnter, "keypadEnter", 0x58},
    {NamedKey::KeypadEquals, "keypadEquals", 0x67},
    {NamedKey::Help, "help", 0x75},
    {NamedKey::Menu, "menu", 0x76},
};

TEST(NamedKey, EveryKey_NameAndUsage_RoundTripBothWays) {
  const auto names = named_key_names();
  ASSERT_EQ(names.size(), std::size(kNamedRows));
  ASSERT_EQ(names.size(), 59u);
  std::set<std::uint16_t> usages;
  for (std::size_t i = 0; i < std::size(kNamedRows); ++i) {
    const NamedRow& row = kNamedRows[i];
    EXPECT_EQ(static_cast<std::size_t>(row.key), i) << row.name;
    EXPECT_EQ(names[i], row.name);
    EXPECT_EQ(named_key_name(row.key), row.name);
    EXPECT_EQ(named_key_hid(row.key), row.hid) << row.name;
    EXPECT_EQ(named_key_from_name(row.name), row.key) << row.name;
    EXPECT_EQ(named_key_for_hid(row.hid), row.key) << row.name;
    usages.insert(row.hid);
  }
  EXPECT_EQ(usages.size(), 59u);
  EXPECT_EQ(names.front(), "escape");
  EXPECT_EQ(names.back(), "menu");
}

TEST(NamedKey, FromName_AnythingButAnExactName_AnswersNone) {
  const std::string_view texts[] = {
      "PageUp", "pageup",   " pageUp", "pageUp ", "",       "F1",         "esc",
      "enter",  "keypad10", "keypad",  "f25",     "Escape", "return\0"sv, "délete",
  };
  for (std::string_view text : texts) {
    EXPECT_EQ(named_key_from_name(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(NamedKey, ForHid_UsagesOfNoNamedKey_AnswerNone) {
  // Character keys, modifier keys, and usages that match a named key only in their low byte.
  const std::uint16_t usages[] = {0x00, 0x04, 0x1E, 0x27, 0x35, 0xE0, 0xE7, 0xFF, 0x129, 0x4C00};
  for (std::uint16_t usage : usages) {
    EXPECT_EQ(named_key_for_hid(usage), std::nullopt) << usage;
  }
}

TEST(NamedKey, OutsideTheEnumeration_EmptyNameAndNoUsage) {
  EXPECT_EQ(named_key_name(static_cast<NamedKey>(59)), "");
  EXPECT_EQ(named_key_hid(static_cast<NamedKey>(255)), 0);
}

struct UsRow {
  std::string_view text;
  std::uint16_t hid;
  bool shift;
};

// Every character a US keyboard types: the 95 printing characters, then tab and the line breaks.
constexpr UsRow kUsRows[] = {
    {"a", 0x04, false},  {"b", 0x05, false},  {"c", 0x06, false},  {"d", 0x07, false},
    {"e", 0x08, false},  {"f", 0x09, false},  {"g", 0x0A, false},  {"h", 0x0B, false},
    {"i", 0x0C, false},  {"j", 0x0D, false},  {"k", 0x0E, false},  {"l", 0x0F, false},
    {"m", 0x10, false},  {"n", 0x11, false},  {"o", 0x12, false},  {"p", 0x13, false},
    {"q", 0x14, false},  {"r", 0x15, false},  {"s", 0x16, false},  {"t", 0x17, false},
    {"u", 0x18, false},  {"v", 0x19, false},  {"w", 0x1A, false},  {"x", 0x1B, false},
    {"y", 0x1C, false},  {"z", 0x1D, false},  {"A", 0x04, true},   {"B", 0x05, true},
    {"C", 0x06, true},   {"D", 0x07, true},   {"E", 0x08, true},   {"F", 0x09, true},
    {"G", 0x0A, true},   {"H", 0x0B, true},   {"I", 0x0C, true},   {"J", 0x0D, true},
    {"K", 0x0E, true},   {"L", 0x0F, true},   {"M", 0x10, true},   {"N", 0x11, true},
    {"O", 0x12, true},   {"P", 0x13, true},   {"Q", 0x14, true},   {"R", 0x15, true},
    {"S", 0x16, true},   {"T", 0x17, true},   {"U", 0x18, true},   {"V", 0x19, true},
    {"W", 0x1A, true},   {"X", 0x1B, true},   {"Y", 0x1C, true},   {"Z", 0x1D, true},
    {"1", 0x1E, false},  {"2", 0x1F, false},  {"3", 0x20, false},  {"4", 0x21, false},
    {"5", 0x22, false},  {"6", 0x23, false},  {"7", 0x24, false},  {"8", 0x25, false},
    {"9", 0x26, false},  {"0", 0x27, false},  {" ", 0x2C, false},  {"!", 0x1E, true},
    {"\"", 0x34, true},  {"#", 0x20, true},   {"$", 0x21, true},   {"%", 0x22, true},
    {"&", 0x24, true},   {"'", 0x34, false},  {"(", 0x26, true},   {")", 0x27, true},
    {"*", 0x25, true},   {"+", 0x2E, true},   {",", 0x36, false},  {"-", 0x2D, false},
    {".", 0x37, false},  {"/", 0x38, false},  {":", 0x33, true},   {";", 0x33, false},
    {"<", 0x36, true},   {"=", 0x2E, false},  {">", 0x37, true},   {"?", 0x38, true},
    {"@", 0x1F, true},   {"[", 0x2F, false},  {"\\", 0x31, false}, {"]", 0x30, false},
    {"^", 0x23, true},   {"_", 0x2D, true},   {"`", 0x35, false},  {"{", 0x2F, true},
    {"|", 0x31, true},   {"}", 0x30, true},   {"~", 0x35, true},   {"\t", 0x2B, false},
    {"\n", 0x28, false}, {"\r", 0x28, false},
};

TEST(UsKey, EveryUsCharacter_PositionAndBack) {
  ASSERT_EQ(std::size(kUsRows), 98u);
  for (const UsRow& row : kUsRows) {
    const UsKey expected{row.hid, row.shift};
    EXPECT_EQ(us_key_for_char(row.text), expected) << '"' << row.text << '"';
    EXPECT_EQ(us_key(static_cast<char32_t>(row.text[0])), expected) << '"' << row.text << '"';
    if (row.text[0] >= ' ') {
      // Each printing character has its own position, so the reverse lookup finds it.
      EXPECT_EQ(us_key_for_hid(row.hid, row.shift), std::string(row.text)) << row.text;
    }
  }
}

TEST(UsKey, EveryCodePoint_OnlyTheListedCharactersHavePositions) {
  std::set<char32_t> listed;
  for (const UsRow& row : kUsRows)
    listed.insert(static_cast<char32_t>(row.text[0]));
  for (char32_t c = 0; c < 0x800; ++c) {
    EXPECT_EQ(us_key(c).has_value(), listed.contains(c)) << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(us_key(0x10FFFF), std::nullopt);
  EXPECT_EQ(us_key(0xFFFFFFFF), std::nullopt);
}

TEST(UsKey, ForChar_NotExactlyOneUsCharacter_AnswersNone) {
  const std::string_view texts[] = {
      "",           "ab",
      "\v",  // 0x0B: inside the table's range, on no key
      "\f",         "\x1F", "\x7F", "\0"sv,
      "\u00E9",   // é
      "e\u0301",  // e and a combining acute: two scalar values
      "\u20AC",   // €
      "\U0001F600",
      "\xFF",      // not UTF-8
      "\xC3",      // cut short
      "\xC1\xA1",  // overlong "a"
      "a\n",
  };
  for (std::string_view text : texts) {
    EXPECT_EQ(us_key_for_char(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(UsKey, ForHid_NoPrintingCharacter_AnswersNone) {
  const std::pair<std::uint16_t, bool> cases[] = {
      {0x28, false}, {0x28, true},  // Return
      {0x2B, false}, {0x2B, true},  // Tab
      {0x2C, true},                 // Space with Shift
      {0x29, false}, {0x3A, false}, {0x00, false},  {0x03, false}, {0x39, true},
      {0xE0, false}, {0xE3, true},  {0x104, false},  // matches "a" in the low byte only
      {0x135, true},
  };
  for (const auto& [usage, shift] : cases) {
    EXPECT_EQ(us_key_for_hid(usage, shift), std::nullopt) << usage << ' ' << shift;
  }
}

TEST(Keys, IsModifierHid_ExactlyTheEightModifierKeys) {
  for (std::uint16_t usage = 0xE0; usage <= 0xE7; ++usage) {
    EXPECT_TRUE(is_modifier_hid(usage)) << usage;
  }
  for (std::uint16_t usage :
       std::initializer_list<std::uint16_t>{0x00, 0x04, 0xDF, 0xE8, 0xEF, 0x1E0, 0x1E3, 0xFFE0}) {
    EXPECT_FALSE(is_modifier_hid(usage)) << usage;
  }
}

TEST(Keys, HardwareKeyForHost_EachHost_MapsCommandKeysAndResolvesModifiers) {
  struct Case {
    HostOs host;
    std::uint16_t usage;
    std::uint8_t stored;
    HostKey expected;
  };
  const Case cases[] = {
      // Windows: the command keys act as the control keys, command as Ctrl.
      {HostOs::Windows, 0xE3, 8, {0xE0, 2}},
      {HostOs::Windows, 0xE7, 8, {0xE4, 2}},
      {HostOs::Windows, 0x06, 8, {0x06, 2}},
      {HostOs::Windows, 0x06, 16, {0x06, 8}},  // only the platform key is the Windows key
      {HostOs::Windows, 0x06, 25, {0x06, 11}},
      {HostOs::Windows, 0xE0, 2, {0xE0, 2}},
      {HostOs::Windows, 0xE2, 4, {0xE2, 4}},
      {HostOs::Windows, 0x06, 32, {0x06, 0}},
      // Mac: usages pass unchanged.
      {HostOs::Mac, 0xE3, 8, {0xE3, 8}},
      {HostOs::Mac, 0xE7, 8, {0xE7, 8}},
      {HostOs::Mac, 0x06, 16, {0x06, 8}},
      {HostOs::Mac, 0x06, 32, {0x06, 0}},  // bits above 31 are dropped
      {HostOs::Mac, 0x06, 255, {0x06, 15}},
      {HostOs::Mac, 0x1E3, 0, {0x1E3, 0}},
      {HostOs::Windows, 0x1E3, 0, {0x1E3, 0}},  // not the command key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hardware_key_for_host(c.usage, c.stored, c.host), c.expected)
        << modifiers::host_os_name(c.host) << ' ' << c.usage << ' ' << int(c.stored);
  }
}

TEST(Keys, ToValue_EachForm_MembersByName) {
  EXPECT_EQ(json::to_compact_text(to_value(NamedKey::PageUp)), R"("pageUp")");
  EXPECT_EQ(json::to_compact_text(to_value(UsKey{0x04, true})), R"({"hid":4,"shift":true})");
  EXPECT_EQ(json::to_compact_text(to_value(HostKey{0xE0, 2})), R"({"hidUsage":224,"modifiers":2})");
}

}  // namespace
}  // namespace qel::keys
