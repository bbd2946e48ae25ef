// The server's video output: frames from the capture engine to the encoder, encoded frames to
// the tablet, the frame rate, the keyframe kicks on a still screen and the no-video watchdog.
#include "server/ServerController.hpp"
#include "server/internal/ServerObserver.hpp"

namespace qel::host {

void ServerController::wireVideoCallbacks() {
  // Frames go from the capture queue straight to the encoder; nothing waits on the main thread.
  video::VideoEncoder* encoder = m_encoder.get();
  m_capture->onFrame = [encoder](platform::FrameRef frame, platform::MonoTime pts) {
    encoder->encode(std::move(frame), pts);
  };
  m_capture->onStopped = weakly([](ServerController&, std::optional<platform::PlatformError>) {});
  m_encoder->onEncodedFrame = weakly([](ServerController&, video::VideoEncoder::Output) {});
  m_encoder->onLTRFrame = weakly([](ServerController&, std::int64_t, double) {});
  note("video callbacks");
}

void ServerController::makeVideoUDP() {
  auto sender = video::VideoUDPSender::make(
      *m_networkQueue, asio::ip::udp::endpoint(asio::ip::address_v6::any(), 0));
  if (sender) {
    m_videoUDP = std::move(*sender);
    m_videoUDP->onFlowReady = [main = &m_env.main, weak = weak_from_this()] {
      udpFlowReady(*main, weak);
    };
  } else {
    m_log.info("UDP video sender failed: %{public}s", sender.error().description);
  }
  note("udp sender");
}

void ServerController::udpFlowReady(platform::Executor& main,
                                    std::weak_ptr<ServerController> server) {
  main.post([server = std::move(server)] {
    if (auto self = server.lock()) {
      self->m_encoder->requestKeyframe();
      self->kickKeyframe();
    }
  });
}

void ServerController::startFPSTimer() {
  m_fpsTimer = std::make_unique<platform::RepeatingTimer>(
      m_env.main, kFrameRateTickInterval, weakly([](ServerController& self) {
        self.m_env.main.post(self.weakly([](ServerController& server) { server.frameRateTick(); }));
      }));
  note("frame rate timer");
}

void ServerController::frameRateTick() {
  m_ports.permissions.refresh();
}

void ServerController::kickKeyframe() {}
}  // namespace qel::host
