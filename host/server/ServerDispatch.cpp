// The tablet's messages on the server: the active link's messages as they arrive on the network
// queue, and the control messages handled on the main thread.
#include <qel/wire_messages.hpp>

#include "profiles/AppMonitor.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/LoggedDecoding.hpp"
#include "server/ServerController.hpp"

namespace qel::host {

namespace {

// The display a tablet gets when it asks for one without saying its size.
constexpr std::int64_t kVirtualDisplayWidth = 2732;
constexpr std::int64_t kVirtualDisplayHeight = 2048;
// The new display needs a moment before the system lists it and it can be captured.
constexpr platform::Duration kVirtualDisplaySettle = std::chrono::milliseconds(600);
constexpr std::string_view kVirtualDisplayFailed = "Could not create the virtual display.";

}  // namespace

void ServerController::makeInputPath() {
  m_activationGate =
      ActivationGate::make(m_env.main, m_contentRects, *m_env.platform.windowControl);
  m_activationGate->hooks.activateApp = [workspace = &*m_env.platform.workspace](std::int32_t pid) {
    return workspace->activate(pid);
  };
  m_fastPath = InputFastPath::make({m_env.main, *m_injector, m_contentRects, m_route,
                                    *m_activationGate, *m_env.platform.logSink});

  auto& hooks = m_fastPath->hooks;
  // The network queue runs these only while the server exists: the acceptor's handler holds it.
  video::VideoEncoder* encoder = m_encoder.get();
  hooks.forceKeyframe = [encoder] { encoder->forceKeyframe(); };
  hooks.ackLTR = [encoder](std::uint32_t token) { encoder->ackLTR(token); };

  hooks.kickKeyframe = weakly([](ServerController& self) { self.kickKeyframe(); });
  hooks.handleMessage =
      weakly([](ServerController& self, MessageType type, const platform::Bytes& payload) {
        self.handleMessage(type, payload);
      });
}

void ServerController::handleIncoming(MessageType type, platform::Bytes payload) {
  m_fastPath->handleIncoming(type, payload);
}

void ServerController::requestTCPVideo() {
  m_route.update([](OutputRoute& route) { route.forceTCPVideo = true; });
  m_encoder->requestKeyframe();
  kickKeyframe();
}

void ServerController::handleMessage(MessageType type, const platform::Bytes& payload) {
  // A tablet that has not been let in learns nothing of this computer and changes nothing on
  // it: what the table gates waits for its accepted hello, and before it is not even read.
  if (needsAcceptedHello(type) && !handshakeDone())
    return;
  const auto wire = wireLogger(*m_env.platform.logSink);
  switch (type) {
    case MessageType::hello:
      if (auto hello = decodePayload<Hello>(wire, payload); hello && m_acceptor->peer())
        m_session->handleHello(m_acceptor->peer(), *hello);
      return;
    case MessageType::requestTCPVideo:
      requestTCPVideo();
      return;
    case MessageType::nack:
      if (auto request = readNack(payload); request && m_videoUDP)
        m_videoUDP->retransmit(request->frameID, request->indexes);
      return;
    case MessageType::requestWake:
      m_fastPath->wakeDisplays(sessionMonitor().locked());
      return;
    case MessageType::selectDisplay:
      if (auto message = decodePayload<SelectDisplayMessage>(wire, payload))
        handleSelectDisplay(*message);
      return;
    case MessageType::clientSettings:
      if (auto settings = decodePayload<ClientSettings>(wire, payload))
        handleClientSettings(*settings);
      return;
    case MessageType::activateApp:
      if (auto message = decodePayload<ActivateAppMessage>(wire, payload))
        handleActivateApp(*message);
      return;
    case MessageType::requestSources:
      sendSourceCatalog();
      return;
    case MessageType::selectSource:
      if (auto message = decodePayload<SelectSourceMessage>(wire, payload))
        selectSource(*message);
      return;
    case MessageType::screenInfo:
      if (auto message = decodePayload<ScreenInfoMessage>(wire, payload))
        handleScreenInfo(*message);
      return;
    case MessageType::fitToScreen:
      if (auto message = decodePayload<FitToScreenMessage>(wire, payload))
        handleFitToScreen(*message);
      return;
    case MessageType::profilesSnapshot:
      if (m_session->clientCapabilities().profiles)
        handleProfilesSnapshotRequest(payload);
      return;
    case MessageType::profileUpsert:
      handleProfileUpsert(payload);
      return;
    case MessageType::profileDelete:
      handleProfileDelete(payload);
      return;
    case MessageType::openSetup:
      if (m_session->clientSupportsSetup())
        handleOpenSetup(payload);
      return;
    default:
      // The table hands nothing else to the main thread.
      return;
  }
}

void ServerController::handleSelectDisplay(const SelectDisplayMessage& message) {
  if (message.mode == SelectDisplayMessage::Mode::mirror) {
    setActiveSource(video::CaptureSource::display(
        message.displayID.value_or(m_env.platform.displayCatalog->mainDisplayId())));
    return;
  }
  // Sides outside what a display can have make nothing and leave a held display alone.
  const auto display = m_virtualDisplay->createRequested(
      message.pixelsWide.value_or(kVirtualDisplayWidth),
      message.pixelsHigh.value_or(kVirtualDisplayHeight), message.hiDPI.value_or(true));
  if (!display) {
    m_pub.set<&PublishedState::lastError>(std::string(kVirtualDisplayFailed));
    sendServerState();
    return;
  }
  m_env.main.postAfter(kVirtualDisplaySettle, weakly([id = *display](ServerController& self) {
                         self.refreshDisplays();
                         self.setActiveSource(video::CaptureSource::display(id));
                       }));
}

void ServerController::handleClientSettings(const ClientSettings& settings) {
  // Behind the input queued so far: what arrived before these settings still runs under the old
  // ones.
  InputInjector* injector = m_injector.get();
  injector->ordered().enqueue(0, [injector, settings] { injector->setSettings(settings); });
}

void ServerController::handleActivateApp(const ActivateAppMessage& message) {
  if (message.bundleID.empty())
    return;
  const std::int32_t owner = m_contentRects.snapshot().sourceOwnerPID;
  const auto apps = m_env.platform.workspace->applications(message.bundleID);
  if (apps.empty())
    return;
  const auto& app = apps.front();
  if (owner != 0) {
    // An application or one of its windows is streamed: the stream follows to this one.
    streamApp(app.pid, message.bundleID, normalizedAppName(app.localizedName, message.bundleID));
    return;
  }
  // A display or an area is streamed: the application comes forward inside it.
  m_env.platform.workspace->activate(app.pid);
}

void ServerController::handleScreenInfo(const ScreenInfoMessage& message) {
  // A screen without a size would make the aspect and the pan scale nonsense.
  if (!(message.pointsWide > 0) || !(message.pointsHigh > 0))
    return;
  m_session->setClientScreen({message.pointsWide, message.pointsHigh});
  updatePanScale();
  if (m_autoFit->enabled())
    fitNow();
}

void ServerController::handleFitToScreen(const FitToScreenMessage& message) {
  m_autoFit->setEnabled(message.enabled);
  if (message.enabled)
    fitNow();
}

void ServerController::handleProfilesSnapshotRequest(const platform::Bytes& payload) {
  // The host never takes the tablet's profiles wholesale: only a request is answered.
  if (!wire::is_profiles_snapshot_request(payloadText(payload)))
    return;
  m_outbox.sendText(MessageType::profilesSnapshot,
                    wire::encode_profiles_snapshot(m_ports.profiles.store().snapshot()));
}

void ServerController::handleProfileUpsert(const platform::Bytes& payload) {
  const auto message =
      decodeLogged<CoreMessage::ProfileUpsert>(wireLogger(*m_env.platform.logSink), payload);
  if (!message)
    return;
  auto& profiles = m_ports.profiles;
  const auto outcome = profiles.store().upsert(message->profile);
  if (outcome.changed)
    profiles.save();
  else if (outcome.reason)
    m_log.info("profileUpsert kept out: %{public}s", *outcome.reason);
  profiles.reload();
  // Changed or not, the tablet learns what applies to that application now.
  if (m_session->clientCapabilities().profiles)
    m_outbox.sendText(MessageType::profileChanged, wire::encode_profile_changed(outcome.message));
  applyInputProfile();
}

void ServerController::handleProfileDelete(const platform::Bytes& payload) {
  const auto appKey =
      decodeLogged<CoreMessage::ProfileDelete>(wireLogger(*m_env.platform.logSink), payload);
  if (!appKey)
    return;
  auto& profiles = m_ports.profiles;
  const auto outcome = profiles.store().delete_profile(*appKey);
  if (outcome.removed)
    profiles.save();
  profiles.reload();
  forwardProfileChange(outcome.message, outcome.send_snapshot);
}

void ServerController::handleOpenSetup(const platform::Bytes& payload) {
  if (decodeLogged<CoreMessage::OpenSetup>(wireLogger(*m_env.platform.logSink), payload) &&
      onOpenSetup)
    onOpenSetup();
}

}  // namespace qel::host
