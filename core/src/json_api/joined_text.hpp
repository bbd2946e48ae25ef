// Texts joined at compile time, for the reference texts that rows build from their parts.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <utility>

#include "qel/enum_names.hpp"

namespace qel::json_api {

template <const std::string_view&... Parts>
struct JoinedText {
  static constexpr auto chars = [] {
    std::array<char, (Parts.size() + ... + 0)> out{};
    std::size_t n = 0;
    ((void)(n = Parts.copy(out.data() + n, Parts.size()) + n), ...);
    return out;
  }();
  static constexpr std::string_view view{chars.data(), chars.size()};
};

// The JSON text of a bool, an integer, a whole floating-point number or a named enumeration's
// value known at compile time.
template <auto V>
struct ValueText {
  static constexpr auto chars = [] {
    std::array<char, 48> out{};  // "-" and up to 20 digits and ".0", or a quoted name
    std::size_t n = 0;
    if constexpr (std::same_as<decltype(V), bool>) {
      const std::string_view word = V ? "true" : "false";
      n = word.copy(out.data(), word.size());
    } else if constexpr (NamedEnum<decltype(V)>) {
      const std::string_view name = enum_name(V);
      static_assert(enum_name(V).size() + 2 <= 48);
      out[n++] = '"';
      n += name.copy(out.data() + n, name.size());
      out[n++] = '"';
    } else if constexpr (std::floating_point<decltype(V)>) {
      static_assert(V == static_cast<double>(static_cast<long long>(V)),
                    "a floating-point default is written as a whole number");
      const auto whole = ValueText<static_cast<long long>(V)>::view;
      n = whole.copy(out.data(), whole.size());
      out[n++] = '.';
      out[n++] = '0';
    } else {
      static_assert(std::integral<decltype(V)>);
      auto rest = V;
      if (rest < 0)
        out[n++] = '-';
      const std::size_t first = n;
      do {
        const auto digit = rest % 10;
        out[n++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
        rest /= 10;
      } while (rest != 0);
      for (std::size_t i = first, j = n - 1; i < j; ++i, --j) {
        const char c = out[i];
        out[i] = out[j];
        out[j] = c;
      }
    }
    return std::pair{out, n};
  }();
  static constexpr std::string_view view{chars.first.data(), chars.second};
};

}  // namespace qel::json_api
