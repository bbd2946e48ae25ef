// The tablet's video decoder for tests: H.264 and HEVC frames in the length-prefixed form the
// host sends, decoded with libavcodec, so that a test can look at the pictures. The parameter
// sets of the VideoConfig go in front of every keyframe, as a tablet's decoder would be set up
// from them. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/SessionRecords.hpp"

namespace qel::tablet {

// A decoded picture, 4:2:0 planes packed without padding (chroma planes of (w + 1) / 2 by
// (h + 1) / 2).
struct DecodedFrame {
  std::uint32_t frameID = 0;  // set by the receiver
  int width = 0;
  int height = 0;
  double pts = 0;
  bool isKeyframe = false;
  std::vector<std::uint8_t> y, u, v;
};

class VideoDecoder {
 public:
  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens a decoder for the config's codec ("h264" or "hevc"); a config that changes the codec
  // opens a new one. False, with lastError(), when the codec is unknown or will not open.
  bool configure(const host::protocol::VideoConfig& config);
  bool configured() const;
  // Decodes one frame. None when the decoder gives no picture for it; lastError() then says why
  // when it was an error (a malformed length prefix, a decoding error).
  std::optional<DecodedFrame> decode(std::span<const std::uint8_t> lengthPrefixed, double pts,
                                     bool isKeyframe);
  const std::string& lastError() const { return m_lastError; }

 private:
  struct Codec;
  std::unique_ptr<Codec> m_codec;
  std::string m_codecName;
  std::vector<std::vector<std::uint8_t>> m_parameterSets;
  std::string m_lastError;
};

// Length-prefixed NAL units (4-byte big-endian lengths) as an Annex B byte stream; none when a
// length runs past the end.
std::optional<std::vector<std::uint8_t>> annexBFromLengthPrefixed(
    std::span<const std::uint8_t> lengthPrefixed);

}  // namespace qel::tablet
