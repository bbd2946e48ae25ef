// The byte streams an encoder writes (NAL units behind start codes, the Annex B form) in the
// forms a tablet's decoder takes: each NAL unit behind its length, and the parameter sets alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/Types.hpp"
#include "platform/VideoCompression.hpp"

namespace qel::host::linux_av {

// The NAL units of `stream`, without their start codes (00 00 01 or 00 00 00 01) and without the
// zero bytes that may trail them. Bytes before the first start code belong to no unit.
std::vector<std::span<const std::uint8_t>> annexBUnits(std::span<const std::uint8_t> stream);

// Every NAL unit of `stream`, each preceded by its length in 4 bytes, most significant first.
base::Bytes lengthPrefixed(std::span<const std::uint8_t> stream);

// The parameter sets among the NAL units of `stream`, in stream order: H.264 SPS and PPS, HEVC
// VPS, SPS and PPS. Everything else (SEI above all) is left out.
std::vector<base::Bytes> parameterSetsOf(std::span<const std::uint8_t> stream,
                                         platform::Codec codec);

}  // namespace qel::host::linux_av
