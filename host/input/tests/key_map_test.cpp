/*
 * Checks KeyMap's three lookups: the translation from a usage number to a key code, the ordered
 * catalog of named keys, and the label text for any usage. The first test expands kGroups into a
 * full expected map and sweeps every 16-bit usage, so a missing entry and an extra entry both
 * fail. NamedCases pins single answers, among them two usages sharing one code and usages that
 * fall in the gaps between groups. The catalog test rebuilds the expected 72 keys in order, and
 * the label test checks the "key N" fallback for usages that have no catalog name.
 */
#include "input/KeyMap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace qel::host::input {
namespace {

// One run of consecutive usages: codes[i] belongs to usage firstUsage + i, so {30, {18, 19, ...}}
// gives 30 → 18, 31 → 19 and so on.
struct Group {
  std::uint16_t firstUsage;
  std::vector<std::uint16_t> codes;  // for consecutive usages from firstUsage
};

// The key-code table as the key map publishes it, group by group.
const std::vector<Group> kGroups = {
    {4, {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
         45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6}},
    {30, {18, 19, 20, 21, 23, 22, 26, 28, 25, 29}},
    {40, {36, 53, 51, 48, 49, 27, 24, 33, 30, 42, 42, 41, 39, 50, 43, 47, 44}},
    {57, {57}},
    {58, {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111}},
    {70, {105, 107, 113}},
    {73, {114, 115, 116, 117, 119, 121, 124, 123, 125, 126}},
    {83, {71, 75, 67, 78, 69, 76, 83, 84, 85, 86, 87, 88, 89, 91, 92, 82, 65}},
    {100, {10}},
    {103, {81}},
    {104, {105, 107, 113, 106, 64, 79, 80, 90}},
    {224, {59, 56, 58, 55, 62, 60, 61, 54}},
};

TEST(KeyMap_MacKeyCode, EveryPairOfTheTableAndNothingElse) {
  std::map<std::uint16_t, std::uint16_t> expected;
  // Groups are keyed by usage in a std::map, so an overlap between two groups would overwrite an
  // entry instead of adding one.
  for (const auto& group : kGroups)
    for (std::size_t i = 0; i < group.codes.size(); ++i)
      expected[static_cast<std::uint16_t>(group.firstUsage + i)] = group.codes[i];
  // The group sizes add up to 26 + 10 + 17 + 1 + 12 + 3 + 10 + 17 + 1 + 1 + 8 + 8 = 114, which
  // holds only while no two groups overlap.
  ASSERT_EQ(expected.size(), 114u);

  // The counter is 32-bit because a 16-bit one would wrap after 0xFFFF and the loop would never
  // end.
  for (std::uint32_t usage = 0; usage <= 0xFFFF; ++usage) {
    const auto code = KeyMap::macKeyCode(static_cast<std::uint16_t>(usage));
    const auto wanted = expected.find(static_cast<std::uint16_t>(usage));
    if (wanted == expected.end())
      EXPECT_EQ(code, std::nullopt) << "usage " << usage;
    else
      EXPECT_EQ(code, wanted->second) << "usage " << usage;
  }
}

TEST(KeyMap_MacKeyCode, NamedCases) {
  EXPECT_EQ(KeyMap::macKeyCode(4), 0);     // A
  EXPECT_EQ(KeyMap::macKeyCode(40), 36);   // Return
  EXPECT_EQ(KeyMap::macKeyCode(73), 114);  // Insert is Help
  // Usages 49 and 50 are positions 9 and 10 of the group starting at 40, and both carry code 42.
  EXPECT_EQ(KeyMap::macKeyCode(49), 42);
  EXPECT_EQ(KeyMap::macKeyCode(50), 42);
  // 101 and 102 lie between the single-entry groups at 100 and 103, 112 lies past the 104..111
  // run, and 223 and 232 lie on either side of 224..231.
  EXPECT_EQ(KeyMap::macKeyCode(101), std::nullopt);
  EXPECT_EQ(KeyMap::macKeyCode(102), std::nullopt);
  EXPECT_EQ(KeyMap::macKeyCode(112), std::nullopt);
  EXPECT_EQ(KeyMap::macKeyCode(223), std::nullopt);
  EXPECT_EQ(KeyMap::macKeyCode(232), std::nullopt);
}

// Letters take usages 4..29 and the digits 1..9 take 30..38; the rest follow in listed order, not
// sorted by usage (arrows 79..82 come before Home 74), and 50 and 57 are left out.
TEST(KeyMap_Catalog, SeventyTwoKeysInOrder) {
  std::vector<KeyMap::CatalogKey> expected;
  for (char c = 'A'; c <= 'Z'; ++c)
    expected.push_back({static_cast<std::uint16_t>(4 + (c - 'A')), std::string(1, c)});
  for (char c = '1'; c <= '9'; ++c)
    expected.push_back({static_cast<std::uint16_t>(30 + (c - '1')), std::string(1, c)});
  const std::vector<KeyMap::CatalogKey> rest = {
      {39, "0"},     {40, "Enter"}, {41, "Esc"},   {42, "Backspace"}, {43, "Tab"},
      {44, "Space"}, {45, "-"},     {46, "="},     {47, "["},         {48, "]"},
      {49, "\\"},    {51, ";"},     {52, "'"},     {53, "`"},         {54, ","},
      {55, "."},     {56, "/"},     {79, "Right"}, {80, "Left"},      {81, "Down"},
      {82, "Up"},    {74, "Home"},  {77, "End"},   {75, "Page Up"},   {78, "Page Down"},
      {58, "F1"},    {59, "F2"},    {60, "F3"},    {61, "F4"},        {62, "F5"},
      {63, "F6"},    {64, "F7"},    {65, "F8"},    {66, "F9"},        {67, "F10"},
      {68, "F11"},   {69, "F12"},
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_EQ(expected.size(), 72u);

  const auto catalog = KeyMap::catalog();
  // The catalog is copied into a vector so that both the order and the content are compared.
  EXPECT_EQ(std::vector<KeyMap::CatalogKey>(catalog.begin(), catalog.end()), expected);
}

// label returns the catalog name when there is one and otherwise "key " plus the decimal usage; 50
// and 57 have key codes but no catalog entry, and 65535 checks the top of the range.
TEST(KeyMap_Label, CatalogLabelElseKeyAndNumber) {
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {79, "Right"},  {42, "Backspace"}, {60, "F3"},   {4, "A"},       {49, "\\"},
      {57, "key 57"}, {50, "key 50"},    {0, "key 0"}, {70, "key 70"}, {65535, "key 65535"},
  };
  for (const auto& [usage, label] : cases)
    EXPECT_EQ(KeyMap::label(usage), label) << "usage " << usage;
}

}  // namespace
}  // namespace qel::host::input
