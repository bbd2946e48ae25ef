// The frame path in one place: the capture engine's frames go straight to the encoder, and each
// encoded frame to the sink with the route the main thread last published, read for it. A picture
// is grabbed only when the encoder is about to be free for it, so nothing waits on the main thread
// or behind a backlog.
//
// Main thread, once, before the first stream starts; the three stages then call each other on
// the capture and encoder queues. The caller owns all three and ends the capture engine, then the
// encoder, before the sink.
#pragma once

#include "frames/FrameSink.hpp"
#include "link/OutputRoute.hpp"
#include "video/CaptureEngine.hpp"
#include "video/VideoEncoder.hpp"

namespace qel::host::frames {

// `route` and `udp` (none: video travels on the link) outlive the encoder. A frame goes to the
// route's link only once its hello was accepted: no tablet that has not been let in sees the
// screen.
void connectFramePath(video::CaptureEngine& capture, video::VideoEncoder& encoder, FrameSink& sink,
                      const link::SharedOutputRoute& route, video::VideoUDPSender* udp);

// The way of one frame, from one reading of the published route.
FrameRoute frameRouteOf(const link::OutputRoute& route, video::VideoUDPSender* udp);

}  // namespace qel::host::frames
