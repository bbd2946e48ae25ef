#include <utility>

#include "qel/typing.hpp"

namespace qel::typing {

json::Value to_value(const OutgoingInput& input) {
  json::Object object;
  object.emplace("type", json::Value(kOutgoingInputNames[input.index()]));
  if (const auto* text = std::get_if<wire::TextMessage>(&input))
    object.emplace("message", wire::to_value(*text));
  else if (const auto* shortcut = std::get_if<wire::KeyShortcutMessage>(&input))
    object.emplace("message", wire::to_value(*shortcut));
  else if (const auto* packet = std::get_if<wire::KeyPacket>(&input))
    object.emplace("packet", wire::to_value(*packet));
  return json::Value(std::move(object));
}

json::Value to_value(const RoutedInput& routed) {
  json::Array messages;
  messages.reserve(routed.messages.size());
  for (const OutgoingInput& input : routed.messages)
    messages.push_back(to_value(input));
  json::Object object;
  object.emplace("messages", json::Value(std::move(messages)));
  object.emplace("unsent", json::Value(routed.unsent));
  return json::Value(std::move(object));
}

json::Value to_value(const LatchRoute& route) {
  json::Object object;
  if (const auto* text = std::get_if<wire::TextMessage>(&route)) {
    object.emplace("text", json::Value(text->text));
  } else {
    json::Array taps;
    for (const wire::KeyShortcutMessage& tap : std::get<Shortcuts>(route).taps)
      taps.push_back(wire::to_value(tap));
    object.emplace("shortcuts", json::Value(std::move(taps)));
  }
  return json::Value(std::move(object));
}

}  // namespace qel::typing
