// The key presses that depend on the host's operating system: the undo and redo presses of the
// front application, a stored profile shortcut as a literal tap for one host, and the guard a
// host applies before posting a keyShortcut whose character its keyboard layout may lack.
//
// Everything here is a pure function of its arguments, never fails and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qel/json.hpp"
#include "qel/json_record.hpp"
#include "qel/modifiers.hpp"
#include "qel/profile.hpp"
#include "qel/wire.hpp"
#include "qel/wire_messages.hpp"

namespace qel::shortcuts {

// What the host found when it looked a keyShortcut's character up on its current layout.
struct ShortcutResolution {
  bool found_on_layout = false;               // JSON "foundOnLayout"
  std::optional<std::string> fallback_types;  // JSON "fallbackTypes": what the hid key types
  std::uint8_t modifiers = 0;  // final literal modifiers, with any Shift or Option the layout added

  bool operator==(const ShortcutResolution&) const = default;
};

constexpr auto record_description(std::type_identity<ShortcutResolution>) {
  using R = ShortcutResolution;
  using json::Presence;
  return json::describe<R>("ShortcutResolution", json::member<&R::found_on_layout>("foundOnLayout"),
                           json::member<&R::fallback_types>("fallbackTypes", Presence::Optional),
                           json::member<&R::modifiers>("modifiers"));
}

// Whether and how the host posts a keyShortcut.
struct GuardDecision {
  bool post = false;
  bool use_hid = false;                      // post the hid position instead of a layout key
  std::optional<wire::ServerNotice> notice;  // "key.unavailable" when the key is refused

  bool operator==(const GuardDecision&) const = default;
};

constexpr auto record_description(std::type_identity<GuardDecision>) {
  using R = GuardDecision;
  return json::describe<R>("GuardDecision", json::member<&R::post>("post"),
                           json::member<&R::use_hid>("useHid"),
                           json::member<&R::notice>("notice", json::Presence::Optional));
}

// "z" at its US position (0x1D) with command on a Mac, control on Windows; a tap.
wire::KeyShortcutMessage undo_shortcut(modifiers::HostOs host);

// The front application's redo as a literal tap. The profile's own `fallbacks.redo` wins unless
// the profile is the catch-all "*" one: a single shortcut for every application cannot say that
// some Windows applications redo with Ctrl+Shift+Z and the rest with Ctrl+Y.
wire::KeyShortcutMessage redo_shortcut(std::string_view app_key, modifiers::HostOs host,
                                       const std::optional<profile::Profile>& profile);

// A stored shortcut as the tap `host` receives: the host's own key when the shortcut has one,
// with the stored modifiers resolved to literal ones. The key spec is carried unchanged.
wire::KeyShortcutMessage resolve_shortcut(const profile::Shortcut& shortcut,
                                          modifiers::HostOs host);

// Whether a Windows application (executable name, process name or path, any case, with or without
// ".exe") redoes with Ctrl+Shift+Z rather than Ctrl+Y.
bool uses_ctrl_shift_z_redo(std::string_view app_key);

// Whether a fallback key press would close a window or quit: Command+W/Q on a Mac; Ctrl+W/Q,
// Ctrl+F4 or Alt+F4 on Windows. `character`, when the host can tell it, decides whether the key is
// W or Q; without it the US position `hid` does. `modifiers` are literal.
bool is_closing_combination(std::optional<std::string_view> character, std::uint16_t hid,
                            std::uint8_t modifiers, modifiers::HostOs host);

// The host's decision for `message`, given how its layout resolved the key. Keys without a
// character always post; a character missing from the layout falls back to its hid position,
// except that a press which would close a window is refused with a notice naming the character
// and `layout_name`. A key-up with a hid is never refused, so that a held key cannot stick.
GuardDecision guard_shortcut(const wire::KeyShortcutMessage& message,
                             const ShortcutResolution& resolution, modifiers::HostOs host,
                             std::string_view layout_name);

// Strict reader: an object with "foundOnLayout" (boolean) and "modifiers" (0...255) required,
// "fallbackTypes" a string or null; other members ignored.
json::Result<ShortcutResolution> read_shortcut_resolution(json::Value&& value);

// {"fallbackTypes" (when present), "foundOnLayout", "modifiers"}.
json::Value to_value(const ShortcutResolution& resolution);
// {"notice" (the notice, or null when the key is posted), "post", "useHid"}.
json::Value to_value(const GuardDecision& decision);

}  // namespace qel::shortcuts
