#include "qel/shortcuts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "internal/unicode.hpp"
#include "qel/constants.hpp"

namespace qel::shortcuts {
namespace {

using modifiers::HostOs;

constexpr std::uint16_t kHidQ = 0x14;
constexpr std::uint16_t kHidW = 0x1A;
constexpr std::uint16_t kHidY = 0x1C;
constexpr std::uint16_t kHidZ = 0x1D;
constexpr std::uint16_t kHidF4 = 0x3D;

// Windows applications that redo with Ctrl+Shift+Z, by normalised executable name without
// ".exe". Matched exactly: "photoshop2" is not Photoshop.
constexpr std::array<std::string_view, 13> kCtrlShiftZApps = {
    "krita",
    "photo",
    "zbrush",
    "afterfx",
    "blender",
    "indesign",
    "affinity",
    "designer",
    "inkscape",
    "photoshop",
    "publisher",
    "illustrator",
    "adobe premiere pro",
};

wire::KeyShortcutMessage tap(wire::KeySpec key, std::uint8_t literal) {
  return wire::KeyShortcutMessage{std::move(key), literal, wire::KeyPhase::Tap, false};
}

bool is_w_or_q(std::optional<std::string_view> character, std::uint16_t hid) {
  if (character) {
    const std::string lower = unicode::to_lower(*character);
    return lower == "w" || lower == "q";
  }
  return hid == kHidW || hid == kHidQ;
}

}  // namespace

wire::KeyShortcutMessage undo_shortcut(HostOs host) {
  const std::uint8_t primary = host == HostOs::Mac ? modifiers::kCommand : modifiers::kControl;
  return tap(profile::key_spec_with_char_and_hid("z", kHidZ), primary);
}

wire::KeyShortcutMessage redo_shortcut(std::string_view app_key, HostOs host,
                                       const std::optional<profile::Profile>& profile) {
  if (profile && unicode::trim_white_space(profile->app_key) != constants::every_other_app_key() &&
      profile->fallbacks && profile->fallbacks->redo) {
    return resolve_shortcut(*profile->fallbacks->redo, host);
  }
  if (host == HostOs::Mac) {
    return tap(profile::key_spec_with_char_and_hid("z", kHidZ),
               modifiers::kShift | modifiers::kCommand);
  }
  if (uses_ctrl_shift_z_redo(app_key)) {
    return tap(profile::key_spec_with_char_and_hid("z", kHidZ),
               modifiers::kShift | modifiers::kControl);
  }
  return tap(profile::key_spec_with_char_and_hid("y", kHidY), modifiers::kControl);
}

wire::KeyShortcutMessage resolve_shortcut(const profile::Shortcut& shortcut, HostOs host) {
  profile::Shortcut own = shortcut.for_host(host);
  return tap(std::move(own.key), modifiers::resolve_modifiers(own.modifiers, host));
}

bool uses_ctrl_shift_z_redo(std::string_view app_key) {
  const std::string normalized = profile::normalize_app_key(app_key);
  std::string_view name = normalized;
  constexpr std::string_view kExe = ".exe";
  if (name.ends_with(kExe))
    name.remove_suffix(kExe.size());
  return std::ranges::find(kCtrlShiftZApps, name) != kCtrlShiftZApps.end();
}

bool is_closing_combination(std::optional<std::string_view> character, std::uint16_t hid,
                            std::uint8_t literal, HostOs host) {
  const bool w_or_q = is_w_or_q(character, hid);
  if (host == HostOs::Mac)
    return (literal & modifiers::kCommand) != 0 && w_or_q;
  const bool control = (literal & modifiers::kControl) != 0;
  const bool alt = (literal & modifiers::kOption) != 0;
  return ((control || alt) && hid == kHidF4) || (control && w_or_q);
}

GuardDecision guard_shortcut(const wire::KeyShortcutMessage& message,
                             const ShortcutResolution& resolution, HostOs host,
                             std::string_view layout_name) {
  const wire::KeySpec& key = message.key;
  const auto character = key.char_value();
  if (!character) {
    // Named keys post by name; only a bare position posts as a raw usage.
    return GuardDecision{true, !key.named_key() && key.hid.has_value(), std::nullopt};
  }
  if (resolution.found_on_layout)
    return GuardDecision{true, false, std::nullopt};

  auto refused = [&] {
    return GuardDecision{false, false,
                         wire::ServerNotice::make(std::string(constants::notice_key_unavailable()),
                                                  {{"char", std::string(*character)},
                                                   {"layout", std::string(layout_name)}})};
  };
  if (!key.hid)
    return refused();
  if (message.phase == wire::KeyPhase::Up)
    return GuardDecision{true, true, std::nullopt};
  const std::optional<std::string_view> types =
      resolution.fallback_types ? std::optional<std::string_view>(*resolution.fallback_types)
                                : std::nullopt;
  if (is_closing_combination(types, *key.hid, resolution.modifiers, host))
    return refused();
  return GuardDecision{true, true, std::nullopt};
}

json::Result<ShortcutResolution> read_shortcut_resolution(json::Value&& value) {
  return json::read_described<ShortcutResolution>(std::move(value));
}

json::Value to_value(const ShortcutResolution& resolution) {
  return json::value_of_described(resolution);
}

json::Value to_value(const GuardDecision& decision) {
  json::Value value = json::value_of_described(decision);
  // A front end reads the member whether or not the key was refused.
  value.as_object().try_emplace("notice", nullptr);
  return value;
}

}  // namespace qel::shortcuts
