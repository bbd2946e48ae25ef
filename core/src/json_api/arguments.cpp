#include "arguments.hpp"

#include "hex.hpp"

namespace qel::json_api {

std::optional<json::Value> Arguments::take(std::string_view name) {
  auto found = m_members.find(name);
  if (found == m_members.end())
    return std::nullopt;
  auto node = m_members.extract(found);
  return std::move(node.mapped());
}

StreamInputError Arguments::missing(std::string_view name) {
  return StreamInputError::invalid_arguments("missing argument " + std::string(name));
}

StreamInputError Arguments::unreadable(std::string_view name, const json::JsonError& error) {
  return StreamInputError::invalid_arguments("argument " + std::string(name) + ": " + error.text());
}

Expected<std::string> Arguments::json_text(std::string_view name) {
  auto value = take(name);
  if (!value)
    return std::unexpected(missing(name));
  if (value->kind() == json::Value::Kind::String)
    return std::move(value->as_string());
  return json::to_compact_text(*value);
}

Expected<std::vector<std::uint8_t>> Arguments::hex(std::string_view name) {
  QEL_TRY(text, required<json::Strict::read_string>(name));
  return hex_to_bytes(text);
}

}  // namespace qel::json_api
