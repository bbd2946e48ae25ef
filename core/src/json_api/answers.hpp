// How a core operation's result becomes a method's answer, by its type, so that a row can name
// the operation itself.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "handle_table.hpp"
#include "hex.hpp"
#include "qel/error.hpp"
#include "qel/json.hpp"

namespace qel::json_api {

// A result that is a new object for the handle table: answered as {"handle": n}.
template <class Kind>
struct NewObject {
  using kind = Kind;
  std::shared_ptr<typename Kind::type> object;
};

// A new object of `Kind` built from `args`, for rows whose method makes one.
template <class Kind, class... A>
NewObject<Kind> make_object(A&&... args) {
  return {std::make_shared<typename Kind::type>(std::forward<A>(args)...)};
}

namespace answer_detail {

template <class T>
inline constexpr bool kIsExpected = false;
template <class T>
inline constexpr bool kIsExpected<Expected<T>> = true;

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool kIsNewObject = false;
template <class Kind>
inline constexpr bool kIsNewObject<NewObject<Kind>> = true;

// A type with a value form of its own, found beside the type.
template <class T>
concept HasValueForm = requires(const T& value) {
  { to_value(value) } -> std::convertible_to<json::Value>;
};

template <class T>
concept Bytes = std::ranges::contiguous_range<T> &&
    std::same_as<std::remove_cv_t<std::ranges::range_value_t<T>>, std::uint8_t>;

}  // namespace answer_detail

// The answer for a result that cannot fail:
//   json::Value, Object, Array  as they are
//   bool, integers              true/false, numbers (signed or unsigned as the type is)
//   text                        a string
//   std::optional<T>            null when empty, else T's answer
//   bytes (std::uint8_t ranges) a hex string, as byte payloads are taken
//   NewObject<Kind>             stored in the handle table, {"handle": n}
//   a type with a value form    its to_value(), found beside the type
//   other ranges                an array of the items' answers
template <class T>
json::Value to_answer(HandleTable& handles, T&& result) {
  using R = std::remove_cvref_t<T>;
  if constexpr (std::same_as<R, json::Value> || std::same_as<R, json::Object> ||
                std::same_as<R, json::Array>) {
    return json::Value(std::forward<T>(result));
  } else if constexpr (std::same_as<R, bool>) {
    return json::Value(result);
  } else if constexpr (std::integral<R> && std::is_signed_v<R>) {
    return json::Value::integer(result);
  } else if constexpr (std::integral<R>) {
    return json::Value::unsigned_integer(result);
  } else if constexpr (std::same_as<R, std::string>) {
    return json::Value(std::forward<T>(result));
  } else if constexpr (std::convertible_to<const R&, std::string_view>) {
    return json::Value(std::string_view(result));
  } else if constexpr (answer_detail::kIsOptional<R>) {
    if (!result)
      return json::Value();
    return to_answer(handles, *std::forward<T>(result));
  } else if constexpr (answer_detail::Bytes<R>) {
    return json::Value(bytes_to_hex(result));
  } else if constexpr (answer_detail::kIsNewObject<R>) {
    const std::uint64_t handle = handles.add<typename R::kind>(std::move(result.object));
    json::Object answer;
    answer.emplace("handle", json::Value::unsigned_integer(handle));
    return json::Value(std::move(answer));
  } else if constexpr (answer_detail::HasValueForm<R>) {
    return to_value(result);
  } else {
    static_assert(std::ranges::range<R>, "a result needs a value form (to_value) to be answered");
    json::Array items;
    if constexpr (std::ranges::sized_range<R>)
      items.reserve(std::ranges::size(result));
    for (auto&& item : result)
      items.push_back(to_answer(handles, item));
    return json::Value(std::move(items));
  }
}

// The answer for any result: an Expected's failure is the method's failure, and a success
// without a value answers null.
template <class T>
Expected<json::Value> answer(HandleTable& handles, T&& result) {
  using R = std::remove_cvref_t<T>;
  if constexpr (answer_detail::kIsExpected<R>) {
    if (!result)
      return std::unexpected(std::forward<T>(result).error());
    if constexpr (std::is_void_v<typename R::value_type>)
      return json::Value();
    else
      return to_answer(handles, *std::forward<T>(result));
  } else {
    return to_answer(handles, std::forward<T>(result));
  }
}

}  // namespace qel::json_api
