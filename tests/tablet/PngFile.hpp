// A decoded picture as a PNG file for a person to look at: the 4:2:0 planes turned back into RGB
// with the same BT.601 limited-range matrix that the host's capture used to make them (libyuv),
// then encoded by libavcodec's PNG encoder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "VideoDecoder.hpp"

namespace qel::tablet {

// The error says what failed (an empty picture, the encoder, the file).
std::expected<void, std::string> writePng(const DecodedFrame& picture,
                                          const std::filesystem::path& file);

}  // namespace qel::tablet
