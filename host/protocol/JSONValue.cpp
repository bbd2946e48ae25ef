/*
 * Converts between the parsed JSON value of the json library and a tree of variants, and back. It
 * also gives that tree its equality and its compact text. fromJSON and toJSON recurse through
 * arrays and objects. A number that cannot be written makes the whole toJSON fail, and jsonString
 * turns that failure into "null".
 */
#include "protocol/JSONValue.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/UnicodeText.hpp"

namespace qel::host {

using platform::canonicallyEqual;

JSONValue JSONValue::fromJSON(const json::Value& value) {
  using Kind = json::Value::Kind;
  switch (value.kind()) {
    case Kind::Null:
      return JSONValue();
    case Kind::Boolean:
      return JSONValue(Variant(value.as_bool()));
    case Kind::Unsigned:
      // Unsigned values above INT64_MAX become doubles, exact for 2^63 but rounded for many larger
      // values.
      if (value.as_unsigned() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return JSONValue(Variant(static_cast<std::int64_t>(value.as_unsigned())));
      return JSONValue(Variant(static_cast<double>(value.as_unsigned())));
    case Kind::Negative:
      return JSONValue(Variant(value.as_negative()));
    case Kind::Float:
      return JSONValue(Variant(value.as_float()));
    case Kind::String:
      return JSONValue(Variant(value.as_string()));
    case Kind::Array: {
      Array items;
      items.reserve(value.as_array().size());
      for (const auto& item : value.as_array())
        items.push_back(fromJSON(item));
      return JSONValue(Variant(std::move(items)));
    }
    case Kind::Object: {
      Object members;
      // emplace keeps the first entry of any repeated name.
      for (const auto& [name, member] : value.as_object())
        members.emplace(name, fromJSON(member));
      return JSONValue(Variant(std::move(members)));
    }
  }
  // Reached only for a kind outside the cases above.
  return JSONValue();
}

std::optional<json::Value> JSONValue::toJSON() const {
  return std::visit(
      [](const auto& v) -> std::optional<json::Value> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::same_as<T, bool>) {
          return json::Value(v);
        } else if constexpr (std::same_as<T, std::int64_t>) {
          return json::Value::integer(v);
        } else if constexpr (std::same_as<T, double>) {
          // One non-finite number anywhere makes the whole tree unwritable; the nullopt passes up
          // through every enclosing array and object.
          if (!std::isfinite(v))
            return std::nullopt;
          return json::Value::floating(v);
        } else if constexpr (std::same_as<T, std::string>) {
          return json::Value(v);
        } else if constexpr (std::same_as<T, Array>) {
          json::Array items;
          items.reserve(v.size());
          for (const auto& item : v) {
            auto written = item.toJSON();
            if (!written)
              return std::nullopt;
            items.push_back(std::move(*written));
          }
          return json::Value(std::move(items));
        } else if constexpr (std::same_as<T, Object>) {
          json::Object members;
          for (const auto& [name, member] : v) {
            auto written = member.toJSON();
            if (!written)
              return std::nullopt;
            // The map's keys are distinct, so this never overwrites a member written earlier in
            // this loop.
            members.insert_or_assign(name, std::move(*written));
          }
          return json::Value(std::move(members));
        } else {
          return json::Value(nullptr);
        }
      },
      m_value);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  // Different alternatives never compare equal, so integer 1 and double 1.0 differ.
  if (a.m_value.index() != b.m_value.index())
    return false;
  return std::visit(
      [&b](const auto& left) -> bool {
        using T = std::decay_t<decltype(left)>;
        // Safe because the indexes were checked equal above.
        const T& right = std::get<T>(b.m_value);
        if constexpr (std::same_as<T, std::string>) {
          return canonicallyEqual(left, right);
        } else if constexpr (std::same_as<T, JSONValue::Object>) {
          if (left.size() != right.size())
            return false;
          for (const auto& [name, value] : left) {
            auto match = right.find(name);
            if (match == right.end()) {
              // The same name in another normalisation form is the same member.
              match = std::find_if(right.begin(), right.end(), [&name](const auto& member) {
                return canonicallyEqual(name, member.first);
              });
            }
            if (match == right.end() || !(value == match->second))
              return false;
          }
          return true;
        } else {
          return left == right;  // doubles: NaN equals nothing, 0.0 equals -0.0
        }
      },
      a.m_value);
}

std::string jsonString(const JSONValue& value) {
  // The tree is converted again on each call; a failure is returned as the literal text "null".
  auto written = value.toJSON();
  if (!written)
    return "null";
  return json::to_compact_text(*written);
}

}  // namespace qel::host
