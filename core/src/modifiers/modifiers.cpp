#include "qel/modifiers.hpp"

#include <cstddef>
#include <utility>

#include "internal/unicode.hpp"

namespace qel::modifiers {
namespace {

constexpr std::uint8_t kStoredMask = 31;
constexpr std::uint8_t kLiteralBelowCommand = kShift | kControl | kOption;
constexpr std::uint32_t kVelmarkLimit = 64;
constexpr unsigned kLiteralLimit = 16;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

HostOs host_os_from_name(std::string_view name) {
  constexpr std::string_view kWindows = "windows";
  const std::string_view trimmed = unicode::trim_white_space(name);
  if (trimmed.size() != kWindows.size())
    return HostOs::Mac;
  for (std::size_t i = 0; i < kWindows.size(); ++i) {
    if (ascii_lower(trimmed[i]) != kWindows[i])
      return HostOs::Mac;
  }
  return HostOs::Windows;
}

json::Result<std::uint8_t> read_modifiers(json::Value&& value) {
  return json::read_integer_in_range<std::uint8_t>(std::move(value), "modifiers");
}

std::uint8_t resolve_modifiers(std::uint8_t stored, HostOs host) {
  const std::uint8_t s = stored & kStoredMask;
  auto literal = static_cast<std::uint8_t>(s & kLiteralBelowCommand);
  if (host == HostOs::Windows) {
    if (s & kCommand)
      literal |= kControl;
    if (s & kPlatformKey)
      literal |= kCommand;
  } else if (s & (kCommand | kPlatformKey)) {
    literal |= kCommand;
  }
  return literal;
}

bool makes_shortcuts(std::uint8_t literal, HostOs host) {
  const std::uint8_t shortcut_bits =
      host == HostOs::Windows ? (kControl | kOption | kCommand) : (kControl | kCommand);
  return (literal & shortcut_bits) != 0;
}

std::string modifier_label(std::uint8_t stored, HostOs host) {
  const std::uint8_t s = stored & kStoredMask;
  std::string label;
  if (host == HostOs::Windows) {
    auto add = [&](std::string_view name) {
      if (!label.empty())
        label += '+';
      label += name;
    };
    if (s & (kControl | kCommand))
      add("Ctrl");
    if (s & kOption)
      add("Alt");
    if (s & kShift)
      add("Shift");
    if (s & kPlatformKey)
      add("Win");
    return label;
  }
  if (s & kControl)
    label += "\u2303";
  if (s & kOption)
    label += "\u2325";
  if (s & kShift)
    label += "\u21E7";
  if (s & (kCommand | kPlatformKey))
    label += "\u2318";
  return label;
}

Expected<std::uint32_t> modifiers_to_velmark(std::uint8_t literal) {
  if (literal >= kLiteralLimit) {
    return std::unexpected(StreamInputError::invalid_message(
        "modifiers " + std::to_string(literal) +
        " are not literal: only shift, control, option and command map to Velmark"));
  }
  return static_cast<std::uint32_t>(literal) << 1;
}

Expected<std::uint8_t> modifiers_from_velmark(std::uint32_t velmark) {
  if (velmark >= kVelmarkLimit) {
    return std::unexpected(StreamInputError::invalid_message(
        "Velmark modifier bits " + std::to_string(velmark) + " use bits other than 0 through 5"));
  }
  return static_cast<std::uint8_t>((velmark >> 1) & 15);
}

}  // namespace qel::modifiers
