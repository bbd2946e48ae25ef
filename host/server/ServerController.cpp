#include "server/ServerController.hpp"

namespace qel::host::server {

std::shared_ptr<ServerController> ServerController::make(ServerEnvironment env,
                                                         ports::ServerPorts ports) {
  std::shared_ptr<ServerController> server(new ServerController(env, ports));
  server->construct();
  return server;
}

ServerController::ServerController(ServerEnvironment env, ports::ServerPorts ports)
    : m_env(env), m_ports(ports) {}

ServerController::~ServerController() {
  // The capture and encoder queues reach the parts without holding the server: once both
  // components have ended, no frame can reach a member that is already gone.
  m_components.capture.reset();
  m_components.encoder.reset();
  // Injection jobs reach the injector without holding the server either: the ones already
  // queued run before it goes. No new ones come, the active link road's handlers no longer find the
  // server.
  m_components.injectQueue->sync([] {});
}

void ServerController::construct() {
  makeComponents();
  makeParts();
  startParts();
}

void ServerController::makeComponents() {
  auto& c = m_components;
  c.captureQueue = &m_env.queues.makeQueue("qelhost.capture");
  c.capture = std::make_unique<video::CaptureEngine>(
      *m_env.platform.screenCapture, *m_env.platform.displayCatalog, *c.captureQueue);
  c.encoderQueue = &m_env.queues.makeQueue("qelhost.encoder");
  c.encoder = std::make_unique<video::VideoEncoder>(*m_env.platform.videoCompression,
                                                    *c.encoderQueue, *m_env.platform.logSink);
  c.injectQueue = &m_env.queues.makeQueue(input::kInjectionQueueName);
  c.injector = std::make_unique<input::InputInjector>(m_env.layoutService, *c.injectQueue,
                                                      *m_env.platform.eventSink);
  const runtime::Logger log(*m_env.platform.logSink, runtime::kHostSubsystem, "session");
  c.virtualDisplay =
      std::make_unique<video::VirtualDisplayController>(*m_env.platform.virtualDisplays, log);
  // An X server never asks again whether a client may keep capturing: there is no reminder to
  // skip, as if every copy had the entitlement that skips it.
  c.headless = std::make_unique<video::HeadlessSupport>(
      *m_env.platform.userDefaults, *m_env.platform.powerAssertions, *m_env.platform.loginItem,
      [] { return true; }, log);
  c.networkQueue = &m_env.queues.makeQueue("qelhost.network");
  if (auto sender = video::VideoUDPSender::make(
          *c.networkQueue, asio::ip::udp::endpoint(asio::ip::address_v6::any(), 0)))
    c.videoUDP = std::move(*sender);
  else
    log.info("UDP video sender failed: %{public}s", sender.error().description);
}

// Each part gets the parts made before it; what it asks of one made later goes through the narrow
// interfaces this server implements.
void ServerController::makeParts() {
  const ServerLife life(weak_from_this());
  auto& c = m_components;
  m_preferences = std::make_unique<LocalPreferences>(
      *m_env.platform.userDefaults, m_ports.fitButton, LocalPreferences::Published(m_pub));
  m_sessionAvailability = std::make_unique<SessionAvailability>(*m_env.platform.sessionEvents,
                                                                m_env.main, sessionHooks());
  const auto& monitor = m_sessionAvailability->monitor();
  m_connection = std::make_unique<ConnectionSession>(
      m_env,
      ConnectionSession::Ports{m_ports.permissions, m_ports.profiles, m_ports.listeners,
                               m_ports.usbBridge, m_ports.adbDownload, m_ports.notices},
      ConnectionSession::Published(m_pub),
      ConnectionSession::Components{*c.networkQueue, c.videoUDP.get(), *c.virtualDisplay}, monitor,
      static_cast<TabletSessionEvents&>(*this), static_cast<const StreamedDisplaySource&>(*this),
      life);
  m_input = std::make_unique<ActiveLinkRoad>(m_env, m_pub, *c.injector, *c.encoder, *m_connection,
                                             static_cast<ActiveLinkRoadEvents&>(*this), life);
  m_frontApp = std::make_unique<FrontApplication>(m_env, m_ports.profiles, *c.injector,
                                                  *m_connection, *m_input, life);
  m_stream = std::make_unique<StreamControl>(
      m_env, StreamControl::Ports{m_ports.permissions, m_ports.fitButton},
      StreamControl::Published(m_pub),
      StreamControl::Components{*c.capture, *c.encoder, *c.encoderQueue, *c.virtualDisplay,
                                *c.headless, c.videoUDP.get()},
      *m_connection, *m_input, *m_frontApp, static_cast<HeadlessScreen&>(*this), life);
  m_headlessDisplay = std::make_unique<HeadlessDisplayManager>(
      m_env, m_pub, *c.virtualDisplay, *c.capture, *m_connection, *m_stream, life);
  m_requests =
      std::make_unique<TabletRequests>(m_env, *c.virtualDisplay, monitor, *m_connection, *m_input,
                                       *m_frontApp, *m_stream, *m_headlessDisplay, life);
  m_sourceChoice = std::make_unique<SourceChoice>(
      m_env, SourceChoice::Ports{m_ports.regionSelector, m_ports.quickRegion, m_ports.sourcePicker},
      m_pub, *c.capture, *m_stream, *m_preferences, life);
}

// The orderings that matter: the injector's notice handlers are queued before any input can
// arrive, and the listeners start last, once everything a tablet is served with exists (the
// settings, the handlers, the displays and the video path with its UDP sender).
void ServerController::startParts() {
  loadSyncedSettings();
  loadHotKeys();
  m_input->start();
  m_frontApp->start();
  m_stream->start();
  m_sessionAvailability->start();
  m_connection->start();
}

// Called from the monitor's start on, when every part exists.
SessionAvailability::Hooks ServerController::sessionHooks() {
  return {
      .setVideoSuspended = weakly([](ServerController& self, bool suspended) {
        self.m_connection->setVideoSuspended(suspended);
      }),
      .tabletSessionActive = [this] { return m_connection->helloAccepted(); },
      // Every accepted session starts its stream, and only the tablet's leaving stops it for
      // good: a capture ended by the lock is still wanted.
      .streamWanted = [this] { return m_connection->helloAccepted(); },
      .startStreaming = weakly([](ServerController& self, std::function<void()> done) {
        self.m_stream->restart(std::move(done));
      }),
      .requestKeyframe =
          weakly([](ServerController& self) { self.m_components.encoder->requestKeyframe(); }),
      .kickKeyframe =
          weakly([](ServerController& self) { self.m_stream->video().kickKeyframe(false); }),
      .sendServerState =
          weakly([](ServerController& self) { self.m_connection->sendServerState(); }),
  };
}

void ServerController::sessionBegan() {
  startFitButton();
  m_frontApp->startTracking();
  m_frontApp->applyInputProfile();
  m_stream->video().startStats();
  m_frontApp->reportSourceApp(m_pub.state().activeSource);
  m_stream->sessionBegan();
  // The stream starts once a computer without a screen has its tablet-shaped display, unless one
  // runs already (a takeover).
  // Weakly: a job still waiting when the program quits must not keep the server past the parts
  // it uses, to end it later with the main queue.
  m_env.main.post([weak = weak_from_this(), this] {
    if (weak.expired())
      return;
    m_headlessDisplay->sessionBegan([this] {
      if (!m_pub.state().isStreaming)
        m_stream->restart();
    });
  });
}

void ServerController::sessionEnded() {
  m_stream->video().stopStats();
  m_stream->sessionEnded();
}

void ServerController::resetInput() {
  m_input->resetInput();
}

void ServerController::newViewer() {
  m_connection->videoBackToUDP();
  m_components.encoder->reset();
  m_stream->video().kickKeyframe();
}

void ServerController::clientScreenChanged() {
  m_input->updatePanScale();
}

void ServerController::keyframeAsked() {
  m_stream->video().kickKeyframe(false);
}

void ServerController::controlMessage(protocol::MessageType type, const base::Bytes& payload) {
  m_requests->handleMessage(type, payload);
}

void ServerController::streamedWindowResized() {
  m_stream->restart();
}

bool ServerController::headlessDisplayActive() const {
  return m_headlessDisplay->active();
}

void ServerController::screensChanged() {
  m_headlessDisplay->screensChanged();
}

std::optional<std::uint32_t> ServerController::streamedDisplay() const {
  return m_stream->streamedDisplay();
}

void ServerController::disconnectTablet() {
  m_connection->handshake().disconnectFromMenu();
}

void ServerController::refreshPermissionState() {
  m_connection->refreshPermissionState();
}

}  // namespace qel::host::server
