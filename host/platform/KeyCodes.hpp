// Mac virtual key codes and the keyboard-page HID usages they stand for. Mac key codes are the
// host's own vocabulary for keys everywhere above the platform layer; a platform's key numbers
// are reached from here through the HID usage, which every keyboard standard shares.
//
// Every function is pure, reads tables built at compile time, and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qel::host::platform::keycodes {

// One past the keyboard page's last usage (Right GUI, 231): the size of a table by usage.
inline constexpr std::size_t kUsageLimit = 232;

// The Mac key codes the host names: the modifier keys, left and right, and the fixed keys that
// typing, gestures and the named keys press.
inline constexpr std::uint16_t kCommandKey = 55, kRightCommandKey = 54;
inline constexpr std::uint16_t kShiftKey = 56, kRightShiftKey = 60;
inline constexpr std::uint16_t kOptionKey = 58, kRightOptionKey = 61;
inline constexpr std::uint16_t kControlKey = 59, kRightControlKey = 62;
inline constexpr std::uint16_t kReturnKey = 36, kTabKey = 48, kSpaceKey = 49, kDeleteKey = 51;
inline constexpr std::uint16_t kMenuKey = 110, kHelpKey = 114;
// The keys the area tools and the shortcut recorder answer to.
inline constexpr std::uint16_t kEscapeKey = 53, kKeypadEnterKey = 76;
inline constexpr std::uint16_t kLeftArrowKey = 123, kRightArrowKey = 124, kDownArrowKey = 125,
                               kUpArrowKey = 126;
inline constexpr std::uint16_t kEqualKey = 24, kMinusKey = 27, kKeypadPlusKey = 69,
                               kKeypadMinusKey = 78;

// Whether the key is one of the modifier keys (command, shift, Caps Lock, option, control, left
// or right, and the function key): codes 54 to 63. A Mac application never sees them pressed as
// keys, only as a change of the modifiers held.
constexpr bool isModifierKey(std::uint16_t keyCode) {
  return keyCode >= kRightCommandKey && keyCode <= 63;
}

// Modifier bits of global shortcuts (the Mac's hot-key bits).
inline constexpr std::uint32_t kHotKeyCommand = 0x100, kHotKeyShift = 0x200, kHotKeyOption = 0x800,
                               kHotKeyControl = 0x1000;
// Literal modifier bits (shift 1, control 2, option 4, command 8) as hot-key bits, and back;
// other bits are dropped.
std::uint32_t hotKeyModifiers(std::uint8_t literal);
std::uint8_t literalModifiers(std::uint32_t hotKey);

struct UsageKeyCode {
  std::uint16_t usage;    // HID keyboard page (0x07), the US position
  std::uint16_t keyCode;  // Mac virtual key code
};

// The 114 pairs from HID usage to Mac key code, each usage once, in usage order. Several usages
// share a key code: backslash and non-US hash both give 42, and Print Screen, Scroll Lock and
// Pause give the codes of F13, F14 and F15.
std::span<const UsageKeyCode> usageKeyCodePairs();

// The Mac key code of a usage; none for a usage that is not in the pairs.
std::optional<std::uint16_t> macKeyCodeForUsage(std::uint16_t usage);

// The usage a Mac key code is sent as to another system's keyboard. Where the pairs give one
// key code to several usages, the choice is fixed: 42 is the backslash (49), and 105, 107 and
// 113 are F13, F14 and F15 (104 to 106), since the Mac knows those keys only by those names.
// The Help key (114) is Insert (73), and the Mac's menu key (110, outside the pairs) is the
// Application key (101). None for a key code no usage stands for.
std::optional<std::uint16_t> usageForMacKeyCode(std::uint16_t keyCode);

// The Mac key code a key of another system's keyboard arrives as: the pairs, and the
// Application key (101) as the menu key (110), so that both directions agree.
std::optional<std::uint16_t> macKeyCodeForForeignUsage(std::uint16_t usage);

}  // namespace qel::host::platform::keycodes
