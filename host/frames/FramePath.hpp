// The frame path in one place: the capture engine's frames go straight to the encoder, and each
// encoded frame to the sink with the route read for it. A picture is grabbed only when the
// encoder is about to be free for it, so nothing waits on the main thread or behind a backlog.
//
// Main thread, once, before the first stream starts; the three stages then call each other on
// the capture and encoder queues. The caller owns all three and ends the capture engine, then the
// encoder, before the sink.
#pragma once

#include <functional>

#include "frames/FrameSink.hpp"
#include "video/CaptureEngine.hpp"
#include "video/VideoEncoder.hpp"

namespace qel::host::frames {

// `currentRoute` runs on the encoder queue for every encoded frame; it must read what the main
// thread publishes without a race (an immutable value, copied under a lock or atomically).
void connectFramePath(video::CaptureEngine& capture, video::VideoEncoder& encoder, FrameSink& sink,
                      std::function<FrameRoute()> currentRoute);

}  // namespace qel::host::frames
