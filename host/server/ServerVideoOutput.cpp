// The server's video output: frames from the capture engine to the encoder, encoded frames to
// the tablet, the frame rate, the keyframe kicks on a still screen and the no-video watchdog.
#include <qel/constants.hpp>

#include "protocol/RecordCodec.hpp"
#include "server/NoVideoWatchdog.hpp"
#include "server/ServerController.hpp"
#include "server/internal/ServerObserver.hpp"

namespace qel::host {

namespace {

// Video bytes that may wait on the control link before frames other than keyframes are refused.
constexpr std::int64_t kVideoBacklogLimit = 2'000'000;

}  // namespace

// The capture and encoder queues call in without holding the server: the destructor ends both
// components before any member they reach goes (see ~ServerController).
void ServerController::wireVideoCallbacks() {
  // Frames go from the capture queue straight to the encoder; nothing waits on the main thread.
  video::VideoEncoder* encoder = m_encoder.get();
  m_capture->onFrame = [encoder](platform::FrameRef frame, platform::MonoTime pts) {
    encoder->encode(std::move(frame), pts);
  };
  m_capture->onStopped = [main = &m_env.main,
                          weak = weak_from_this()](std::optional<platform::PlatformError> error) {
    main->post([weak, error = std::move(error)]() mutable {
      if (auto self = weak.lock())
        self->captureStopped(std::move(error));
    });
  };
  m_encoder->onEncodedFrame = [this](video::VideoEncoder::Output output) {
    sendEncodedFrame(std::move(output));
  };
  // No long-term reference frame is ever marked, so there is nothing to tell the tablet.
  m_encoder->onLTRFrame = [](std::int64_t, double) {};
  m_keyframeKicker = std::make_unique<KeyframeKicker>(
      m_env.main, m_log,
      KeyframeKicker::Hooks{
          .isStreaming = [this] { return m_pub.state().isStreaming; },
          .encodedFrameCount = [this] { return m_stream.encodedFrameCount; },
          .replayLastFrame = [this] { m_capture->repeatLastFrame(); },
      });
  note("video callbacks");
}

void ServerController::sendEncodedFrame(video::VideoEncoder::Output output) {
  // Only an accepted tablet sees the screen: a connection whose hello is still to come (one that
  // may yet be refused) gets no video.
  const auto tablet = m_outbox.accepted();
  if (!tablet)
    return;
  if (output.config)
    tablet->sendRecord(MessageType::videoConfig, *output.config);
  if (tablet->route().videoSuspended)
    return;
  auto& frame = output.frame;
  const double pts = frame.pts;
  bool left = true;
  if (m_videoUDP && m_videoUDP->hasFlow() && !tablet->route().forceTCPVideo) {
    m_videoUDP->send(std::move(frame.data), pts, frame.isKeyframe);
  } else if (!tablet->sendVideoFrame(frame.isKeyframe, frame.data, pts, kVideoBacklogLimit)) {
    // The next frame is a keyframe, which the link never refuses.
    m_encoder->requestKeyframe();
    m_stats.addDropped();
    left = false;
  }
  if (left) {
    const double now =
        std::chrono::duration<double>(m_encoderQueue->clock().now().time_since_epoch()).count();
    m_stats.addLatency((now - pts) * 1000);
  }
  // A refused frame counts for the frame rate too.
  m_env.main.post(weakly([](ServerController& self) { self.noteFrameSent(); }));
}

void ServerController::noteFrameSent() {
  ++m_stream.fpsCounter;
  if (!m_stream.gotFrameSinceStart) {
    // A frame proves that screen recording works.
    m_ports.permissions.captureDeclinedAt.reset();
    m_ports.permissions.refresh();
  }
  m_stream.gotFrameSinceStart = true;
  ++m_stream.encodedFrameCount;
}

void ServerController::captureStopped(std::optional<platform::PlatformError> error) {
  m_pub.set<&PublishedState::isStreaming>(false);
  if (error) {
    m_pub.set<&PublishedState::lastError>(error->description);
    const auto& source = m_pub.state().activeSource;
    if (const auto* window = source.as<video::CaptureSource::Window>())
      m_notices.setLastErrorNotice(
          wire::ServerNotice::make(std::string(constants::notice_capture_window_closed()),
                                   {{"name", window->target.title}}));
    else
      m_notices.setLastErrorNotice(wire::ServerNotice::make(
          std::string(constants::notice_capture_failed()),
          {{"name", source.description()}, {"error", error->description}}));
  }
  sendServerState();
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
  m_pub.set<&PublishedState::encodedFPS>(std::exchange(m_stream.fpsCounter, 0));
  noVideoWatchdog();
  m_ports.permissions.refresh();
}

void ServerController::noVideoWatchdog() {
  const auto& source = m_pub.state().activeSource;
  const auto* display = source.as<video::CaptureSource::Display>();
  NoVideoWatchdog::State state{
      .isStreaming = m_pub.state().isStreaming,
      .streamStartTime = m_stream.streamStartTime,
      .gotFrameSinceStart = m_stream.gotFrameSinceStart,
      .hasLastFrame = true,
      .onMainDisplay = display && display->id == m_env.platform.displayCatalog->mainDisplayId(),
      .sourceDescription = source.description(),
  };
  const auto now = m_env.main.clock().now();
  auto verdict = NoVideoWatchdog::decide(state, now);
  if (verdict.action == NoVideoWatchdog::Action::None)
    return;
  // Asking the capture queue only once a verdict depends on it.
  state.hasLastFrame = m_capture->hasLastFrame();
  verdict = NoVideoWatchdog::decide(state, now);
  switch (verdict.action) {
    case NoVideoWatchdog::Action::None:
      return;
    case NoVideoWatchdog::Action::Replay:
      m_capture->repeatLastFrame();
      m_stream.streamStartTime = now;
      return;
    case NoVideoWatchdog::Action::StopMain:
    case NoVideoWatchdog::Action::FallBack:
      break;
  }
  if (verdict.stopCapture()) {
    // Nothing may keep producing frames once the state says nothing streams.
    m_capture->stop(m_env.main, [] {});
    video::VideoEncoder* encoder = m_encoder.get();
    m_encoderQueue->sync([encoder] { encoder->invalidate(); });
  }
  m_stream.streamStartTime.reset();
  m_pub.set<&PublishedState::isStreaming>(false);
  m_pub.set<&PublishedState::lastError>(verdict.lastError);
  showErrorNotice(verdict.noticeText, verdict.notice);
  sendServerState();
  if (verdict.action == NoVideoWatchdog::Action::FallBack)
    setActiveSource(video::CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
}

void ServerController::kickKeyframe() {
  m_keyframeKicker->kick();
}

}  // namespace qel::host
