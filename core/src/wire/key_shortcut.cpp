#include "qel/wire.hpp"

#include <string>
#include <vector>


namespace qel::wire {
namespace {

constexpr std::uint8_t kMaxLiteralModifiers = 15;

}  // namespace

json::Result<KeyShortcutMessage> read_key_shortcut_message(json::Value&& value) {
  using json::Presence;
  KeyShortcutMessage message;
  const json::Field fields[] = {
      json::field<&read_key_spec>("key", message.key),
      json::field<&modifiers::read_modifiers>("modifiers", message.modifiers, Presence::Defaulted),
      json::field<&json::read_enum<KeyPhase>>("phase", message.phase, Presence::Defaulted),
      json::field<&json::Strict::read_bool>("repeat", message.auto_repeat, Presence::Defaulted),
  };
  auto read = json::Strict::read_record(std::move(value), "KeyShortcutMessage",
                                        json::UnknownMembers::Ignore, fields);
  if (!read)
    return std::unexpected(std::move(read.error()));
  return message;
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
  auto message = json::decode_strict<&read_key_shortcut_message>(text);
  if (!message) {
    return std::unexpected(StreamInputError::from_message_json_error(std::move(message.error())));
  }
  if (auto valid = validate_key_shortcut(*message); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return std::move(*message);
}

std::string encode_key_shortcut(const KeyShortcutMessage& message) {
  json::Writer writer;
  writer.begin_object();
  writer.key("key");
  write_key_spec(writer, message.key);
  writer.key("modifiers");
  writer.unsigned_integer(message.modifiers);
  writer.key("phase");
  writer.string(key_phase_name(message.phase));
  if (message.auto_repeat) {
    writer.key("repeat");
    writer.boolean(true);
  }
  writer.end_object();
  return std::move(writer).text();
}

json::Value to_value(const KeyShortcutMessage& message) {
  json::Object object;
  object.emplace("key", to_value(message.key));
  object.emplace("modifiers", json::Value::unsigned_integer(message.modifiers));
  object.emplace("phase", key_phase_name(message.phase));
  if (message.auto_repeat)
    object.emplace("repeat", json::Value(true));
  return json::Value(std::move(object));
}

}  // namespace qel::wire
