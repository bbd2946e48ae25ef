#include "frames/FramePath.hpp"

#include <cstdint>
#include <utility>

namespace qel::host::frames {

void connectFramePath(video::CaptureEngine& capture, video::VideoEncoder& encoder, FrameSink& sink,
                      const link::SharedOutputRoute& route, video::VideoUDPSender* udp) {
  // Frames go from the capture queue straight to the encoder; nothing waits on the main thread.
  capture.onFrame = [&encoder](platform::FrameRef frame, base::MonoTime pts) {
    encoder.encode(std::move(frame), pts);
  };
  // One reading of the route per frame: its configuration and the frame go to the same link even
  // when the session changes meanwhile.
  encoder.onEncodedFrame = [&sink, &route, udp](video::EncoderOutput output) {
    sink.send(std::move(output), frameRouteOf(*route.load(), udp));
  };
  // A picture is grabbed only when the encoder is about to be free for it: it waits for nothing,
  // and none is grabbed only to be passed over.
  capture.framesOnRequest = true;
  // The encoder's threads may still ask while the capture engine has gone.
  encoder.onFrameWanted = capture.frameRequests();
  // No long-term reference frame is ever marked, so there is nothing to tell the tablet.
  encoder.onLTRFrame = [](std::int64_t, double) {};
}

FrameRoute frameRouteOf(const link::OutputRoute& route, video::VideoUDPSender* udp) {
  if (!route.peer || !route.handshakeDone)
    return {};
  return FrameRoute{
      .link = route.peer,
      .udp = udp,
      .forceTCPVideo = route.forceTCPVideo,
      .videoSuspended = route.videoSuspended,
  };
}

}  // namespace qel::host::frames
