#include "qel/json_api.hpp"

#include "qel/internal/json_api_table.hpp"
#include "qel/internal/unicode.hpp"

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
  auto text = required<json::Strict::read_string>(name);
  if (!text)
    return std::unexpected(std::move(text.error()));
  return hex_to_bytes(*text);
}

Expected<std::string> JsonApi::call(std::string_view method, std::string_view args) {
  json::Object members;
  const std::string_view trimmed = unicode::trim_white_space(args);
  if (!trimmed.empty()) {
    auto parsed = json::parse_value(trimmed);
    if (!parsed)
      return std::unexpected(StreamInputError::from_json_error(parsed.error()));
    if (parsed->kind() != json::Value::Kind::Object) {
      return std::unexpected(
          StreamInputError::invalid_arguments("arguments must be a JSON object"));
    }
    members = std::move(parsed->as_object());
  }
  const Method run = find_method(method);
  if (run == nullptr)
    return std::unexpected(StreamInputError::unknown_method(std::string(method)));
  Arguments arguments(std::move(members));
  auto result = run(*this, arguments);
  if (!result)
    return std::unexpected(std::move(result.error()));
  return json::to_compact_text(*result);
}

std::uint64_t JsonApi::live_objects() const {
  std::lock_guard lock(m_mutex);
  return m_objects.size();
}

json::Value JsonApi::register_entry(ObjectKind kind, std::shared_ptr<void> object) {
  // Numbers are taken outside the lock: unique across threads, though two racing registrations
  // may enter the table in either order.
  const std::uint64_t handle = m_next_handle.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(m_mutex);
    m_objects.insert_or_assign(handle, Entry{kind, std::move(object)});
  }
  json::Object answer;
  answer.emplace("handle", json::Value::unsigned_integer(handle));
  return answer;
}

std::shared_ptr<void> JsonApi::find_entry(std::uint64_t handle, ObjectKind kind) const {
  std::lock_guard lock(m_mutex);
  auto found = m_objects.find(handle);
  if (found == m_objects.end() || found->second.kind != kind)
    return nullptr;
  return found->second.object;
}

bool JsonApi::release_handle(std::uint64_t handle) {
  std::lock_guard lock(m_mutex);
  auto found = m_objects.find(handle);
  if (found == m_objects.end())
    return false;
  m_objects.erase(found);
  return true;
}

StreamInputError reader_failure(const json::JsonError& error) {
  return StreamInputError::invalid_message(error.text());
}

}  // namespace qel::json_api
