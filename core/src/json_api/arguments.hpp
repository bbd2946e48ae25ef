// The arguments of one method call, read by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel/detail/try.hpp"
#include "qel/error.hpp"
#include "qel/json.hpp"

namespace qel::json_api {

// The members of the parsed args object, each read by name with one reader. Reading an argument
// takes it out, so every argument is read once. A reader's failure is InvalidArguments,
// "missing argument <name>" or "argument <name>: <the reader's message>".
class Arguments {
 public:
  explicit Arguments(json::Object members) : m_members(std::move(members)) {}

  // A required argument read with `Reader`; absent fails, null is read like any value.
  template <auto Reader>
  Expected<json::ReaderValue<Reader>> required(std::string_view name) {
    auto value = take(name);
    if (!value)
      return std::unexpected(missing(name));
    return read<Reader>(name, std::move(*value));
  }

  // An optional argument read with `Reader`; absent or null is none.
  template <auto Reader>
  Expected<std::optional<json::ReaderValue<Reader>>> optional(std::string_view name) {
    using T = json::ReaderValue<Reader>;
    auto value = take(name);
    if (!value || value->is_null())
      return std::optional<T>{};
    QEL_TRY(read_value, read<Reader>(name, std::move(*value)));
    return std::optional<T>{std::move(read_value)};
  }

  // An optional argument with the method's default for absent or null.
  template <auto Reader, class D>
  Expected<json::ReaderValue<Reader>> optional_or(std::string_view name, D&& fallback) {
    auto value = take(name);
    if (!value || value->is_null())
      return json::ReaderValue<Reader>(std::forward<D>(fallback));
    return read<Reader>(name, std::move(*value));
  }

  // A JSON text argument: a string's content, or any other value (null included) as its compact
  // text. Required.
  Expected<std::string> json_text(std::string_view name);

  // A required text argument holding a byte payload in hex.
  Expected<std::vector<std::uint8_t>> hex(std::string_view name);

 private:
  std::optional<json::Value> take(std::string_view name);
  static StreamInputError missing(std::string_view name);
  static StreamInputError unreadable(std::string_view name, const json::JsonError& error);

  template <auto Reader>
  static Expected<json::ReaderValue<Reader>> read(std::string_view name, json::Value&& value) {
    auto read_value = Reader(std::move(value));
    if (!read_value)
      return std::unexpected(unreadable(name, read_value.error()));
    return std::move(*read_value);
  }

  json::Object m_members;
};

}  // namespace qel::json_api
