// The components the server builds and owns, and the queues they run on: made in this order at
// the server's construction, ended by its destructor (capture, then the encoder, then the
// injection jobs already queued) before anything they call goes.
#pragma once

#include <memory>

#include "input/InputInjector.hpp"
#include "runtime/SerialQueue.hpp"
#include "video/CaptureEngine.hpp"
#include "video/HeadlessSupport.hpp"
#include "video/VideoEncoder.hpp"
#include "video/VideoUDPSender.hpp"
#include "video/VirtualDisplayController.hpp"

namespace qel::host::server {

struct ServerComponents {
  runtime::SerialQueue* captureQueue = nullptr;
  runtime::SerialQueue* encoderQueue = nullptr;
  runtime::SerialQueue* injectQueue = nullptr;
  runtime::SerialQueue* networkQueue = nullptr;
  std::unique_ptr<video::CaptureEngine> capture;
  std::unique_ptr<video::VideoEncoder> encoder;
  std::unique_ptr<input::InputInjector> injector;
  std::unique_ptr<video::VirtualDisplayController> virtualDisplay;
  std::unique_ptr<video::HeadlessSupport> headless;
  // None when the UDP socket could not be made: video then travels on the control link.
  std::shared_ptr<video::VideoUDPSender> videoUDP;
};

}  // namespace qel::host::server
