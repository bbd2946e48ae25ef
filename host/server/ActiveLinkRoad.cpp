#include "server/ActiveLinkRoad.hpp"

namespace qel::host::server {

// The parts are the road's and end with it, on the main thread, so their hooks may use it.
ActiveLinkRoad::ActiveLinkRoad(const ServerEnvironment& env, const PublishedModel& model,
                               input::InputInjector& injector, video::VideoEncoder& encoder,
                               ConnectionSession& session, ActiveLinkRoadEvents& events,
                               ServerLife life)
    : m_env(env),
      m_model(model),
      m_injector(injector),
      m_encoder(encoder),
      m_session(session),
      m_events(events),
      m_life(life) {
  makeFastPath();
  m_contentRectKeeper = std::make_unique<ContentRectKeeper>(
      *env.platform.displayCatalog, *env.platform.windowCatalog, m_contentRects, injector,
      [this]() -> std::optional<base::SizeD> {
        return m_session.handshake().clientScreenPoints();
      });
  m_autoFit = std::make_unique<AutoFit>(
      env.main, *env.platform.windowControl, *env.platform.displayCatalog,
      *env.platform.windowCatalog, [this](bool enabled) {
        m_session.outbox().sendRecord(protocol::MessageType::fitToScreen,
                                      protocol::FitToScreenMessage{enabled});
      });
  m_sourceTracker = std::make_unique<SourceTracker>(
      env.main, *env.platform.windowCatalog, m_contentRects, *m_autoFit,
      SourceTracker::Hooks{
          .isStreaming = [this] { return m_model.state().isStreaming; },
          .activeSource = [this] { return m_model.state().activeSource; },
          .updateContentRect = [this] { updateContentRect(); },
          .contentRect = [this] { return m_contentRectKeeper->contentRect(); },
          .restartStream = [this] { m_events.streamedWindowResized(); },
      });
}

void ActiveLinkRoad::makeFastPath() {
  m_activationGate =
      ActivationGate::make(m_env.main, m_contentRects, *m_env.platform.windowControl);
  m_activationGate->hooks.activateApp = [workspace = &*m_env.platform.workspace](std::int32_t pid) {
    return workspace->activate(pid);
  };
  m_fastPath = ActiveLinkFastPath::make({m_env.main, m_injector, m_contentRects, m_session.route(),
                                         *m_activationGate, *m_env.platform.logSink});
  // Network queue: the active link's messages, each in order, while the server exists; holding
  // it keeps the road and what the fast path's hooks reach until the message is handled.
  m_session.routeActiveMessages(
      [server = m_life, this](protocol::MessageType type, base::Bytes payload) {
        if (auto alive = server.hold())
          handleIncoming(type, std::move(payload));
      });
  auto& fast = m_fastPath->hooks;
  // The network queue runs these only while the server exists: the acceptor's handler holds it.
  video::VideoEncoder* encoder = &m_encoder;
  fast.forceKeyframe = [encoder] { encoder->forceKeyframe(); };
  fast.ackLTR = [encoder](std::uint32_t token) { encoder->ackLTR(token); };
  fast.kickKeyframe =
      m_life.weakly(*this, [](ActiveLinkRoad& self) { self.m_events.keyframeAsked(); });
  fast.handleMessage = m_life.weakly(
      *this, [](ActiveLinkRoad& self, protocol::MessageType type, const base::Bytes& payload) {
        self.m_events.controlMessage(type, payload);
      });
}

void ActiveLinkRoad::start() {
  // The handlers belong to the injection queue; nothing can be injected before this job runs,
  // since no tablet can connect before the server has started.
  input::InputInjector* injector = &m_injector;
  injector->ordered().enqueue(
      0, [injector, main = &m_env.main,
          handle = m_life.weakly(m_session,
                                 [](ConnectionSession& session, const wire::ServerNotice& notice) {
                                   session.handleInputNotice(notice);
                                 })] {
        injector->setNoticeHandler([main, handle](const wire::ServerNotice& notice) {
          main->post([handle, notice] { handle(notice); });
        });
      });
}

void ActiveLinkRoad::handleIncoming(protocol::MessageType type, base::Bytes payload) {
  m_fastPath->handleIncoming(type, payload);
}

void ActiveLinkRoad::applyClientSettings(const protocol::ClientSettings& settings) {
  // Behind the input queued so far: what arrived before these settings still runs under the old
  // ones.
  input::InputInjector* injector = &m_injector;
  injector->ordered().enqueue(0, [injector, settings] { injector->setSettings(settings); });
}

void ActiveLinkRoad::screenChanged(base::SizeD points) {
  m_session.handshake().setClientScreen(points);
  updatePanScale();
  if (m_autoFit->enabled())
    fitNow();
}

void ActiveLinkRoad::setAutoFit(bool enabled) {
  m_autoFit->setEnabled(enabled);
  if (enabled)
    fitNow();
}

void ActiveLinkRoad::resetInput() {
  input::InputInjector* injector = &m_injector;
  injector->ordered().enqueue(0, [injector] { injector->reset(); });
}

void ActiveLinkRoad::frontProcessChanged(std::int32_t pid) {
  m_contentRects.setFrontmostPID(pid);
  input::InputInjector* injector = &m_injector;
  injector->ordered().enqueue(0, [injector] { injector->reannounceProximity(); });
}

void ActiveLinkRoad::updateContentRect() {
  m_contentRectKeeper->update(m_model.state().activeSource);
}

void ActiveLinkRoad::startSourceTracking(const video::CaptureSource& source) {
  m_sourceTracker->start(source, m_contentRectKeeper->contentRect());
}

void ActiveLinkRoad::stopSourceTracking() {
  m_sourceTracker->stop();
}

void ActiveLinkRoad::updatePanScale() {
  m_contentRectKeeper->updatePanScale();
}

void ActiveLinkRoad::fitNow() {
  m_autoFit->fitNow(m_model.state().activeSource, m_session.handshake().clientAspect());
}

void ActiveLinkRoad::fitWindowForChoice(const video::CaptureSource::WindowTarget& target) {
  const auto aspect = m_session.handshake().clientAspect();
  if (!m_autoFit->enabled() || !aspect)
    return;
  m_autoFit->suppressOffFor(AutoFit::kAfterWindowChoice);
  m_autoFit->fitWindowToAspect(target, *aspect);
}

}  // namespace qel::host::server
