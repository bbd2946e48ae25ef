// The colour description of a picture: its primaries, transfer function and Y'CbCr matrix, each
// named as FFmpeg names them ("bt709", "iec61966-2-1", "smpte170m") or absent when unknown.
#pragma once

#include <optional>
#include <string>

namespace qel::host::platform {

struct ColorMetadata {
  std::optional<std::string> primaries = std::nullopt;
  std::optional<std::string> transfer = std::nullopt;
  std::optional<std::string> matrix = std::nullopt;
  bool operator==(const ColorMetadata&) const = default;
};

// What the screen capture delivers: sRGB screen content (BT.709 primaries, sRGB transfer)
// converted to Y'CbCr with the BT.601 matrix at video range.
ColorMetadata captureColorMetadata();

}  // namespace qel::host::platform
