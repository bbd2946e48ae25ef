#include <algorithm>
#include <optional>
#include <utility>

#include "internal/unicode.hpp"
#include "qel/keys.hpp"
#include "qel/typing.hpp"

namespace qel::typing {
namespace {

using modifiers::HostOs;
using wire::KeyPacket;
using wire::KeyPhase;
using wire::KeyShortcutMessage;
using wire::KeySpec;

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::uint16_t kHidBackspace = 0x2A;

// The scalar values of `text` in order, each with the bytes it came from; a byte that does not
// start a well-formed sequence stands for U+FFFD on its own.
template <class Visit>
void for_each_scalar(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = unicode::utf8_sequence_length(text, pos);
    if (length == 0) {
      visit(kReplacementCharacter, std::string_view{});
      ++pos;
      continue;
    }
    visit(unicode::decode_utf8(text, pos, length), text.substr(pos, length));
    pos += length;
  }
}

bool is_capital(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && unicode::is_uppercase(c));
}

std::string utf8(char32_t c) {
  std::string out;
  unicode::append_utf8(out, c);
  return out;
}

KeySpec named(keys::NamedKey key) {
  return KeySpec::from_named(key);
}

KeySpec with_char(std::string character) {
  KeySpec key;
  key.character = std::move(character);
  return key;
}

KeyShortcutMessage tap(KeySpec key, std::uint8_t literal) {
  return KeyShortcutMessage{std::move(key), literal, KeyPhase::Tap, false};
}

// One character's tap and the text the caller gave for it, which is what a host that cannot
// receive the key is told about (not the small letter the tap carries).
struct CharacterTap {
  KeyShortcutMessage tap;
  std::string given;
};

std::vector<CharacterTap> character_taps(std::string_view text, std::uint8_t literal) {
  std::vector<CharacterTap> taps;
  bool after_carriage_return = false;
  for_each_scalar(text, [&](char32_t c, std::string_view bytes) {
    const bool line_feed_of_crlf = after_carriage_return && c == U'\n';
    after_carriage_return = c == U'\r';
    if (line_feed_of_crlf)
      return;
    std::string given = bytes.empty() ? utf8(c) : std::string(bytes);
    if (c == U'\t') {
      taps.push_back({tap(named(keys::NamedKey::Tab), literal), std::move(given)});
      return;
    }
    if (c == U'\n' || c == U'\r') {
      taps.push_back({tap(named(keys::NamedKey::Return), literal), std::move(given)});
      return;
    }
    std::string lower;
    unicode::append_lower(lower, c);
    const std::string own = utf8(c);
    if (lower == own) {
      taps.push_back({tap(with_char(own), literal), std::move(given)});
      return;
    }
    const std::uint8_t shifted = is_capital(c) ? (literal | modifiers::kShift) : literal;
    taps.push_back({tap(with_char(std::move(lower)), shifted), std::move(given)});
  });
  return taps;
}

void append_packets(std::vector<OutgoingInput>& out, std::uint16_t usage, std::uint8_t literal,
                    KeyPhase phase) {
  if (phase != KeyPhase::Up)
    out.emplace_back(KeyPacket{true, usage, literal});
  if (phase != KeyPhase::Down)
    out.emplace_back(KeyPacket{false, usage, literal});
}

// The key as packets at its US position, for a host without keyShortcut. False, with nothing
// appended, when the key has no position to press.
bool append_us_key(std::vector<OutgoingInput>& out, const KeySpec& key, std::uint8_t literal,
                   KeyPhase phase) {
  std::optional<std::uint16_t> usage;
  if (const auto character = key.char_value()) {
    if (const auto us = keys::us_key_for_char(*character)) {
      usage = us->hid;
      if (us->shift)
        literal |= modifiers::kShift;
    } else {
      usage = key.hid;
    }
  } else {
    usage = key.fallback_hid();
  }
  if (!usage)
    return false;
  append_packets(out, *usage, literal, phase);
  return true;
}

