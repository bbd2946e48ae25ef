/*
 * Implements DefaultsValue's read helpers and its tagged JSON text form. encodeTaggedValue walks
 * the variant with toTagged, which builds one single-member object per value and recurses into
 * arrays, then writes it as compact text. decodeTaggedValue parses the text, and fromTagged
 * accepts a value only when its tag matches the JSON kind, so a round trip gives back the same
 * kind. Non-finite doubles are carried as texts because JSON has no number for them.
 */
#include "platform/DefaultsValue.hpp"

#include <cmath>
#include <limits>

#include "base/Base64.hpp"
#include "qel/json.hpp"

namespace qel::host::platform {

std::optional<double> DefaultsValue::number() const {
  // Integers widen to double, so one above 2^53 may lose its lowest digit: 2^53+1 reads as 2^53.
  if (const auto* i = get<std::int64_t>())
    return static_cast<double>(*i);
  if (const auto* d = get<double>())
    return *d;
  return std::nullopt;
}

std::string_view DefaultsValue::kindName() const {
  // The names follow the order of the variant's alternatives, so index() picks the matching one; a
  // new alternative needs its name in the same place here.
  constexpr std::string_view kNames[] = {"boolean", "integer", "number", "string", "data", "array"};
  return kNames[m_value.index()];
}

namespace {

json::Value toTagged(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> json::Value {
        using T = std::decay_t<decltype(v)>;
        json::Object tagged;
        // Each alternative becomes an object with exactly one member, keyed by the letter that
        // fromTagged checks.
        if constexpr (std::same_as<T, bool>) {
          tagged.emplace("b", json::Value(v));
        } else if constexpr (std::same_as<T, std::int64_t>) {
          tagged.emplace("i", json::Value::integer(v));
        } else if constexpr (std::same_as<T, double>) {
          // NaN and the infinities have no JSON number, so they are written as the texts that
          // fromTagged turns back into them.
          if (std::isnan(v))
            tagged.emplace("d", json::Value("nan"));
          else if (std::isinf(v))
            tagged.emplace("d", json::Value(v > 0 ? "inf" : "-inf"));
          else
            tagged.emplace("d", json::Value::floating(v));
        } else if constexpr (std::same_as<T, std::string>) {
          tagged.emplace("s", json::Value(v));
        } else if constexpr (std::same_as<T, base::Bytes>) {
          // Bytes are written as base64 text.
          tagged.emplace("x", json::Value(base::base64Encode(v)));
        } else {
          json::Array items;
          items.reserve(v.size());
          // Each element is tagged on its own, so an array of mixed kinds such as
          // [{"i":1},{"s":"x"}] keeps every element's kind.
          for (const auto& item : v)
            items.push_back(toTagged(item));
          tagged.emplace("a", json::Value(std::move(items)));
        }
        return json::Value(std::move(tagged));
      },
      value.variant());
}

// The value made in place: moving a just-made DefaultsValue into the optional trips GCC 12's
// -Wmaybe-uninitialized inside std::variant's move under the sanitizers.
template <class T>
std::optional<DefaultsValue> made(T&& value) {
  return std::optional<DefaultsValue>(std::in_place, std::forward<T>(value));
}

std::optional<DefaultsValue> fromTagged(const json::Value& value) {
  // Anything but an object with exactly one member is not a tagged value: a bare 5 or
  // {"i":1,"s":"x"} gives none.
  if (value.kind() != json::Value::Kind::Object || value.as_object().size() != 1)
    return std::nullopt;
  const auto& [tag, inner] = *value.as_object().begin();
  using Kind = json::Value::Kind;
  if (tag == "b" && inner.kind() == Kind::Boolean)
    return made(inner.as_bool());
  if (tag == "i") {
    // An integer tag takes any negative number, but an unsigned one only up to the int64 maximum;
    // 2^63 would not fit, and {"i":1.5} gives none as well.
    if (inner.kind() == Kind::Negative)
      return made(inner.as_negative());
    if (inner.kind() == Kind::Unsigned &&
        inner.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return made(static_cast<std::int64_t>(inner.as_unsigned()));
    return std::nullopt;
  }
  if (tag == "d") {
    // A floating tag also takes an integral JSON number, so {"d":2} reads as 2.0 instead of none.
    switch (inner.kind()) {
      case Kind::Float:
        return made(inner.as_float());
      case Kind::Unsigned:
        return made(static_cast<double>(inner.as_unsigned()));
      case Kind::Negative:
        return made(static_cast<double>(inner.as_negative()));
      // Only the three texts written for non-finite values are accepted; any other text, such as
      // "1.5", gives none.
      case Kind::String:
        if (inner.as_string() == "nan")
          return made(std::numeric_limits<double>::quiet_NaN());
        if (inner.as_string() == "inf")
          return made(std::numeric_limits<double>::infinity());
        if (inner.as_string() == "-inf")
          return made(-std::numeric_limits<double>::infinity());
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  if (tag == "s" && inner.kind() == Kind::String)
    return made(inner.as_string());
  if (tag == "x" && inner.kind() == Kind::String) {
    // Text that is not valid base64 makes the whole value unreadable instead of giving empty data.
    auto decoded = base::base64Decode(inner.as_string());
    if (!decoded)
      return std::nullopt;
    return made(std::move(*decoded));
  }
  if (tag == "a" && inner.kind() == Kind::Array) {
    DefaultsValue::Array items;
    items.reserve(inner.as_array().size());
    for (const auto& item : inner.as_array()) {
      // One unreadable element fails the whole array, so an array never comes back shorter than it
      // was stored.
      auto read = fromTagged(item);
      if (!read)
        return std::nullopt;
      items.push_back(std::move(*read));
    }
    return made(std::move(items));
  }
  // Unknown tags, and tags whose inner kind does not match, such as {"b":1}, end here.
  return std::nullopt;
}

}  // namespace

std::string encodeTaggedValue(const DefaultsValue& value) {
  // Compact text keeps the value on one line, as a store that holds only texts needs.
  return json::to_compact_text(toTagged(value));
}

std::optional<DefaultsValue> decodeTaggedValue(std::string_view text) {
  // Text that does not parse as JSON gives none before any tag is looked at.
  auto parsed = json::parse_value(text);
  if (!parsed)
    return std::nullopt;
  return fromTagged(*parsed);
}

}  // namespace qel::host::platform
