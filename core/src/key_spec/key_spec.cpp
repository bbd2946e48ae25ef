#include "qel/key_spec.hpp"

#include <string>
#include <vector>

#include "internal/quoted.hpp"
#include "qel/utf8.hpp"
#include "qel/wire.hpp"

namespace qel::wire {
namespace {

// Characters are counted as UTF-16 code units, as the tablet measures them: one scalar value
// below U+10000 counts 1, one above counts 2. A byte that is not UTF-8 counts 1.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = unicode::utf8_sequence_length(text, pos);
    if (length == 0) {
      ++units;
      ++pos;
      continue;
    }
    units += length == 4 ? 2 : 1;
    pos += length;
  }
  return units;
}

// A spec's texts count only when present and not empty.
bool has_text(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

json::Result<std::uint16_t> read_hid(json::Value&& value) {
  return json::read_integer_in_range<std::uint16_t>(std::move(value), "hid", " 0...65535");
}

std::optional<std::string_view> KeySpec::char_value() const {
  if (!has_text(character))
    return std::nullopt;
  return std::string_view(*character);
}

std::optional<std::string_view> KeySpec::named_value() const {
  if (!has_text(named))
    return std::nullopt;
  return std::string_view(*named);
}

std::optional<keys::NamedKey> KeySpec::named_key() const {
  const auto name = named_value();
  if (!name)
    return std::nullopt;
  return keys::named_key_from_name(*name);
}

std::optional<std::uint16_t> KeySpec::fallback_hid() const {
  if (hid)
    return hid;
  const auto key = named_key();
  if (!key)
    return std::nullopt;
  return keys::named_key_hid(*key);
}

KeySpec KeySpec::from_named(keys::NamedKey key) {
  KeySpec spec;
  spec.named = std::string(keys::named_key_name(key));
  return spec;
}

void key_spec_problem(const KeySpec& spec, std::string_view path,
                      std::vector<std::string>& problems, std::vector<std::string>& unknown_names) {
  const std::string prefix = std::string(path) + ": ";
  const auto character = spec.char_value();
  const auto named = spec.named_value();
  if (character) {
    if (named)
      problems.push_back(prefix + "key has both char and named");
    // Two units pass: a letter with a combining accent, or a character outside the BMP.
    if (utf16_length(*character) > 2) {
      problems.push_back(prefix + "key char " + json::quoted(*character) +
                         " is longer than one character");
    }
  } else if (!named && !spec.hid) {
    problems.push_back(prefix + "key has neither char, named nor hid");
  }
  if (named && !keys::named_key_from_name(*named)) {
    unknown_names.push_back(prefix + "unknown named key " + json::quoted(*named));
  }
}

json::Result<KeySpec> read_key_spec(json::Value&& value) {
  return json::read_described<KeySpec>(std::move(value));
}

void write_json(json::Writer& writer, const KeySpec& spec) {
  json::write_described(writer, spec);
}

json::Value to_value(const KeySpec& spec) {
  return json::value_of_described(spec);
}

}  // namespace qel::wire
