#include "qel/wire.hpp"
#include "wire/messages_common.hpp"

#include <string>
#include <vector>

namespace qel::wire {
using detail::kMaxLiteralModifiers;

json::Result<KeyShortcutMessage> read_key_shortcut_message(json::Value&& value) {
  return json::read_described<KeyShortcutMessage>(std::move(value));
}

Expected<void> validate_key_shortcut(const KeyShortcutMessage& message) {
  if (message.modifiers > kMaxLiteralModifiers) {
    return std::unexpected(
        StreamInputError::invalid_message("modifiers " + std::to_string(message.modifiers) +
                                          " out of range for literal modifiers (0...15)"));
  }
  std::vector<std::string> problems;
  std::vector<std::string> unknown_names;
  key_spec_problem(message.key, "key", problems, unknown_names);
  // A structural problem wins over an unknown name.
  if (!problems.empty())
    return std::unexpected(StreamInputError::invalid_message(problems[0]));
  if (!unknown_names.empty()) {
    return std::unexpected(StreamInputError::invalid_message(unknown_names[0]));
  }
  return {};
}

Expected<KeyShortcutMessage> decode_key_shortcut(std::string_view text) {
  return detail::decode_message<KeyShortcutMessage>(text, validate_key_shortcut);
}

std::string encode_key_shortcut(const KeyShortcutMessage& message) {
  return json::text_of_described(message);
}

json::Value to_value(const KeyShortcutMessage& message) {
  return json::value_of_described(message);
}

}  // namespace qel::wire
