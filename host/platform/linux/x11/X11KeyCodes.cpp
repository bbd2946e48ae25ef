/*
 * Translates between Mac virtual key codes, HID keyboard usages, Linux evdev codes and X key
 * codes, an X key code being an evdev code moved up by kEvdevOffset. One list of usage and evdev
 * pairs feeds two lookup tables built at compile time, one indexed by usage and one by evdev code,
 * in which zero marks an unmapped slot. xKeyCodeForMac goes from Mac code to usage to evdev code
 * to X code, and macKeyCodeForX walks the same chain back.
 */
#include "platform/linux/x11/X11KeyCodes.hpp"

#include <linux/input-event-codes.h>

#include <array>
#include <cstddef>

#include "platform/KeyCodes.hpp"

namespace qel::host::linux_x11 {
namespace {

// A zero slot in the usage table means the usage has no evdev code.
constexpr std::uint16_t kNone = 0;  // KEY_RESERVED

// Only evdev codes below this give an X key code: an evdev code of kEvdevLimit - 1 plus
// kEvdevOffset gives 255.
constexpr std::size_t kEvdevLimit = 256 - kEvdevOffset;  // X key codes end at 255

// One usage of the HID keyboard page and the evdev code it is mapped to.
struct UsageEvdev {
  std::uint16_t usage;
  std::uint16_t evdev;
};

// The keyboard page as the Linux HID driver maps it (drivers/hid/hid-input.c), for the usages the
// Mac key codes reach and the Application key.
constexpr auto kUsageEvdev = std::to_array<UsageEvdev>({
    {4, KEY_A},
    {5, KEY_B},
    {6, KEY_C},
    {7, KEY_D},
    {8, KEY_E},
    {9, KEY_F},
    {10, KEY_G},
    {11, KEY_H},
    {12, KEY_I},
    {13, KEY_J},
    {14, KEY_K},
    {15, KEY_L},
    {16, KEY_M},
    {17, KEY_N},
    {18, KEY_O},
    {19, KEY_P},
    {20, KEY_Q},
    {21, KEY_R},
    {22, KEY_S},
    {23, KEY_T},
    {24, KEY_U},
    {25, KEY_V},
    {26, KEY_W},
    {27, KEY_X},
    {28, KEY_Y},
    {29, KEY_Z},
    {30, KEY_1},
    {31, KEY_2},
    {32, KEY_3},
    {33, KEY_4},
    {34, KEY_5},
    {35, KEY_6},
    {36, KEY_7},
    {37, KEY_8},
    {38, KEY_9},
    {39, KEY_0},
    {40, KEY_ENTER},
    {41, KEY_ESC},
    {42, KEY_BACKSPACE},
    {43, KEY_TAB},
    {44, KEY_SPACE},
    {45, KEY_MINUS},
    {46, KEY_EQUAL},
    {47, KEY_LEFTBRACE},
    {48, KEY_RIGHTBRACE},
    {49, KEY_BACKSLASH},
    {50, KEY_BACKSLASH},
    {51, KEY_SEMICOLON},
    {52, KEY_APOSTROPHE},
    {53, KEY_GRAVE},
    {54, KEY_COMMA},
    {55, KEY_DOT},
    {56, KEY_SLASH},
    {57, KEY_CAPSLOCK},
    {58, KEY_F1},
    {59, KEY_F2},
    {60, KEY_F3},
    {61, KEY_F4},
    {62, KEY_F5},
    {63, KEY_F6},
    {64, KEY_F7},
    {65, KEY_F8},
    {66, KEY_F9},
    {67, KEY_F10},
    {68, KEY_F11},
    {69, KEY_F12},
    {70, KEY_SYSRQ},
    {71, KEY_SCROLLLOCK},
    {72, KEY_PAUSE},
    {73, KEY_INSERT},
    {74, KEY_HOME},
    {75, KEY_PAGEUP},
    {76, KEY_DELETE},
    {77, KEY_END},
    {78, KEY_PAGEDOWN},
    {79, KEY_RIGHT},
    {80, KEY_LEFT},
    {81, KEY_DOWN},
    {82, KEY_UP},
    {83, KEY_NUMLOCK},
    {84, KEY_KPSLASH},
    {85, KEY_KPASTERISK},
    {86, KEY_KPMINUS},
    {87, KEY_KPPLUS},
    {88, KEY_KPENTER},
    {89, KEY_KP1},
    {90, KEY_KP2},
    {91, KEY_KP3},
    {92, KEY_KP4},
    {93, KEY_KP5},
    {94, KEY_KP6},
    {95, KEY_KP7},
    {96, KEY_KP8},
    {97, KEY_KP9},
    {98, KEY_KP0},
    {99, KEY_KPDOT},
    {100, KEY_102ND},
    {101, KEY_COMPOSE},
    {103, KEY_KPEQUAL},
    {104, KEY_F13},
    {105, KEY_F14},
    {106, KEY_F15},
    {107, KEY_F16},
    {108, KEY_F17},
    {109, KEY_F18},
    {110, KEY_F19},
    {111, KEY_F20},
    {224, KEY_LEFTCTRL},
    {225, KEY_LEFTSHIFT},
    {226, KEY_LEFTALT},
    {227, KEY_LEFTMETA},
    {228, KEY_RIGHTCTRL},
    {229, KEY_RIGHTSHIFT},
    {230, KEY_RIGHTALT},
    {231, KEY_RIGHTMETA},
});

// Indexed by usage; any usage left out of the list keeps the zero of kNone.
constexpr std::array<std::uint16_t, platform::keycodes::kUsageLimit> kEvdevByUsage = [] {
  std::array<std::uint16_t, platform::keycodes::kUsageLimit> table{};
  for (const auto& entry : kUsageEvdev)
    table[entry.usage] = entry.evdev;
  return table;
}();

// Indexed by evdev code; 0 means no usage, which no entry uses since the listed usages start at 4.
constexpr std::array<std::uint16_t, kEvdevLimit> kUsageByEvdev = [] {
  std::array<std::uint16_t, kEvdevLimit> table{};
  for (const auto& entry : kUsageEvdev) {
    if (entry.evdev >= kEvdevLimit)
      throw "an evdev code beyond the X key codes";  // not a constant expression: fails the build
    if (table[entry.evdev] == 0)                     // the first usage of a code wins: 49 before 50
      table[entry.evdev] = entry.usage;
  }
  return table;
}();

}  // namespace

// Usages past the table, and those not listed, have no evdev code.
std::optional<std::uint16_t> evdevForUsage(std::uint16_t usage) {
  if (usage >= platform::keycodes::kUsageLimit || kEvdevByUsage[usage] == kNone)
    return std::nullopt;
  return kEvdevByUsage[usage];
}

// Evdev codes past the table, or listed under no usage, give no usage.
std::optional<std::uint16_t> usageForEvdev(std::uint16_t evdev) {
  if (evdev >= kEvdevLimit || kUsageByEvdev[evdev] == 0)
    return std::nullopt;
  return kUsageByEvdev[evdev];
}

// The narrowing to 8 bits loses nothing: every listed evdev code is checked at build time to be
// below kEvdevLimit, so the sum is at most 255. Usages 49 and 50 both reach the backslash key.
std::optional<std::uint8_t> xKeyCodeForMac(std::uint16_t macKeyCode) {
  const auto usage = platform::keycodes::usageForMacKeyCode(macKeyCode);
  if (!usage)
    return std::nullopt;
  const auto evdev = evdevForUsage(*usage);
  if (!evdev)
    return std::nullopt;
  return static_cast<std::uint8_t>(*evdev + kEvdevOffset);
}

std::optional<std::uint16_t> macKeyCodeForX(std::uint32_t xKeyCode) {
  // X key codes below kEvdevOffset have no evdev code, and none exist above 255.
  if (xKeyCode < kEvdevOffset || xKeyCode > 255)
    return std::nullopt;
  const auto usage = usageForEvdev(static_cast<std::uint16_t>(xKeyCode - kEvdevOffset));
  if (!usage)
    return std::nullopt;
  return platform::keycodes::macKeyCodeForForeignUsage(*usage);
}

}  // namespace qel::host::linux_x11
