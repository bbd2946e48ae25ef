// Modifier bits in the three conventions the system uses, and the host's operating-system family
// that decides how stored modifiers resolve and are labelled.
//
// - Literal modifiers (0 to 15): what key packets and key-shortcut messages carry and what the
//   host posts. Command is the Windows key on Windows.
// - Stored modifiers (0 to 31): what profiles keep. Command is the primary modifier of whatever
//   host the profile is used on (Command on a Mac, Ctrl on Windows); kPlatformKey is the host's
//   own platform key (Command on a Mac, the Windows key on Windows). Higher bits carry nothing.
// - Velmark bits (0 to 63): the input component's own layout, which refuses bits it does not
//   know; the literal bits shifted up by one, with caps lock at bit 0 and function at bit 5.
//
// All functions are pure and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qel/enum_names.hpp"
#include "qel/error.hpp"
#include "qel/json.hpp"

namespace qel::modifiers {

// The family of the computer being controlled. Mac is also what a host that names no system, or
// one this version does not know, counts as.
enum class HostOs : std::uint8_t { Mac, Windows };
consteval auto wire_names(HostOs) {
  return std::to_array<std::string_view>({"mac", "windows"});
}

// Literal bits; the stored convention adds kPlatformKey.
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kControl = 2;
inline constexpr std::uint8_t kOption = 4;
inline constexpr std::uint8_t kCommand = 8;
inline constexpr std::uint8_t kPlatformKey = 16;

// The wire name ("mac", "windows"); empty only for a value cast from an integer outside the
// enumeration.
constexpr std::string_view host_os_name(HostOs host) noexcept {
  return enum_name(host);
}

// Lenient: Windows when `name`, with Unicode white space removed from both ends, is "windows" in
// any mix of ASCII case; Mac for every other text ("win", "windows10", "unknown", the empty text,
// "WİNDOWS"). For names a host reports about itself, such as the server state's hostOS.
HostOs host_os_from_name(std::string_view name);

// Strict reader for method arguments: exactly "mac" or "windows" (or a one-member object naming
// it with a null payload); anything else fails with the reader's text.
inline json::Result<HostOs> read_host_os(json::Value&& value) {
  return json::read_enum<HostOs>(std::move(value));
}

// Modifier bits of any convention as JSON carries them: an integer 0...255, a value outside that
// failing with "modifiers <n> out of range". What the bits mean is checked later.
json::Result<std::uint8_t> read_modifiers(json::Value&& value);

// Stored modifiers to the literal ones `host` posts. Mac: command and platform key both become
// Command. Windows: command becomes Ctrl and the platform key becomes the Windows key. Bits above
// 31 are dropped; the result is always 0 to 15.
std::uint8_t resolve_modifiers(std::uint8_t stored, HostOs host);

// Whether literal modifiers turn typed characters into shortcuts on `host`: control or command on
// a Mac, where option only selects another character; control, option (Alt) or command (the
// Windows key) on Windows. Shift alone never does.
bool makes_shortcuts(std::uint8_t literal, HostOs host);

// Stored modifiers as the host's users write them: the Mac glyphs in the Mac's own order
// "⌃⌥⇧⌘", or the Windows names joined with "+" in the order "Ctrl+Alt+Shift+Win". Empty when
// no bit below 32 is set. Meant for stored bits: on Windows a literal command (the Windows key)
// would read "Ctrl".
std::string modifier_label(std::uint8_t stored, HostOs host);

// Literal modifiers to Velmark bits. Stored-only bits must be resolved first: a value of 16 or
// more fails with InvalidMessage.
Expected<std::uint32_t> modifiers_to_velmark(std::uint8_t literal);

// Velmark bits to literal modifiers; caps lock and function have no literal counterpart and are
// dropped. A value of 64 or more fails with InvalidMessage.
Expected<std::uint8_t> modifiers_from_velmark(std::uint32_t velmark);

}  // namespace qel::modifiers
