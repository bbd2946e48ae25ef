#include <bit>

#include "qel/json.hpp"

namespace qel::json {

Value Value::unsigned_integer(std::uint64_t n) {
  Value v;
  v.m_data = n;
  return v;
}

Value Value::integer(std::int64_t n) {
  Value v;
  if (n < 0) {
    v.m_data = n;
  } else {
    v.m_data = static_cast<std::uint64_t>(n);
  }
  return v;
}

Value Value::floating(double d) {
  Value v;
  v.m_data = d;
  return v;
}

bool Value::operator==(const Value& other) const {
  if (kind() != other.kind())
    return false;
  // Floats compare by bits so that -0.0 and 0.0 stay apart, as they do in text.
  if (kind() == Kind::Float) {
    return std::bit_cast<std::uint64_t>(as_float()) ==
           std::bit_cast<std::uint64_t>(other.as_float());
  }
  return m_data == other.m_data;
}

std::string JsonError::text() const {
  if (line == 0)
    return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::optional<Value> Seq::next() {
  if (m_next >= m_items.size())
    return std::nullopt;
  return std::move(m_items[m_next++]);
}

}  // namespace qel::json
