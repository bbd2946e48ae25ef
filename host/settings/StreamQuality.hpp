// The stream quality the user chose, as the synced settings keep it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::host {

enum class StreamQuality : std::uint8_t { retina, balanced, performance };
inline constexpr std::array<StreamQuality, 3> kAllStreamQualities{
    StreamQuality::retina, StreamQuality::balanced, StreamQuality::performance};
// "retina", "balanced", "performance": the stored names.
std::string_view rawValue(StreamQuality quality);
std::optional<StreamQuality> streamQualityFrom(std::string_view raw);

}  // namespace qel::host