// The small letters of a key whose character is capitals only, as "AB" is; none for anything
// else, as "Ab", "1" or "ß" are.
std::optional<std::string> lowered_capitals(std::string_view character) {
  std::string lower;
  bool all_capitals = true;
  for_each_scalar(character, [&](char32_t c, std::string_view bytes) {
    all_capitals = all_capitals && !bytes.empty() && is_capital(c);
    unicode::append_lower(lower, c);
  });
  if (!all_capitals || lower == character)
    return std::nullopt;
  return lower;
}

std::uint8_t literal_for(std::uint8_t stored, HostOs host) {
  return modifiers::resolve_modifiers(stored, host);
}

}  // namespace

std::vector<KeyShortcutMessage> text_to_key_shortcuts(std::string_view text, std::uint8_t literal) {
  std::vector<KeyShortcutMessage> out;
  for (CharacterTap& t : character_taps(text, literal))
    out.push_back(std::move(t.tap));
  return out;
}

RoutedInput route_text(std::string_view text, std::uint32_t replace_before, std::uint8_t latched,
                       std::uint8_t held, HostOs host, const HostCapabilities& capabilities) {
  const std::uint8_t literal = literal_for(latched | held, host);
  RoutedInput routed;
  if (capabilities.text_input && !modifiers::makes_shortcuts(literal, host)) {
    if (!text.empty() || replace_before != 0)
      routed.messages.emplace_back(wire::TextMessage{std::string(text), replace_before});
    return routed;
  }
  const std::uint32_t deletions = std::min(replace_before, kMaxReplaceBefore);
  for (std::uint32_t i = 0; i < deletions; ++i) {
    if (capabilities.key_shortcut)
      routed.messages.emplace_back(tap(named(keys::NamedKey::Backspace), 0));
    else
      append_packets(routed.messages, kHidBackspace, 0, KeyPhase::Tap);
  }
  for (CharacterTap& t : character_taps(text, literal)) {
    if (capabilities.key_shortcut) {
      routed.messages.emplace_back(std::move(t.tap));
    } else if (!append_us_key(routed.messages, t.tap.key, t.tap.modifiers, KeyPhase::Tap)) {
      routed.unsent += t.given;
    }
  }
  return routed;
}

RoutedInput route_key(const KeySpec& key, KeyPhase phase, bool auto_repeat, std::uint8_t requested,
                      std::uint8_t latched, std::uint8_t held, HostOs host,
                      const HostCapabilities& capabilities) {
  std::uint8_t literal = literal_for(requested | latched | held, host);
  KeySpec sent = key;
  if (const auto character = key.char_value()) {
    if (auto lower = lowered_capitals(*character)) {
      sent.character = std::move(*lower);
      literal |= modifiers::kShift;
    }
  }
  RoutedInput routed;
  if (capabilities.key_shortcut) {
    const bool repeats = phase == KeyPhase::Down && auto_repeat;
    routed.messages.emplace_back(KeyShortcutMessage{std::move(sent), literal, phase, repeats});
    return routed;
  }
  if (!append_us_key(routed.messages, sent, literal, phase)) {
    if (const auto character = key.char_value())
      routed.unsent = *character;
    else if (const auto name = key.named_value())
      routed.unsent = *name;
  }
  return routed;
}

LatchRoute key_latch_route(std::string_view text, std::uint8_t latched, std::uint8_t held,
                           HostOs host) {
  const std::uint8_t literal = literal_for(latched | held, host);
  if (modifiers::makes_shortcuts(literal, host))
    return Shortcuts{text_to_key_shortcuts(text, literal)};
  return wire::TextMessage{std::string(text), 0};
}

std::uint8_t key_latch_merge(std::uint8_t requested, std::uint8_t latched, std::uint8_t held,
                             HostOs host) {
  return literal_for(requested | latched | held, host);
}

}  // namespace qel::typing
