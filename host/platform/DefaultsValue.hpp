// The typed values that the settings stores keep: a boolean, an integer, a floating number, a
// text, a byte string or an array of these. A value comes back as the kind it was stored as, also
// after a restart, so that "is a boolean", "is a number", "every element is a number" and "is
// data" can be asked of it.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::platform {

class DefaultsValue {
 public:
  using Array = std::vector<DefaultsValue>;
  using Variant = std::variant<bool, std::int64_t, double, std::string, base::Bytes, Array>;

  DefaultsValue(bool value) : m_value(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) DefaultsValue(T value)
      : m_value(static_cast<std::int64_t>(value)) {}
  DefaultsValue(double value) : m_value(value) {}
  DefaultsValue(std::string value) : m_value(std::move(value)) {}
  DefaultsValue(std::string_view value) : m_value(std::string(value)) {}
  DefaultsValue(const char* value) : m_value(std::string(value)) {}
  DefaultsValue(base::Bytes value) : m_value(std::move(value)) {}
  DefaultsValue(Array value) : m_value(std::move(value)) {}

  const Variant& variant() const { return m_value; }

  template <class T>
  const T* get() const {
    return std::get_if<T>(&m_value);
  }
  const bool* boolean() const { return get<bool>(); }
  const std::string* string() const { return get<std::string>(); }
  const base::Bytes* data() const { return get<base::Bytes>(); }
  const Array* array() const { return get<Array>(); }
  // An integer or a floating number, as a double.
  std::optional<double> number() const;

  // "boolean", "integer", "number", "string", "data", "array": for log lines.
  std::string_view kindName() const;

  bool operator==(const DefaultsValue&) const = default;

 private:
  Variant m_value;
};

// A value as one line of tagged JSON text, which keeps its kind in stores that keep only texts
// (an INI file): {"b":true}, {"i":5}, {"d":1.5}, {"s":"text"}, {"x":"<base64>"}, {"a":[...]}.
// Non-finite numbers are kept as {"d":"nan"}, {"d":"inf"}, {"d":"-inf"}.
std::string encodeTaggedValue(const DefaultsValue& value);
// None for text that is not a tagged value (hand-edited or foreign).
std::optional<DefaultsValue> decodeTaggedValue(std::string_view text);

}  // namespace qel::host::platform
