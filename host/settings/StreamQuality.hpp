// The stream quality the user chose, as the synced settings keep it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "qel/enum_names.hpp"

namespace qel::host::settings {

enum class StreamQuality : std::uint8_t { retina, balanced, performance };
// The stored names.
consteval auto wire_names(StreamQuality) {
  return std::to_array<std::string_view>({"retina", "balanced", "performance"});
}

}  // namespace qel::host::settings
