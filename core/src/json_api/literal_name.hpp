// A string literal as a template argument, so that a method row can carry its names in its type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qel::json_api {

template <std::size_t N>
struct LiteralName {
  // Implicit on purpose: rows write the literal itself, as in Required<"hid", U16>.
  constexpr LiteralName(const char (&text)[N]) { std::copy_n(text, N, chars); }

  constexpr std::string_view view() const { return {chars, N - 1}; }

  char chars[N]{};
};

}  // namespace qel::json_api
