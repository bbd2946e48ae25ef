// The end of the frame path: each encoded frame goes, with the route it is given, to the accepted
// tablet over its UDP video flow while one is open and the tablet has not asked for video on the
// link, else on the control link, which refuses frames other than keyframes while congested. A
// keyframe's configuration always rides the link, ahead of its frame. Every frame that leaves is
// accounted for (its way stage by stage, its capture-to-send latency); a refused one is counted
// as dropped and makes the next frame a keyframe.
//
// Encoder queue: send() and the hooks run there, one frame at a time (the link's backlog rule
// needs one sending thread). Owned by the server's video output, made on the main thread before
// the encoder's first frame; the encoder ends before it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "frames/StatsAccumulator.hpp"
#include "link/PeerConnection.hpp"
#include "runtime/Clock.hpp"
#include "video/EncodedFrame.hpp"
#include "video/VideoUDPSender.hpp"

namespace qel::host::frames {

// The way a frame takes, read once for it, so that its configuration and the frame go the same
// way even when the route changes meanwhile.
struct FrameRoute {
  // The control link of the tablet whose hello was accepted; none: no tablet has been let in, and
  // the frame is dropped.
  std::shared_ptr<link::PeerConnection> link;
  // None when the UDP socket could not be made: video then travels on the link.
  video::VideoUDPSender* udp = nullptr;
  bool forceTCPVideo = false;   // the tablet asked for video on the link
  bool videoSuspended = false;  // the session is unusable: configurations only
};

class FrameSink {
 public:
  // What became of a frame.
  enum class Outcome : std::uint8_t { noTablet, suspended, sentByUDP, sentOnLink, refused };

  struct Hooks {
    // A congested link refused a frame: the next must be a keyframe, which it never refuses.
    std::function<void()> keyframeNeeded = [] {};
    // A frame was handed to a transport or refused by the link: the frame rate counts both.
    std::function<void()> frameHandled = [] {};
  };

  // `clock` stamps the frames the link takes; it outlives the sink. `stats` is shared with the
  // UDP sender's report of each frame whose last datagram has left.
  FrameSink(const runtime::Clock& clock, std::shared_ptr<StatsAccumulator> stats, Hooks hooks);
  FrameSink(const FrameSink&) = delete;
  FrameSink& operator=(const FrameSink&) = delete;

  // Encoder queue.
  Outcome send(video::EncoderOutput output, const FrameRoute& route);

 private:
  const runtime::Clock& m_clock;
  std::shared_ptr<StatsAccumulator> m_stats;
  Hooks m_hooks;
};

}  // namespace qel::host::frames
