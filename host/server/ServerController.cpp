#include "server/ServerController.hpp"

#include <qel/constants.hpp>

#include "server/internal/ServerObserver.hpp"
#include "settings/LocalSettings.hpp"

namespace qel::host {

std::shared_ptr<ServerController> ServerController::make(ServerEnvironment env, ServerPorts ports,
                                                         ServerObserver* observer) {
  std::shared_ptr<ServerController> server(new ServerController(env, ports, observer));
  server->construct();
  return server;
}

ServerController::ServerController(ServerEnvironment env, ServerPorts ports,
                                   ServerObserver* observer)
    : m_env(env),
      m_ports(ports),
      m_observer(observer),
      m_log(*env.platform.logSink, "com.vosk.qelhost", "session") {}

ServerController::~ServerController() {
  // The capture and encoder queues reach this object without holding it: once both components
  // have ended, no frame can reach a member that is already gone.
  m_capture.reset();
  m_encoder.reset();
  // Injection jobs reach the injector without holding the server either: the ones already
  // queued run before it goes. No new ones come, the input path's handlers no longer find the
  // server.
  m_injectQueue->sync([] {});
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
  makeInputPath();
  makeContentRectParts();
  loadSyncedSettings();
  installPermissionHandler();
  refreshPermissionState();
  note("permission state");
  installProfileHandler();
  refreshDisplays();
  wireVideoCallbacks();
  makeVideoUDP();
  startAdvertising();
  startFPSTimer();
  loadHotKeys();
  startSessionMonitor();
  installLayoutHandler();
  m_env.layoutService.start();
  note("layout service");
  installInputNoticeHandlers();
  observeScreenParameters();
}

void ServerController::loadPublishedDefaults() {
  auto& permissions = m_ports.permissions;
  m_pub.set<&PublishedState::hasScreenRecording>(permissions.screen() ==
                                                 ui::PermissionState::granted);
  m_pub.set<&PublishedState::hasAccessibility>(permissions.accessibility() ==
                                               ui::PermissionState::granted);
  m_pub.set<&PublishedState::screenRecordingState>(permissions.screen());
  m_pub.set<&PublishedState::accessibilityState>(permissions.accessibility());
  // Read, never written back here.
  auto& defaults = *m_env.platform.userDefaults;
  m_pub.set<&PublishedState::showFitButton>(loadSetting(defaults, kShowFitButton));
  m_pub.set<&PublishedState::quickRegionWidth>(loadSetting(defaults, kQuickRegionWidth));
  m_pub.set<&PublishedState::quickRegionHeight>(loadSetting(defaults, kQuickRegionHeight));
  m_pub.set<&PublishedState::activeSource>(
      video::CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
  note("published state");
}

void ServerController::makeComponents() {
  m_captureQueue = &m_env.queues.makeQueue("qelhost.capture");
  m_capture = std::make_unique<video::CaptureEngine>(
      *m_env.platform.screenCapture, *m_env.platform.displayCatalog, *m_captureQueue);
  note("capture engine");
  m_encoderQueue = &m_env.queues.makeQueue("qelhost.encoder");
  m_encoder = std::make_unique<video::VideoEncoder>(*m_env.platform.videoCompression,
                                                    *m_encoderQueue, *m_env.platform.logSink);
  note("video encoder");
  m_injectQueue = &m_env.queues.makeQueue("qelhost.inject");
  m_injector = std::make_unique<InputInjector>(m_env.layoutService, *m_injectQueue,
                                               *m_env.platform.eventSink);
  note("input injector");
  m_appMonitor = AppMonitor::make(*m_env.platform.workspace);
  m_sessionAvailability = std::make_unique<SessionAvailability>(*m_env.platform.sessionEvents,
                                                                m_env.main, sessionHooks());
  note("session monitor");
  m_virtualDisplay = std::make_unique<video::VirtualDisplayController>(
      *m_env.platform.virtualDisplays,
      platform::Logger(*m_env.platform.logSink, "com.vosk.qelhost", "session"));
  note("virtual display controller");
  // No entitlement exists here to capture content persistently.
  m_headless = std::make_unique<video::HeadlessSupport>(
      *m_env.platform.userDefaults, *m_env.platform.powerAssertions, *m_env.platform.loginItem,
      [] { return false; },
      platform::Logger(*m_env.platform.logSink, "com.vosk.qelhost", "session"));
  note("headless support");
  m_networkQueue = &m_env.queues.makeQueue("qelhost.network");
  note("network queue");
}

void ServerController::installPermissionHandler() {
  m_ports.permissions.onChange = weakly([](ServerController& self) { self.permissionsChanged(); });
  note("permission handler");
}

void ServerController::permissionsChanged() {
  refreshPermissionState();
  sendServerState();
}

void ServerController::refreshPermissionState() {
  auto& permissions = m_ports.permissions;
  m_pub.set<&PublishedState::hasScreenRecording>(permissions.screen() ==
                                                 ui::PermissionState::granted);
  m_pub.set<&PublishedState::hasAccessibility>(permissions.accessibility() ==
                                               ui::PermissionState::granted);
  m_pub.set<&PublishedState::screenRecordingState>(permissions.screen());
  m_pub.set<&PublishedState::accessibilityState>(permissions.accessibility());
}

void ServerController::installProfileHandler() {
  m_ports.profiles.onLocalChange =
      weakly([](ServerController& self, const wire::ProfileChangedMessage& message,
                bool sendSnapshot) { self.forwardProfileChange(message, sendSnapshot); });
  note("profile handler");
}

void ServerController::forwardProfileChange(const wire::ProfileChangedMessage& message,
                                            bool sendSnapshot) {
  // Only a tablet that said it takes profiles gets them; the flag is down while none is accepted.
  if (m_session && m_session->clientCapabilities().profiles) {
    m_outbox.sendText(MessageType::profileChanged, wire::encode_profile_changed(message));
    if (sendSnapshot)
      m_outbox.sendText(MessageType::profilesSnapshot,
                        wire::encode_profiles_snapshot(m_ports.profiles.store().snapshot()));
  }
  // An edit takes effect here at once, tablet or not.
  applyInputProfile();
}

void ServerController::refreshDisplays() {
  std::vector<DisplayInfo> list;
  if (auto displays = m_env.platform.displayCatalog->activeDisplays(16)) {
    for (const auto& display : *displays) {
      DisplayInfo info;
      info.id = display.id;
      info.name = display.localizedName.empty() ? "Display " + std::to_string(display.id)
                                                : display.localizedName;
      info.pointsWidth = display.bounds.width;
      info.pointsHeight = display.bounds.height;
      if (display.mode) {
        info.pixelsWidth = display.mode->pixelWidth;
        info.pixelsHeight = display.mode->pixelHeight;
      } else {
        info.pixelsWidth = static_cast<std::int64_t>(display.bounds.width);
        info.pixelsHeight = static_cast<std::int64_t>(display.bounds.height);
      }
      info.isMain = display.isMain;
      info.isVirtual = m_virtualDisplay->displayID() == display.id;
      list.push_back(std::move(info));
    }
  }
  m_pub.set<&PublishedState::displays>(std::move(list));
  sendServerState();
  note("displays");
}

void ServerController::startAdvertising() {
  makeAcceptorAndSession();
  if (!m_acceptor->startAdvertising(macNameFor(m_env.platform.appPaths->hostName()))) {
    // Nothing else starts: without the advertised listener there is no cable listener either.
    note("advertising failed");
    return;
  }
  note("advertising");
  m_localNetworkProbe =
      LocalNetworkPermissionProbe::make(m_env.main, *m_env.platform.serviceBrowser);
  m_localNetworkProbe->onChange = weakly([](ServerController& self, ui::LocalNetworkState state) {
    self.localNetworkProbeChanged(state);
  });
  m_localNetworkProbe->onRetry =
      weakly([](ServerController& self) { self.m_acceptor->refreshBonjourService(); });
  m_localNetworkProbe->start(std::string(ConnectionAcceptor::kServiceType), *m_networkQueue);
  note("local network probe");
  startUSBListener();
}

void ServerController::startUSBListener() {
  if (m_acceptor->hasUSBListener())
    return;
  if (!m_acceptor->startUSBListener())
    return;
  note("cable listener");
  m_ports.usbBridge.start();
}

SessionAvailability::Hooks ServerController::sessionHooks() {
  return {
      .setVideoSuspended = weakly([](ServerController& self, bool suspended) {
        self.m_route.update([suspended](OutputRoute& route) { route.videoSuspended = suspended; });
      }),
      .tabletSessionActive = [this] { return handshakeDone(); },
      // Every accepted session starts its stream, and only the tablet's leaving stops it for
      // good: a capture ended by the lock is still wanted.
      .streamWanted = [this] { return handshakeDone(); },
      .startStreaming = weakly([](ServerController& self, std::function<void()> done) {
        self.startStreaming(self.m_pub.state().activeSource, std::move(done));
      }),
      .requestKeyframe = weakly([](ServerController& self) { self.m_encoder->requestKeyframe(); }),
      .kickKeyframe = weakly([](ServerController& self) { self.kickKeyframe(); }),
      .sendServerState = weakly([](ServerController& self) { self.sendServerState(); }),
  };
}

void ServerController::startSessionMonitor() {
  m_sessionAvailability->start();
  note("session monitor start");
}

void ServerController::installLayoutHandler() {
  m_env.layoutService.onChange = weakly([](ServerController& self, const wire::LayoutInfoMessage&) {
    self.m_env.main.post(self.weakly([](ServerController& server) { server.layoutChanged(); }));
  });
  note("layout handler");
}

void ServerController::layoutChanged() {
  sendLayoutInfo();
}

void ServerController::installInputNoticeHandlers() {
  // The handlers belong to the injection queue; nothing can be injected before this job runs,
  // since no tablet is connected yet.
  InputInjector* injector = m_injector.get();
  platform::Executor* main = &m_env.main;
  m_injector->ordered().enqueue(0, [injector, main, weak = weak_from_this()] {
    injector->setNoticeHandler([main, weak](const wire::ServerNotice& notice) {
      main->post([weak, notice] {
        if (auto server = weak.lock())
          server->handleInputNotice(notice);
      });
    });
  });
  note("input notice handlers");
}

void ServerController::observeScreenParameters() {
  m_screenParameters = m_env.platform.displayCatalog->onChanged(weakly([](ServerController& self) {
    self.m_env.main.post(
        self.weakly([](ServerController& server) { server.screenParametersChanged(); }));
  }));
  note("screen parameters");
}

void ServerController::screenParametersChanged() {
  refreshDisplays();
  // A streamed display that has gone leaves the stream to the main display.
  const auto* display = m_pub.state().activeSource.as<video::CaptureSource::Display>();
  if (display && m_pub.state().isStreaming &&
      std::ranges::none_of(m_pub.state().displays,
                           [id = display->id](const DisplayInfo& info) { return info.id == id; }))
    setActiveSource(video::CaptureSource::display(m_env.platform.displayCatalog->mainDisplayId()));
}

}  // namespace qel::host
