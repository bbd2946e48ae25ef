#include "server/ServerController.hpp"

#include "server/internal/ServerObserver.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host::server {

std::shared_ptr<ServerController> ServerController::make(ServerEnvironment env,
                                                         ports::ServerPorts ports,
                                                         ServerObserver* observer) {
  std::shared_ptr<ServerController> server(new ServerController(env, ports, observer));
  server->construct();
  return server;
}

ServerController::ServerController(ServerEnvironment env, ports::ServerPorts ports,
                                   ServerObserver* observer)
    : m_env(env), m_ports(ports), m_observer(observer) {}

ServerController::~ServerController() {
  // The capture and encoder queues reach the parts without holding the server: once both
  // components have ended, no frame can reach a member that is already gone.
  m_components.capture.reset();
  m_components.encoder.reset();
  // Injection jobs reach the injector without holding the server either: the ones already
  // queued run before it goes. No new ones come, the input road's handlers no longer find the
  // server.
  m_components.injectQueue->sync([] {});
}

void ServerController::note(std::string_view step) {
  if (m_observer)
    m_observer->step(step);
}

// Every step in its place: the listeners start only once the settings, the handlers and the
// video path they feed exist, and the injector's notice handlers are queued before any tablet
// can send input.
void ServerController::construct() {
  loadPublishedDefaults();
  makeComponents();
  makeParts();
  loadSyncedSettings();
  m_connection->installPermissionHandler();
  note("permission handler");
  m_connection->refreshPermissionState();
  note("permission state");
  m_frontApp->installProfileHandler();
  note("profile handler");
  m_stream->refreshDisplays();
  m_stream->video().wireCallbacks();
  note("video callbacks");
  m_stream->video().makeUDPSender();
  note("udp sender");
  m_connection->startListening();
  m_stream->video().startFrameRateTimer();
  note("frame rate timer");
  loadHotKeys();
  m_sessionAvailability->start();
  note("session monitor start");
  m_connection->installLayoutHandler();
  note("layout handler");
  m_env.layoutService.start();
  note("layout service");
  installInputNoticeHandlers();
  m_stream->observeScreenParameters();
}

