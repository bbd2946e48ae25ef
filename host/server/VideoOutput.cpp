#include "server/VideoOutput.hpp"

#include <algorithm>

#include <qel/constants.hpp>

#include "frames/FramePath.hpp"
#include "server/NoVideoWatchdog.hpp"

namespace qel::host::server {

VideoOutput::VideoOutput(const ServerEnvironment& env, ports::PermissionMonitorPort& permissions,
                         Published published, Components components, ConnectionSession& session,
                         VideoOutputEvents& stream, ServerLife life)
    : m_env(env),
      m_permissions(permissions),
      m_model(published),
      m_components(components),
      m_session(session),
      m_stream(stream),
      m_life(std::move(life)),
      m_log(*env.platform.logSink, runtime::kHostSubsystem, "session") {}

void VideoOutput::start() {
  wireFramePath();
  wireUDPSender();
  m_fpsTimer = std::make_unique<runtime::RepeatingTimer>(
      m_env.main, kFrameRateTickInterval, m_life.weakly(*this, [](VideoOutput& self) {
        self.m_env.main.post(
            self.m_life.weakly(self, [](VideoOutput& output) { output.frameRateTick(); }));
      }));
}

void VideoOutput::wireFramePath() {
  auto& capture = m_components.capture;
  video::VideoEncoder* encoder = &m_components.encoder;
  // Encoder queue: the main thread hears of each frame only while the server exists.
  auto handled = m_life.weakly(*this, [](VideoOutput& self) { self.noteFrameSent(); });
  m_sink = std::make_unique<frames::FrameSink>(
      m_components.encoderQueue.clock(), m_stats,
      frames::FrameSink::Hooks{
          .keyframeNeeded = [encoder] { encoder->requestKeyframe(); },
          .frameHandled = [main = &m_env.main, handled] { main->post(handled); },
      });
  // The frame path: capture, encoder and sink, each frame's route read as it leaves the encoder.
  // The UDP sender is made at construction, before any frame: never replaced while frames flow.
  frames::connectFramePath(capture, *encoder, *m_sink, m_session.route(), m_components.videoUDP);
  capture.onStopped = [main = &m_env.main,
                       stopped = m_life.weakly(
                           *this, [](VideoOutput& self, std::optional<base::PlatformError> error) {
                             self.m_stream.captureStopped(std::move(error));
                           })](std::optional<base::PlatformError> error) {
    main->post([stopped, error = std::move(error)]() mutable { stopped(std::move(error)); });
  };
  m_keyframeKicker = std::make_unique<KeyframeKicker>(
      m_env.main, m_log,
      KeyframeKicker::Hooks{
          .isStreaming = [this] { return m_model.state().isStreaming; },
          .encodedFrameCount = [this] { return m_encodedFrameCount; },
          .replayLastFrame = [this] { m_components.capture.repeatLastFrame(); },
      });
}

void VideoOutput::noteFrameSent() {
  ++m_fpsCounter;
  if (!m_gotFrameSinceStart) {
    // A frame proves that screen recording works.
    m_permissions.forgetCaptureDeclined();
    m_permissions.recordWorkedRequirement(ports::PermissionKind::screen);
    m_permissions.refresh();
  }
  m_gotFrameSinceStart = true;
  ++m_encodedFrameCount;
}

void VideoOutput::wireUDPSender() {
  auto* udp = m_components.videoUDP;
  if (!udp)
    return;
  udp->onFrameSent = [stats = m_stats](const video::FrameTimeline& timeline) {
    stats->addFrame(timeline);
  };
  // Network queue: the tablet's video flow is up and needs a keyframe, asked for on the main
  // thread while the server exists.
  udp->onFlowReady = [main = &m_env.main, kick = m_life.weakly(*this, [](VideoOutput& self) {
    self.kickKeyframe();
  })] { main->post(kick); };
}

void VideoOutput::frameRateTick() {
  m_model.set<&PublishedState::encodedFPS>(std::exchange(m_fpsCounter, 0));
  noVideoWatchdog();
  m_permissions.refresh();
}

void VideoOutput::armWatchdog() {
  m_streamStartTime = m_env.main.clock().now();
  m_gotFrameSinceStart = false;
}

void VideoOutput::noVideoWatchdog() {
  const auto& source = m_model.state().activeSource;
  const auto* display = source.as<video::CaptureSource::Display>();
  NoVideoWatchdog::State state{
      .isStreaming = m_model.state().isStreaming,
      .streamStartTime = m_streamStartTime,
      .gotFrameSinceStart = m_gotFrameSinceStart,
      .hasLastFrame = true,
      // From the display list the server keeps (refreshed on every screen change): asking the
      // window system every tick would cost a round trip on the main thread each second.
      .onMainDisplay = display && std::ranges::any_of(m_model.state().displays,
                                                      [id = display->id](const auto& info) {
                                                        return info.isMain && info.id == id;
                                                      }),
      .sourceDescription = source.description(),
  };
  const auto now = m_env.main.clock().now();
  auto verdict = NoVideoWatchdog::decide(state, now);
  if (verdict.action == NoVideoWatchdog::Action::None)
    return;
  auto& capture = m_components.capture;
  // Asking the capture queue only once a verdict depends on it.
  state.hasLastFrame = capture.hasLastFrame();
  verdict = NoVideoWatchdog::decide(state, now);
  switch (verdict.action) {
    case NoVideoWatchdog::Action::None:
      return;
    case NoVideoWatchdog::Action::Replay:
      capture.repeatLastFrame();
      m_streamStartTime = now;
      return;
    case NoVideoWatchdog::Action::StopMain:
    case NoVideoWatchdog::Action::FallBack:
      break;
  }
  if (verdict.stopCapture()) {
    // Nothing may keep producing frames once the state says nothing streams.
    capture.stop(m_env.main, [] {});
    video::VideoEncoder* encoder = &m_components.encoder;
    m_components.encoderQueue.sync([encoder] { encoder->invalidate(); });
  }
  m_streamStartTime.reset();
  m_stream.stoppedForNoVideo(verdict);
}

// A new viewer, the tablet's request, its UDP flow, the link's switch to TCP and a session usable
// again all come here.
void VideoOutput::kickKeyframe(bool requestKeyframe) {
  if (requestKeyframe)
    m_components.encoder.requestKeyframe();
  m_keyframeKicker->kick();
}

void VideoOutput::retransmit(const protocol::NackRequest& request) {
  if (auto* udp = m_components.videoUDP)
    udp->retransmit(request.frameID, request.indexes);
}

void VideoOutput::startStats() {
  stopStats();
  m_statsTimer = std::make_unique<runtime::RepeatingTimer>(
      m_env.main, frames::StatsAccumulator::kPeriod,
      m_life.weakly(*this, [](VideoOutput& self) { self.statsTick(); }));
}

void VideoOutput::stopStats() {
  if (m_statsTimer) {
    m_statsTimer->cancel();
    m_statsTimer.reset();
  }
  m_model.set<&PublishedState::hostStats>(std::nullopt);
}

void VideoOutput::statsTick() {
  const auto& pub = m_model.state();
  const auto tablet = m_session.outbox().accepted();
  if (!tablet || !pub.isStreaming) {
    m_model.set<&PublishedState::hostStats>(std::nullopt);
    return;
  }
  const auto totals = m_stats->take();
  if (const auto stages = m_stats->takeStages(); stages.frames > 0)
    m_log.info("%{public}s", frames::stageAccountText(stages));
  const auto encoderInfo = m_components.encoder.encoderInfo();
  auto stats = frames::makeHostStats(totals, encoderInfo, pub.encodedFPS, pub.linkTransport);
  m_model.set<&PublishedState::hostStats>(stats);
  if (m_session.handshake().clientCapabilities().host_stats)
    tablet->sendText(protocol::MessageType::hostStats, wire::encode_host_stats(stats));
}

}  // namespace qel::host::server
