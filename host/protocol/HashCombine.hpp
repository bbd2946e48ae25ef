// One hash over several members, for the records that are hashable over all their members.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "protocol/RecordCodec.hpp"

namespace qel::host::protocol {

namespace detail {
template <class T>
std::size_t hashOne(const T& value) {
  if constexpr (kIsOptional<T>) {
    return value ? hashOne(*value) + 1 : 0;
  } else if constexpr (std::is_same_v<T, ByteString>) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()));
  } else {
    return std::hash<T>{}(value);
  }
}
}  // namespace detail

template <class... T>
std::size_t hashAll(const T&... values) {
  std::size_t seed = 0;
  ((seed ^= detail::hashOne(values) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
  return seed;
}

}  // namespace qel::host::protocol
