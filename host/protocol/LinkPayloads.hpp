// The binary payloads of the control link: the video frame a host writes, and the feedback a
// tablet sends about the video (retransmission requests, reference-frame acknowledgements).
// Multi-byte fields are little-endian. Pure values and functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/Types.hpp"

namespace qel::host::protocol {

using base::Bytes;

// One encoded video frame as the encoder delivers it.
struct VideoFramePacket {
  static constexpr std::size_t kHeaderBytes = 9;  // pts, keyframe flag

  double pts = 0;  // presentation time in seconds on the host clock
  bool isKeyframe = false;
  Bytes data;  // the encoded frame, exactly as the encoder produced it

  // The videoFrame payload, 9 + data.size() bytes in one buffer: pts as an IEEE-754 double,
  // one byte 1 for a keyframe and 0 otherwise, then the frame bytes.
  static Bytes encode(double pts, bool isKeyframe, std::span<const std::uint8_t> data);
  // The tablet's side: none for a payload shorter than the 9-byte header. A flag byte other
  // than 0 counts as a keyframe.
  static std::optional<VideoFramePacket> decode(std::span<const std::uint8_t> payload);

  bool operator==(const VideoFramePacket&) const = default;
};

// A request to resend UDP fragments of one frame.
struct NackRequest {
  std::uint32_t frameID = 0;
  std::vector<std::uint16_t> indexes;  // at most the count byte's number, in the order sent

  bool operator==(const NackRequest&) const = default;
};

// None for a payload shorter than 5 bytes (the message is ignored). Otherwise the frame id and
// the first min(count, (length - 5) / 2) indexes, possibly none: a count larger than the indexes
// that follow is cut to those present, bytes after the counted indexes are ignored.
std::optional<NackRequest> readNack(std::span<const std::uint8_t> payload);

// The token of a reference-frame acknowledgement: its first 4 bytes. None for a payload shorter
// than 4 bytes (the message is ignored); extra bytes are ignored.
std::optional<std::uint32_t> readLtrAck(std::span<const std::uint8_t> payload);

}  // namespace qel::host::protocol
