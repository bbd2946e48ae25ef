// What the encoder hands its owner for every frame that leaves it: the frame, and, ahead of a
// keyframe whose parameter sets the tablet has not been told yet, the configuration its decoder
// needs. Values; any thread.
#pragma once

#include <optional>

#include "protocol/LinkPayloads.hpp"
#include "protocol/SessionRecords.hpp"
#include "video/FrameTimeline.hpp"

namespace qel::host::video {

// The frame's data is a sequence of NAL units, each preceded by its length in 4 bytes, most
// significant byte first, with no start codes; its pts is seconds on the host clock.
struct EncoderOutput {
  std::optional<host::protocol::VideoConfig> config;  // only with a keyframe
  host::protocol::VideoFramePacket frame;
  // The frame's way so far, up to the end of its encoding; none when the compressor's output
  // could not be matched with a frame it was given.
  std::optional<FrameTimeline> timeline;

  bool operator==(const EncoderOutput&) const = default;
};

}  // namespace qel::host::video
