// The server's side of the listeners, the handshake and the server state: the acceptor and the
// session wired to the components, and what the tablet is sent about the host.
#include <qel/wire_messages.hpp>

#include "protocol/LoggedDecoding.hpp"
#include "protocol/RecordCodec.hpp"
#include "server/ServerController.hpp"

namespace qel::host {

// The acceptor is made first because the session's constructor takes it by reference. The hooks
// are installed last because they reach the session through m_session.
void ServerController::makeAcceptorAndSession() {
  m_acceptor =
      ConnectionAcceptor::make(m_env.main, *m_networkQueue, *m_env.platform.linkTypes,
                               m_ports.listeners, *m_env.platform.serviceAdvertiser,
                               *m_env.platform.logSink, ConnectionAcceptor::Config{kCablePort});
  auto& handlers = m_acceptor->handlers;
  // Takes the payload by value and moves it on to handleIncoming. The weak pointer drops any
  // message that arrives after the controller is gone.
  handlers.activeMessage = [weak = weak_from_this()](MessageType type, platform::Bytes payload) {
    if (auto self = weak.lock())
      self->handleIncoming(type, std::move(payload));
  };
  // Passes the session the link the message came on, together with its type and payload.
  handlers.candidateMessage =
      weakly([](ServerController& self, const std::shared_ptr<PeerConnection>& link,
                MessageType type, const platform::Bytes& payload) {
        self.m_session->candidateMessage(link, type, payload);
      });
  handlers.activeClosed =
      weakly([](ServerController& self) { self.m_session->disconnectClient(); });
  handlers.advertisingChanged = weakly([](ServerController& self, bool advertising) {
    self.m_pub.set<&PublishedState::isAdvertising>(advertising);
  });
  handlers.listenerFailed = weakly([](ServerController& self, const std::string& text) {
    self.m_pub.set<&PublishedState::lastError>(text);
  });
  // Re-reads the peer and the handshake flag into the output route whenever the acceptor's slots
  // change.
  handlers.slotsChanged = weakly([](ServerController& self) { self.publishRoute(); });
  handlers.transportChanged = weakly([](ServerController& self, LinkTransport transport) {
    self.m_pub.set<&PublishedState::linkTransport>(transport);
  });
  // The session gets the host name only after it has gone through macNameFor.
  m_session = std::make_unique<ClientSession>(m_env.main, *m_acceptor, m_outbox, m_env.cloudStore,
                                              m_random, *m_env.platform.logSink,
                                              macNameFor(m_env.platform.appPaths->hostName()));
  installSessionHooks();
}

// The session calls these on the main thread while the server owns it.
void ServerController::installSessionHooks() {
  auto& hooks = m_session->hooks;
  hooks.serverState = [this] { return buildServerState(); };
  hooks.requirePairingCode = [this] { return m_pub.state().requirePairingCode; };
  // Resets the encoder and asks for a keyframe, so the stream a new viewer receives begins with
  // one. kickKeyframe follows the request.
  hooks.prepareVideo = [this] {
    // A new viewer starts on UDP again.
    m_route.update([](OutputRoute& route) { route.forceTCPVideo = false; });
    m_encoder->reset();
    m_encoder->requestKeyframe();
    kickKeyframe();
  };
  hooks.expectVideo = [this](const std::string& deviceID,
                             const asio::ip::address& from) -> std::uint16_t {
    // A port of 0 tells the session there is no UDP video sender. Otherwise the expected tablet,
    // identified by device ID and source address, is registered and its port is returned.
    if (!m_videoUDP)
      return 0;
    m_videoUDP->expect(video::VideoUDPSender::ExpectedTablet{deviceID, from});
    return m_videoUDP->port();
  };
  // Clears the expected tablet and drops forced TCP, so the next session starts from the same
  // route state that prepareVideo sets.
  hooks.endVideo = [this] {
    if (m_videoUDP)
      m_videoUDP->expect(std::nullopt);
    m_route.update([](OutputRoute& route) { route.forceTCPVideo = false; });
  };
  hooks.clientScreenChanged = [this] { updatePanScale(); };
  hooks.clearPendingNotices = [this] { m_notices.clearPendingNotices(); };
  hooks.sendLayoutInfo = [this] { sendLayoutInfo(); };
  hooks.profilesSnapshot = [this] {
    return std::optional<std::string>(
        wire::encode_profiles_snapshot(m_ports.profiles.store().snapshot()));
  };
  hooks.sessionBegan = [this] { sessionBegan(); };
  hooks.stopStats = [this] { stopStatsTimer(); };
  hooks.sessionEnded = [this] { sessionEnded(); };
  // The reset goes through the injector's ordered queue, the same way the profile changes do, so
  // it keeps its place among the jobs already queued there.
  hooks.resetInput = [this] {
    InputInjector* injector = m_injector.get();
    injector->ordered().enqueue(0, [injector] { injector->reset(); });
  };
  hooks.clearLinkTransport = [this] { m_pub.set<&PublishedState::linkTransport>(std::nullopt); };
  hooks.publishedChanged = [this] { publishSessionFields(); };
}

// Sets the peer and the handshake flag in a single update.
void ServerController::publishRoute() {
  m_route.update([this](OutputRoute& route) {
    route.peer = m_acceptor->peer();
    route.handshakeDone = m_acceptor->handshakeDone();
  });
}

// In the order a session starts: what the tablet works on first, then the stream.
void ServerController::sessionBegan() {
  startFrontAppTracking();
  applyInputProfile();
  startStatsTimer();
  const auto& source = m_pub.state().activeSource;
  // Only an application or window source reports a front application here; a display or area
  // source sends none. sendFrontApp does nothing when the workspace knows no application for the
  // PID.
  if (const auto* app = source.as<video::CaptureSource::App>())
    sendFrontApp(app->target.pid, app->target.name);
  else if (const auto* window = source.as<video::CaptureSource::Window>())
    sendFrontApp(window->target.ownerPID, window->target.appName);
  // Display sleep is held before streaming starts, and sessionEnded releases it before stopping
  // the stream.
  holdDisplaySleep();
  startStreamingForSession();
}

void ServerController::sessionEnded() {
  releaseDisplaySleep();
  stopStreaming();
}

void ServerController::publishSessionFields() {
  m_pub.set<&PublishedState::connectedDeviceName>(m_session->connectedDeviceName());
  m_pub.set<&PublishedState::pairingCode>(m_session->pairingCode());
  m_pub.set<&PublishedState::pairedDeviceCount>(m_session->pairedDeviceCount());
}

// A fixed permission set ignores the probe. An unchanged state neither stores anything nor calls
// onChange, and onChange runs only when one is set.
void ServerController::localNetworkProbeChanged(ui::LocalNetworkState state) {
  auto& permissions = m_ports.permissions;
  if (permissions.fixed() || permissions.localNetwork() == state)
    return;
  permissions.setLocalNetwork(state);
  if (permissions.onChange)
    permissions.onChange();
}

// Reads everything from the published state, the notice book and the platform at the moment of the
// call, so each message sent reflects the current state.
ServerState ServerController::buildServerState() {
  ServerStateInputs inputs;
  inputs.displays = m_pub.state().displays;
  inputs.activeDisplayID = m_stream.activeDisplayID;
  // No virtual display can be made here yet: the tablet is not offered one.
  inputs.virtualDisplayAvailability = {{"virtualDisplayController", false}};
  inputs.isStreaming = m_pub.state().isStreaming;
  inputs.activeSource = m_pub.state().activeSource;
  inputs.lastError = m_pub.state().lastError;
  inputs.hasScreenRecording = m_pub.state().hasScreenRecording;
  inputs.hasAccessibility = m_pub.state().hasAccessibility;
  inputs.screenRecordingState = std::string(ui::rawValue(m_pub.state().screenRecordingState));
  inputs.accessibilityState = std::string(ui::rawValue(m_pub.state().accessibilityState));
  // The setup status combines the two permissions with the stored local-network state; the notices
  // and the denied flag both come from it.
  const ui::SetupStatus status{m_pub.state().accessibilityState, m_pub.state().screenRecordingState,
                               m_ports.permissions.localNetwork()};
  inputs.permissionNotices = status.notices();
  inputs.localNetworkDenied = status.localNetwork == ui::LocalNetworkState::denied;
  inputs.availability = std::string(availabilityName(sessionMonitor().availability()));
  inputs.osVersion = m_env.platform.appPaths->osVersionText();
  inputs.shortVersion = m_env.platform.appPaths->shortVersion();
  inputs.pendingNotice = m_notices.pendingNotice();
  inputs.pendingNotices = m_notices.pendingNotices();
  inputs.lastErrorNotice = m_notices.lastErrorNotice();
  return host::buildServerState(inputs);
}

// Nothing is sent when no tablet has been accepted. The notice book is told only after a send has
// taken place.
void ServerController::sendServerState() {
  const auto tablet = m_outbox.accepted();
  if (!tablet)
    return;
  tablet->sendRecord(MessageType::serverState, buildServerState());
  m_notices.stateSent();
}

void ServerController::showErrorNotice(std::string text, wire::ServerNotice notice) {
  m_notices.recordError(std::move(text), std::move(notice));
}

// The state is sent only after the hello has been accepted and only when the notice book takes the
// notice.
void ServerController::handleInputNotice(const wire::ServerNotice& notice) {
  if (!m_outbox.helloAccepted() || !m_notices.addInputNotice(notice))
    return;
  sendServerState();
}

// Layout info is sent only when a tablet is accepted, its capabilities include layout info, and
// the layout service has current info.
void ServerController::sendLayoutInfo() {
  const auto tablet = m_outbox.accepted();
  if (!tablet || !m_session->clientCapabilities().layout_info)
    return;
  if (const auto info = m_env.layoutService.currentInfo())
    tablet->sendText(MessageType::layoutInfo, wire::encode_layout_info(*info));
}

}  // namespace qel::host
