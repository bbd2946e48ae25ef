// The protocol's fixed words and numbers, kept in one place so that the host and every tablet
// client spell them alike: capability names, notice codes, the HID usages of the modifier keys,
// the fixed profile stamps and the app key of the catch-all profile.
//
// Constant data and pure functions of their arguments: nothing here fails or keeps state, and
// everything may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qel/json.hpp"

namespace qel {

// The version of the input-model contract between host and tablets. Not part of the constants
// table: a peer compares it rather than spelling it.
constexpr std::uint32_t input_model_version() noexcept {
  return 1;
}

}  // namespace qel

namespace qel::wire {

// What a peer may advertise, in their fixed order. A name a peer does not know means nothing to
// it, so later versions only append.
inline constexpr std::array<std::string_view, 10> kCapabilityNames = {
    "hostAwareKeys",  // reads literal modifiers
    "textInput",      // accepts text messages
    "keyShortcut",    // accepts key-shortcut messages
    "layoutInfo",     // sends layout-info messages
    "twoFinger",      // accepts two-finger and click gesture messages
    "penV2",          // accepts the cancel phase in pencil packets
    "profiles",       // exchanges the profile sync messages
    "noticeCodes",    // sends coded notices in its server state
    "hostStats",      // sends host-statistics messages
    "openSetup",      // shows the computer's setup checklist on request
};

// The codes a host reports in its server state's notices, in their fixed order.
inline constexpr std::array<std::string_view, 11> kNoticeCodes = {
    "permission.accessibility.missing",
    "permission.screenRecording.missing",
    "permission.needsRelaunch",
    "capture.windowClosed",
    "capture.fellBack",
    "capture.failed",
    "key.unavailable",
    "gesture.fallback",
    "display.asleep",
    "computer.locked",
    "permission.localNetwork.missing",
};

// Views of static data: valid for the whole program.
constexpr std::span<const std::string_view, 10> capability_names() noexcept {
  return kCapabilityNames;
}
constexpr std::span<const std::string_view, 11> notice_codes() noexcept {
  return kNoticeCodes;
}

}  // namespace qel::wire

namespace qel::constants {

// Each constant is its own operation so that a front end reaches it by name. The texts are views
// of static data, valid for the whole program.
constexpr std::string_view capability_host_aware_keys() noexcept {
  return wire::kCapabilityNames[0];
}
constexpr std::string_view capability_text_input() noexcept {
  return wire::kCapabilityNames[1];
}
constexpr std::string_view capability_key_shortcut() noexcept {
  return wire::kCapabilityNames[2];
}
constexpr std::string_view capability_layout_info() noexcept {
  return wire::kCapabilityNames[3];
}
constexpr std::string_view capability_two_finger() noexcept {
  return wire::kCapabilityNames[4];
}
constexpr std::string_view capability_pen_v2() noexcept {
  return wire::kCapabilityNames[5];
}
constexpr std::string_view capability_profiles() noexcept {
  return wire::kCapabilityNames[6];
}
constexpr std::string_view capability_notice_codes() noexcept {
  return wire::kCapabilityNames[7];
}
constexpr std::string_view capability_host_stats() noexcept {
  return wire::kCapabilityNames[8];
}
constexpr std::string_view capability_open_setup() noexcept {
  return wire::kCapabilityNames[9];
}

constexpr std::string_view notice_accessibility_missing() noexcept {
  return wire::kNoticeCodes[0];
}
constexpr std::string_view notice_screen_recording_missing() noexcept {
  return wire::kNoticeCodes[1];
}
constexpr std::string_view notice_needs_relaunch() noexcept {
  return wire::kNoticeCodes[2];
}
constexpr std::string_view notice_capture_window_closed() noexcept {
  return wire::kNoticeCodes[3];
}
constexpr std::string_view notice_capture_fell_back() noexcept {
  return wire::kNoticeCodes[4];
}
constexpr std::string_view notice_capture_failed() noexcept {
  return wire::kNoticeCodes[5];
}
constexpr std::string_view notice_key_unavailable() noexcept {
  return wire::kNoticeCodes[6];
}
constexpr std::string_view notice_gesture_fallback() noexcept {
  return wire::kNoticeCodes[7];
}
constexpr std::string_view notice_display_asleep() noexcept {
  return wire::kNoticeCodes[8];
}
constexpr std::string_view notice_computer_locked() noexcept {
  return wire::kNoticeCodes[9];
}
constexpr std::string_view notice_local_network_missing() noexcept {
  return wire::kNoticeCodes[10];
}

// USB HID keyboard-page usages of the eight modifier keys. Command is the Windows key on
// Windows; option is Alt.
constexpr std::uint16_t hid_left_control() noexcept {
  return 0xE0;
}
constexpr std::uint16_t hid_left_shift() noexcept {
  return 0xE1;
}
constexpr std::uint16_t hid_left_option() noexcept {
  return 0xE2;
}
constexpr std::uint16_t hid_left_command() noexcept {
  return 0xE3;
}
constexpr std::uint16_t hid_right_control() noexcept {
  return 0xE4;
}
constexpr std::uint16_t hid_right_shift() noexcept {
  return 0xE5;
}
constexpr std::uint16_t hid_right_option() noexcept {
  return 0xE6;
}
constexpr std::uint16_t hid_right_command() noexcept {
  return 0xE7;
}

// The `updatedAt` of every built-in preset: older than any edit, so any edit wins over it.
constexpr std::string_view preset_updated_at() noexcept {
  return "2000-01-01T00:00:00Z";
}
// The `updatedAt` a client gives a migrated profile that carries no edit time: newer than a
// preset, older than any real edit.
constexpr std::string_view migrated_updated_at() noexcept {
  return "2000-01-02T00:00:00Z";
}
// The app key of the profile for every application that has no profile of its own.
constexpr std::string_view every_other_app_key() noexcept {
  return "*";
}

// One entry of the constants table: its snake_case name (also the name of its operation above)
// and its value, a HID usage or a text.
struct Constant {
  std::string_view name;
  std::variant<std::string_view, std::uint16_t> value;

