// What every JSON record of the control link shares: one JSON object per payload, members by
// name, unknown members ignored, optional members left out when absent and read as absent when
// missing or null; byte strings as Base64 text. Records describe their members once (the core's
// record descriptions) and the reader, the writer and the checks below follow from that.
//
// Sizes and counts a peer sends are read through the range readers here, so that a value no
// screen or curve can have is refused like any malformed record instead of wrapping later.
// Pure functions; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/LinkPayloads.hpp"
#include "qel/enum_names.hpp"
#include "qel/json.hpp"
#include "qel/json_record.hpp"

namespace qel::host::protocol {

// The largest width or height, in pixels or points, that a record may carry.
inline constexpr std::int64_t kMaxScreenSide = 16384;

// The longest name or identifier a peer may give (a device's name and id, a pairing code), in
// bytes: a tablet's own are far shorter, and whatever is kept of them stays small.
inline constexpr std::size_t kMaxIdentityBytes = 256;

// A name usable as a template argument, for the texts of the range readers.
template <std::size_t N>
struct MemberName {
  char text[N]{};
  constexpr MemberName(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace detail {
json::JsonError outOfRange(std::string_view name, const json::Value& found, std::int64_t min,
                           std::int64_t max);
json::Result<double> readNumberInRange(json::Value&& value, std::string_view name, std::int64_t min,
                                       std::int64_t max);
json::Result<std::string> readTextUpTo(json::Value&& value, std::string_view name,
                                       std::size_t maxBytes);
}  // namespace detail

// An integer from Min to Max; outside it "<name> <value> out of range (Min to Max)".
template <MemberName Name, std::int64_t Min, std::int64_t Max>
json::Result<std::int64_t> readIntegerIn(json::Value&& value) {
  return json::read_integer_in_range(
      std::move(value), Min, Max, Name.view(),
      " (" + std::to_string(Min) + " to " + std::to_string(Max) + ")");
}

// A number from Min to Max, the same way.
template <MemberName Name, std::int64_t Min, std::int64_t Max>
json::Result<double> readNumberIn(json::Value&& value) {
  return detail::readNumberInRange(std::move(value), Name.view(), Min, Max);
}

// A text of at most MaxBytes bytes; a longer one "<name> is <n> bytes long, more than <MaxBytes>".
template <MemberName Name, std::size_t MaxBytes>
json::Result<std::string> readTextUpTo(json::Value&& value) {
  return detail::readTextUpTo(std::move(value), Name.view(), MaxBytes);
}

// A signed 32-bit integer (process ids).
template <MemberName Name>
json::Result<std::int32_t> readInt32(json::Value&& value) {
  return json::read_integer_in_range<std::int32_t>(std::move(value), Name.view());
}

// A closed string enumeration: exactly one of its wire names, and nothing but a string.
template <NamedEnum E>
json::Result<E> readStringEnum(json::Value&& value) {
  if (value.kind() != json::Value::Kind::String)
    return std::unexpected(json::invalid_type(value, "a string"));
  return json::read_enum<E>(std::move(value));
}

// The record and the type of a member pointer.
template <auto Pointer>
struct MemberOf;
template <class R, class M, M R::*Pointer>
struct MemberOf<Pointer> {
  using Record = R;
  using Type = M;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Signed 64-bit integers, and optional ones.
inline json::Result<std::int64_t> readInt64(json::Value&& value) {
  return json::Strict::read_i64(std::move(value));
}
inline json::Result<std::optional<std::int64_t>> readOptionalInt64(json::Value&& value) {
  return json::Strict::read_optional<&readInt64>(std::move(value));
}

// For records read leniently: a null member reads as the member's default (the value of a
// default-made record), anything else through `Reader`.
template <auto Pointer, auto Reader>
auto readNullAsDefault(json::Value&& value) -> json::Result<typename MemberOf<Pointer>::Type> {
  using Record = typename MemberOf<Pointer>::Record;
  if (value.is_null())
    return Record{}.*Pointer;
  return Reader(std::move(value));
}
template <auto Pointer>
auto readNullAsDefault(json::Value&& value) -> json::Result<typename MemberOf<Pointer>::Type> {
  using Type = typename MemberOf<Pointer>::Type;
  return readNullAsDefault<Pointer, &json::DefaultReader<Type>::read>(std::move(value));
}

// Bytes written as Base64 text (base/Base64.hpp: canonical text only).
struct ByteString {
  Bytes bytes;
  bool operator==(const ByteString&) const = default;
};
json::Result<ByteString> readByteString(json::Value&& value);
void write_json(json::Writer& writer, const ByteString& value);
json::Value to_value(const ByteString& value);

// Whether every number of a record can be written as JSON (none is infinite or NaN).
template <class T>
bool isRepresentable(const T& value) {
  if constexpr (std::floating_point<T>) {
    return std::isfinite(value);
  } else if constexpr (kIsOptional<T>) {
    return !value || isRepresentable(*value);
  } else if constexpr (std::same_as<T, std::string> || std::same_as<T, ByteString>) {
    return true;
  } else if constexpr (requires { value.begin(); }) {
    return std::ranges::all_of(value, [](const auto& item) { return isRepresentable(item); });
  } else if constexpr (json::Described<T>) {
    bool ok = true;
    std::apply(
        [&](const auto&... entry) {
          ((ok = ok && isRepresentable(value.*(std::remove_cvref_t<decltype(entry)>::pointer))),
           ...);
        },
        json::description_of<T>.entries);
    return ok;
  } else {
    return true;
  }
}

// The payload of a record: its compact JSON text, or none when a number in it cannot be
// written (the sender then sends nothing).
template <json::Described R>
std::optional<Bytes> encodeRecord(const R& record) {
  if (!isRepresentable(record))
    return std::nullopt;
  const std::string text = json::text_of_described(record);
  return Bytes(text.begin(), text.end());
}

// The text of a record, the same way.
template <json::Described R>
std::optional<std::string> recordText(const R& record) {
  if (!isRepresentable(record))
    return std::nullopt;
  return json::text_of_described(record);
}

// Parses a payload and reads it as `R` under the record's own rules. Failures carry the parser's
// or the reader's text; logging them is the caller's business.
template <class R>
json::Result<R> decodeRecord(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  return json::decode_strict<&R::read>(text);
}

}  // namespace qel::host::protocol

template <>
struct qel::json::DefaultReader<qel::host::protocol::ByteString> {
  static Result<qel::host::protocol::ByteString> read(Value&& v) {
    return qel::host::protocol::readByteString(std::move(v));
  }
};
