#include "platform/KeyCodes.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace qel::host::platform::keycodes {
namespace {

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t kApplicationUsage = 101;

constexpr auto kPairs = std::to_array<UsageKeyCode>({
    // A to Z
    {4, 0},
    {5, 11},
    {6, 8},
    {7, 2},
    {8, 14},
    {9, 3},
    {10, 5},
    {11, 4},
    {12, 34},
    {13, 38},
    {14, 40},
    {15, 37},
    {16, 46},
    {17, 45},
    {18, 31},
    {19, 35},
    {20, 12},
    {21, 15},
    {22, 1},
    {23, 17},
    {24, 32},
    {25, 9},
    {26, 13},
    {27, 7},
    {28, 16},
    {29, 6},
    // 1 to 9, 0
    {30, 18},
    {31, 19},
    {32, 20},
    {33, 21},
    {34, 23},
    {35, 22},
    {36, 26},
    {37, 28},
    {38, 25},
    {39, 29},
    // Return, Escape, Backspace, Tab, Space, - = [ ] \ non-US-# ; ' ` , . /
    {40, 36},
    {41, 53},
    {42, 51},
    {43, 48},
    {44, 49},
    {45, 27},
    {46, 24},
    {47, 33},
    {48, 30},
    {49, 42},
    {50, 42},
    {51, 41},
    {52, 39},
    {53, 50},
    {54, 43},
    {55, 47},
    {56, 44},
    // Caps Lock
    {57, 57},
    // F1 to F12
    {58, 122},
    {59, 120},
    {60, 99},
    {61, 118},
    {62, 96},
    {63, 97},
    {64, 98},
    {65, 100},
    {66, 101},
    {67, 109},
    {68, 103},
    {69, 111},
    // Print Screen, Scroll Lock, Pause: the Mac's F13, F14, F15
    {70, 105},
    {71, 107},
    {72, 113},
    // Insert (Help), Home, Page Up, forward Delete, End, Page Down, Right, Left, Down, Up
    {73, 114},
    {74, 115},
    {75, 116},
    {76, 117},
    {77, 119},
    {78, 121},
    {79, 124},
    {80, 123},
    {81, 125},
    {82, 126},
    // keypad Clear (Num Lock), / * - + Enter 1 to 9 0 .
    {83, 71},
    {84, 75},
    {85, 67},
    {86, 78},
    {87, 69},
    {88, 76},
    {89, 83},
    {90, 84},
    {91, 85},
    {92, 86},
    {93, 87},
    {94, 88},
    {95, 89},
    {96, 91},
    {97, 92},
    {98, 82},
    {99, 65},
    // non-US backslash
    {100, 10},
    // keypad equals
    {103, 81},
    // F13 to F20
    {104, 105},
    {105, 107},
    {106, 113},
    {107, 106},
    {108, 64},
    {109, 79},
    {110, 80},
    {111, 90},
    // left Control, Shift, Option, Command; right Control, Shift, Option, Command
    {224, 59},
    {225, 56},
    {226, 58},
    {227, 55},
    {228, 62},
    {229, 60},
    {230, 61},
    {231, 54},
});
static_assert(kPairs.size() == 114);

constexpr std::size_t kKeyCodeLimit = 128;

constexpr std::array<std::uint16_t, kUsageLimit> kKeyCodeByUsage = [] {
  std::array<std::uint16_t, kUsageLimit> table{};
  table.fill(kNone);
  for (const auto& pair : kPairs) {
    if (table[pair.usage] != kNone)
      throw "a usage is paired twice";  // not a constant expression: fails the build
    table[pair.usage] = pair.keyCode;
  }
  return table;
}();

// Print Screen, Scroll Lock and Pause share their codes with F13 to F15.
constexpr bool isFunctionKeyTwin(std::uint16_t usage) {
  return usage >= 70 && usage <= 72;
}

constexpr std::array<std::uint16_t, kKeyCodeLimit> kUsageByKeyCode = [] {
  std::array<std::uint16_t, kKeyCodeLimit> table{};
  table.fill(kNone);
  for (const auto& pair : kPairs) {
    if (pair.keyCode >= kKeyCodeLimit)
      throw "a key code outside 0...127";
    // The first usage of a code wins (49 before 50 for 42), except that F13 to F15 win over
    // their twins that come earlier.
    if (table[pair.keyCode] == kNone || isFunctionKeyTwin(table[pair.keyCode]))
      table[pair.keyCode] = pair.usage;
  }
  table[kMenuKey] = kApplicationUsage;
  return table;
}();

}  // namespace

std::span<const UsageKeyCode> usageKeyCodePairs() {
  return kPairs;
}

std::optional<std::uint16_t> macKeyCodeForUsage(std::uint16_t usage) {
  if (usage >= kUsageLimit || kKeyCodeByUsage[usage] == kNone)
    return std::nullopt;
  return kKeyCodeByUsage[usage];
}

std::optional<std::uint16_t> usageForMacKeyCode(std::uint16_t keyCode) {
  if (keyCode >= kKeyCodeLimit || kUsageByKeyCode[keyCode] == kNone)
    return std::nullopt;
  return kUsageByKeyCode[keyCode];
}

std::optional<std::uint16_t> macKeyCodeForForeignUsage(std::uint16_t usage) {
  if (usage == kApplicationUsage)
    return kMenuKey;
  return macKeyCodeForUsage(usage);
}

namespace {

// Literal bit and hot-key bit of each modifier.
constexpr std::array<std::pair<std::uint8_t, std::uint32_t>, 4> kModifierBits{
    {{1, kHotKeyShift}, {2, kHotKeyControl}, {4, kHotKeyOption}, {8, kHotKeyCommand}}};

}  // namespace

std::uint32_t hotKeyModifiers(std::uint8_t literal) {
  std::uint32_t bits = 0;
  for (const auto& [literalBit, hotKeyBit] : kModifierBits)
    if (literal & literalBit)
      bits |= hotKeyBit;
  return bits;
}

std::uint8_t literalModifiers(std::uint32_t hotKey) {
  std::uint8_t bits = 0;
  for (const auto& [literalBit, hotKeyBit] : kModifierBits)
    if (hotKey & hotKeyBit)
      bits = static_cast<std::uint8_t>(bits | literalBit);
  return bits;
}

}  // namespace qel::host::platform::keycodes
