// One frame's way from the screen to the tablet, stage by stage: when its grab started and ended,
// when its conversion ended, when its encoding started and ended, and when its sending started and
// ended (its last datagram handed to the network, or the frame to the control link). The host
// statistics keep the stages of every frame that left, so that a slow stage shows by name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/Types.hpp"
#include "platform/VideoFrame.hpp"

namespace qel::host::video {

enum class FrameStage : unsigned char {
  Grab,         // the picture copied out of the screen
  Conversion,   // its pixels converted into the encoder's picture
  EncoderWait,  // the picture waiting for the encoder
  Encoding,
  SendWait,  // the encoded frame waiting for its first datagram to leave
  Sending,   // from its first datagram to its last (paced)
};
inline constexpr std::size_t kFrameStageCount = 6;

// "grab", "conversion", "encoder_wait", "encoding", "send_wait", "sending".
std::string_view frameStageName(FrameStage stage);

struct FrameTimeline {
  base::MonoTime grabStarted{}, grabbed{}, converted{}, encodeStarted{}, encoded{}, sendStarted{},
      sent{};

  // The capture's part of a frame encoded at `pts`: a repeat of an earlier picture (its pts is
  // not the one its grab started at) was neither grabbed nor converted again, so its capture
  // stages take no time and it waits for the encoder from `pts` on.
  static FrameTimeline captured(const platform::VideoFrame& frame, base::MonoTime pts);

  // Milliseconds each stage took, in the order of FrameStage.
  std::array<double, kFrameStageCount> stageMs() const;
  // From the start of the grab to the end of the sending.
  double totalMs() const;

  bool operator==(const FrameTimeline&) const = default;
};

}  // namespace qel::host::video
