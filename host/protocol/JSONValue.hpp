// A general JSON tree for host records that carry JSON of the core's inside them (the notices
// and the source of the server state), with the equality and text form those records need.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "qel/json.hpp"

namespace qel::host {

class JSONValue {
 public:
  using Array = std::vector<JSONValue>;
  using Object = std::map<std::string, JSONValue>;  // member order carries no meaning
  struct Null {
    bool operator==(const Null&) const = default;
  };
  using Variant = std::variant<bool, std::int64_t, double, std::string, Array, Object, Null>;

  JSONValue() : m_value(Null{}) {}
  explicit JSONValue(Variant value) : m_value(std::move(value)) {}

  const Variant& variant() const { return m_value; }

  // From one parsed JSON value: a number that fits a signed 64-bit integer and was written
  // without a fraction or exponent is an integer, any other number a floating number.
  static JSONValue fromJSON(const json::Value& value);
  // The value for a JSON writer; none when a number in the tree is not finite.
  std::optional<json::Value> toJSON() const;

  // Same case and equal payloads: floating numbers compare as numbers (NaN equals nothing, 0.0
  // equals -0.0), texts by canonical equivalence, objects by their members whatever the order.
  // The integer 1 and the floating number 1.0 are not equal.
  friend bool operator==(const JSONValue& a, const JSONValue& b);

 private:
  Variant m_value;
};

// The compact JSON text of `value`, or "null" when it cannot be written (a non-finite number).
std::string jsonString(const JSONValue& value);

}  // namespace qel::host
