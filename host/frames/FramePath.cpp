#include "frames/FramePath.hpp"

#include <cstdint>
#include <utility>

namespace qel::host::frames {

void connectFramePath(video::CaptureEngine& capture, video::VideoEncoder& encoder, FrameSink& sink,
                      std::function<FrameRoute()> currentRoute) {
  // Frames go from the capture queue straight to the encoder; nothing waits on the main thread.
  capture.onFrame = [&encoder](platform::FrameRef frame, base::MonoTime pts) {
    encoder.encode(std::move(frame), pts);
  };
  encoder.onEncodedFrame = [&sink, route = std::move(currentRoute)](video::EncoderOutput output) {
    sink.send(std::move(output), route());
  };
  // A picture is grabbed only when the encoder is about to be free for it: it waits for nothing,
  // and none is grabbed only to be passed over.
  capture.framesOnRequest = true;
  // The encoder's threads may still ask while the capture engine has gone.
  encoder.onFrameWanted = capture.frameRequests();
  // No long-term reference frame is ever marked, so there is nothing to tell the tablet.
  encoder.onLTRFrame = [](std::int64_t, double) {};
}

}  // namespace qel::host::frames