  bool operator==(const Constant&) const = default;
};

inline constexpr std::size_t kConstantCount = 32;

inline constexpr std::array<Constant, kConstantCount> kConstants = {{
    {"capability_host_aware_keys", capability_host_aware_keys()},
    {"capability_text_input", capability_text_input()},
    {"capability_key_shortcut", capability_key_shortcut()},
    {"capability_layout_info", capability_layout_info()},
    {"capability_two_finger", capability_two_finger()},
    {"capability_pen_v2", capability_pen_v2()},
    {"capability_profiles", capability_profiles()},
    {"capability_notice_codes", capability_notice_codes()},
    {"capability_host_stats", capability_host_stats()},
    {"capability_open_setup", capability_open_setup()},
    {"notice_accessibility_missing", notice_accessibility_missing()},
    {"notice_screen_recording_missing", notice_screen_recording_missing()},
    {"notice_needs_relaunch", notice_needs_relaunch()},
    {"notice_capture_window_closed", notice_capture_window_closed()},
    {"notice_capture_fell_back", notice_capture_fell_back()},
    {"notice_capture_failed", notice_capture_failed()},
    {"notice_key_unavailable", notice_key_unavailable()},
    {"notice_gesture_fallback", notice_gesture_fallback()},
    {"notice_display_asleep", notice_display_asleep()},
    {"notice_computer_locked", notice_computer_locked()},
    {"notice_local_network_missing", notice_local_network_missing()},
    {"hid_left_control", hid_left_control()},
    {"hid_left_shift", hid_left_shift()},
    {"hid_left_option", hid_left_option()},
    {"hid_left_command", hid_left_command()},
    {"hid_right_control", hid_right_control()},
    {"hid_right_shift", hid_right_shift()},
    {"hid_right_option", hid_right_option()},
    {"hid_right_command", hid_right_command()},
    {"preset_updated_at", preset_updated_at()},
    {"migrated_updated_at", migrated_updated_at()},
    {"every_other_app_key", every_other_app_key()},
}};

// The whole table in its fixed order; a view of static data.
constexpr std::span<const Constant, kConstantCount> constants() noexcept {
  return kConstants;
}

// snake_case to lowerCamelCase: every underscore is dropped and the character after it written in
// its full Unicode upper-case form (which may be several characters). Bytes that are not
// well-formed UTF-8 are copied unchanged.
std::string camel_case(std::string_view text);

// The table as one JSON object keyed by the camel_case of each name: usages as numbers, the
// rest as strings, members in byte order of their keys (not table order).
json::Value constants_to_value();
// The same object as compact canonical text.
std::string encode_constants();

}  // namespace qel::constants
