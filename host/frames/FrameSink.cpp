#include "frames/FrameSink.hpp"

#include <utility>

#include "protocol/MessageType.hpp"
#include "protocol/RecordCodec.hpp"

namespace qel::host::frames {

FrameSink::FrameSink(const runtime::Clock& clock, std::shared_ptr<StatsAccumulator> stats,
                     Hooks hooks)
    : m_clock(clock), m_stats(std::move(stats)), m_hooks(std::move(hooks)) {}

FrameSink::Outcome FrameSink::send(video::EncoderOutput output, const FrameRoute& route) {
  // Only an accepted tablet sees the screen: a connection whose hello is still to come (one that
  // may yet be refused) gets no video.
  if (!route.link)
    return Outcome::noTablet;
  if (output.config) {
    if (auto bytes = protocol::encodeRecord(*output.config))
      route.link->send(protocol::MessageType::videoConfig, *bytes);
  }
  if (route.videoSuspended)
    return Outcome::suspended;
  auto& frame = output.frame;
  const double pts = frame.pts;
  auto& timeline = output.timeline;
  Outcome outcome = Outcome::sentOnLink;
  if (route.udp && route.udp->hasFlow() && !route.forceTCPVideo) {
    // Its account is kept once its last datagram has left (the UDP sender's onFrameSent).
    route.udp->send(std::move(frame.data), pts, frame.isKeyframe, timeline);
    outcome = Outcome::sentByUDP;
  } else if (route.link->sendVideoFrame(frame.isKeyframe, frame.data, pts,
                                        link::PeerConnection::kVideoBacklogLimit)) {
    // The link takes the frame whole: its sending is the handing over.
    if (timeline) {
      timeline->sendStarted = timeline->sent = m_clock.now();
      m_stats->addFrame(*timeline);
    }
  } else {
    // The next frame is a keyframe, which the link never refuses.
    m_hooks.keyframeNeeded();
    m_stats->addDropped();
    outcome = Outcome::refused;
  }
  if (outcome != Outcome::refused) {
    m_stats->addLatency((m_clock.hostSeconds() - pts) * 1000);
  }
  // A refused frame counts for the frame rate too.
  m_hooks.frameHandled();
  return outcome;
}

}  // namespace qel::host::frames
