/*
 * Converts a stream quality to its stored name and back; streamQualityFrom compares the text with
 * each quality's name in turn and gives none when nothing matches.
 */
#include "settings/StreamQuality.hpp"

namespace qel::host {
namespace {

constexpr std::array<std::string_view, 3> kNames{"retina", "balanced", "performance"};

}  // namespace

std::string_view rawValue(StreamQuality quality) {
  return kNames.at(static_cast<std::size_t>(quality));
}

std::optional<StreamQuality> streamQualityFrom(std::string_view raw) {
  for (auto quality : kAllStreamQualities)
    if (rawValue(quality) == raw)
      return quality;
  return std::nullopt;
}

}  // namespace qel::host
