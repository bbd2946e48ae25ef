// Exact lookup of a wire name in a name table, shared by the vocabulary, key and modifier
// modules. Private to the core's sources.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace qel::detail {

// The position of the name equal to `text` byte for byte: no trimming, no case folding, no prefix
// matching. The tables are a few dozen names at most, so a scan beats any index.
inline std::optional<std::size_t> find_name(std::span<const std::string_view> names,
                                            std::string_view text) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text)
      return i;
  }
  return std::nullopt;
}

// The name at the enumerator's position; empty for a value outside the table, which only a cast
// from an unchecked integer can produce.
template <class E>
std::string_view name_at(std::span<const std::string_view> names, E value) {
  const auto index = static_cast<std::size_t>(value);
  return index < names.size() ? names[index] : std::string_view{};
}

template <class E>
std::optional<E> enum_from_name(std::span<const std::string_view> names, std::string_view text) {
  const auto index = find_name(names, text);
  if (!index)
    return std::nullopt;
  return static_cast<E>(*index);
}

}  // namespace qel::detail
