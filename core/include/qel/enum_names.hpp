// The wire names of the core's closed enumerations. Each enumeration declares, beside itself,
// `consteval auto wire_names(E)` answering its names in declaration order (found by argument-
// dependent lookup); the order numbers the values for the call interfaces. `EnumNames<E>` is the
// one trait the lookups, the readers and the name lists follow from.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace qel {

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E value) {
  { wire_names(value).size() } -> std::convertible_to<std::size_t>;
};

template <NamedEnum E>
struct EnumNames {
  static constexpr auto names = wire_names(E{});
};

// Every wire name in declaration order; a view of constant data.
template <NamedEnum E>
constexpr std::span<const std::string_view> enum_names() noexcept {
  return EnumNames<E>::names;
}

template <NamedEnum E>
inline constexpr std::size_t enum_count = EnumNames<E>::names.size();

// The value's wire name; empty only for a value cast from an integer outside the enumeration.
template <NamedEnum E>
constexpr std::string_view enum_name(E value) noexcept {
  const auto index = static_cast<std::size_t>(value);
  return index < enum_count<E> ? EnumNames<E>::names[index] : std::string_view{};
}

// The value whose wire name equals `name` byte for byte (no trimming, no case folding), or none.
// The lists are a few dozen names at most, so a scan beats any index.
template <NamedEnum E>
constexpr std::optional<E> enum_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < enum_count<E>; ++i) {
    if (EnumNames<E>::names[i] == name)
      return static_cast<E>(i);
  }
  return std::nullopt;
}

// The value with this declaration index, or none past the last one.
template <NamedEnum E>
constexpr std::optional<E> enum_from_index(std::size_t index) noexcept {
  if (index >= enum_count<E>)
    return std::nullopt;
  return static_cast<E>(index);
}

}  // namespace qel