void ServerController::loadPublishedDefaults() {
  auto& permissions = m_ports.permissions;
  m_pub.set<&PublishedState::hasScreenRecording>(permissions.screen() ==
                                                 ports::PermissionState::granted);
  m_pub.set<&PublishedState::hasAccessibility>(permissions.accessibility() ==
                                               ports::PermissionState::granted);
  m_pub.set<&PublishedState::screenRecordingState>(permissions.screen());
  m_pub.set<&PublishedState::accessibilityState>(permissions.accessibility());
  // Read, never written back here.
  auto& defaults = *m_env.platform.userDefaults;
  m_pub.set<&PublishedState::showFitButton>(
      settings::loadSetting(defaults, settings::kShowFitButton));
  const auto quickRegion = settings::loadQuickRegionSize(defaults);
  m_pub.set<&PublishedState::quickRegionWidth>(quickRegion.width);
  m_pub.set<&PublishedState::quickRegionHeight>(quickRegion.height);
  m_pub.set<&PublishedState::activeSource>(
      video::CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
  note("published state");
}

void ServerController::makeComponents() {
  auto& c = m_components;
  c.captureQueue = &m_env.queues.makeQueue("qelhost.capture");
  c.capture = std::make_unique<video::CaptureEngine>(
      *m_env.platform.screenCapture, *m_env.platform.displayCatalog, *c.captureQueue);
  note("capture engine");
  c.encoderQueue = &m_env.queues.makeQueue("qelhost.encoder");
  c.encoder = std::make_unique<video::VideoEncoder>(*m_env.platform.videoCompression,
                                                    *c.encoderQueue, *m_env.platform.logSink);
  note("video encoder");
  c.injectQueue = &m_env.queues.makeQueue(input::kInjectionQueueName);
  c.injector = std::make_unique<input::InputInjector>(m_env.layoutService, *c.injectQueue,
                                                      *m_env.platform.eventSink);
  note("input injector");
  m_sessionAvailability = std::make_unique<SessionAvailability>(*m_env.platform.sessionEvents,
                                                                m_env.main, sessionHooks());
  note("session monitor");
  c.virtualDisplay = std::make_unique<video::VirtualDisplayController>(
      *m_env.platform.virtualDisplays,
      platform::Logger(*m_env.platform.logSink, platform::kHostSubsystem, "session"));
  note("virtual display controller");
  // An X server never asks again whether a client may keep capturing: there is no reminder to
  // skip, as if every copy had the entitlement that skips it.
  c.headless = std::make_unique<video::HeadlessSupport>(
      *m_env.platform.userDefaults, *m_env.platform.powerAssertions, *m_env.platform.loginItem,
      [] { return true; },
      platform::Logger(*m_env.platform.logSink, platform::kHostSubsystem, "session"));
  note("headless support");
  c.networkQueue = &m_env.queues.makeQueue("qelhost.network");
  note("network queue");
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

// Each part gets the parts made before it; what a part needs of one made after it (or of the
// server) goes up through its hooks, wired here.
void ServerController::makeParts() {
  const ServerLife life(weak_from_this());
  const auto& monitor = m_sessionAvailability->monitor();
  m_connection =
      std::make_unique<ConnectionSession>(m_env, m_ports, m_pub, m_components, monitor,
                                          static_cast<SessionEvents&>(*this), life, m_observer);
  m_input = std::make_unique<InputRoad>(m_env, m_pub, m_components, *m_connection, life);
  m_frontApp = std::make_unique<FrontApplication>(m_env, m_ports.profiles, m_components,
                                                  *m_connection, *m_input, life);
  m_stream = std::make_unique<StreamControl>(m_env, m_ports, m_pub, m_components, *m_connection,
                                             *m_input, *m_frontApp, life, m_observer);
  m_headlessDisplay = std::make_unique<HeadlessDisplayManager>(m_env, m_pub, m_components,
                                                               *m_connection, *m_stream, life);
  m_requests =
      std::make_unique<TabletRequests>(m_env, m_pub, m_components, monitor, *m_connection, *m_input,
                                       *m_frontApp, *m_stream, *m_headlessDisplay, life);
  m_sourceChoice =
      std::make_unique<SourceChoice>(m_env, m_ports, m_pub, m_components, *m_stream, life);
  wireParts();
}

// The parts call these on the main thread while the server owns them.
void ServerController::wireParts() {
  m_connection->hooks.streamedDisplay = [this] { return m_stream->streamedDisplay(); };

  auto& input = m_input->hooks;
  input.kickKeyframe = [this] { m_stream->video().kickKeyframe(false); };
  input.handleMessage = [this](protocol::MessageType type, const platform::Bytes& payload) {
    m_requests->handleMessage(type, payload);
  };
  input.restartStream = [this] { m_stream->restart(); };

  m_sourceChoice->hooks.quickRegionResized = [this](platform::SizeD size) {
    setQuickRegionWidth(size.width);
    setQuickRegionHeight(size.height);
  };
  auto& stream = m_stream->hooks;
  stream.headlessDisplay = [this] { return m_headlessDisplay->active(); };
  stream.screensChanged = [this] { m_headlessDisplay->screensChanged(); };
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

void ServerController::installInputNoticeHandlers() {
  // The handlers belong to the injection queue; nothing can be injected before this job runs,
  // since no tablet is connected yet.
  input::InputInjector* injector = m_components.injector.get();
  platform::Executor* main = &m_env.main;
  injector->ordered().enqueue(0, [injector, main, weak = weak_from_this()] {
    injector->setNoticeHandler([main, weak](const wire::ServerNotice& notice) {
      main->post([weak, notice] {
        if (auto server = weak.lock())
          server->m_connection->handleInputNotice(notice);
      });
    });
  });
  note("input notice handlers");
}

}  // namespace qel::host::server
