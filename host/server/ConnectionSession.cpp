/*
 * Ties a tablet connection service together: it owns the connection acceptor and the hello
 * handshake, and turns their events into published state, server state records, video routing and
 * layout messages. The constructor connects the acceptor's handlers and the handshake's hooks
 * before anything listens. start() then installs the permission and layout handlers and opens the
 * listeners. Handlers wrapped with `m_life.weakly` are handed out to other objects, while the
 * handshake hooks capture `this` directly. Server state is rebuilt from the published model,
 * permissions, notices and displays each time it is sent.
 */
#include "server/ConnectionSession.hpp"

#include <utility>

#include <qel/wire_messages.hpp>

#include "protocol/LoggedDecoding.hpp"
#include "server/PairingPolicy.hpp"
#include "server/ServerStateBuilder.hpp"
#include "settings/SyncedSettings.hpp"

namespace qel::host::server {
namespace {

// Counted from the stored list each time: a count kept aside would bring forgotten devices back.
std::int64_t storedPairedDeviceCount(settings::CloudStore& store) {
  // `keptDevices` filters the stored list, so the count is that of the kept devices, not the raw
  // list length.
  return static_cast<std::int64_t>(
      keptDevices(settings::SyncedSettings(store).pairedDevices()).size());
}

}  // namespace

ConnectionSession::ConnectionSession(const ServerEnvironment& env, Ports ports, Published published,
                                     Components components, const SessionMonitor& monitor,
                                     TabletSessionEvents& events,
                                     const StreamedDisplaySource& streamed, ServerLife life)
    : m_env(env),
      m_ports(ports),
      m_model(published),
      m_components(components),
      m_monitor(monitor),
      m_streamed(streamed),
      m_life(std::move(life)),
      m_acceptor(link::ConnectionAcceptor::make(
          env.main, components.networkQueue, *env.platform.linkTypes, ports.listeners,
          *env.platform.serviceAdvertiser, *env.platform.logSink,
          link::ConnectionAcceptor::Config{})),
      m_handshake(std::make_unique<ClientSession>(
          env.main, *m_acceptor, m_outbox, events, ports.profiles, env.cloudStore, m_random,
          *env.platform.logSink, macNameFor(env.platform.appPaths->hostName()))) {
  // Hooks are set here, and listening waits for start(), so no hello can reach the handshake
  // before its hooks exist.
  installAcceptorHandlers();
  installHandshakeHooks();
  refreshPermissionState();
  // The stored count is published at once, so it shows before any tablet connects.
  m_model.set<&PublishedState::pairedDeviceCount>(storedPairedDeviceCount(env.cloudStore));
}

void ConnectionSession::routeActiveMessages(
    std::function<void(protocol::MessageType, base::Bytes)> handler) {
  // This replaces the handler that receives the active link's messages, while the handshake only
  // sees hellos from candidates.
  m_acceptor->handlers.activeMessage = std::move(handler);
}

void ConnectionSession::start() {
  // The permission handler comes first, because the local network probe started by startListening
  // reports through `permissions.onChange`.
  installPermissionHandler();
  installLayoutHandler();
  startListening();
}

void ConnectionSession::reportError(std::optional<std::string> text) {
  m_model.set<&PublishedState::lastError>(std::move(text));
}

void ConnectionSession::forgetPairedDevices() {
  settings::SyncedSettings(m_env.cloudStore).setPairedDevices({});
  // Zero is published directly, since the stored list was just emptied.
  m_model.set<&PublishedState::pairedDeviceCount>(0);
}

void ConnectionSession::installAcceptorHandlers() {
  // The active link's messages are the active link road's: it takes them on the network queue.
  auto& handlers = m_acceptor->handlers;
  handlers.candidateHello = m_life.weakly(
      *this, [](ConnectionSession& self, const std::shared_ptr<link::PeerConnection>& link,
                const protocol::Hello& hello) { self.m_handshake->handleHello(link, hello); });
  handlers.activeClosed =
      m_life.weakly(*this, [](ConnectionSession& self) { self.m_handshake->disconnectClient(); });
  handlers.toldCode = [this](const std::shared_ptr<link::PeerConnection>& link) {
    return m_handshake->toldCode(link);
  };
  handlers.advertisingChanged = m_life.weakly(*this, [](ConnectionSession& self, bool advertising) {
    self.m_model.set<&PublishedState::isAdvertising>(advertising);
    // The ports are republished as well, so the published ports follow advertising as it starts or
    // stops.
    self.publishListeningPorts();
  });
  handlers.listenerFailed =
      m_life.weakly(*this, [](ConnectionSession& self, const std::string& text) {
        self.m_model.set<&PublishedState::lastError>(text);
      });
  // The log alone is no place for it: a person at this computer must see why a tablet on the
  // cable cannot connect.
  handlers.cableListenerFailed = m_life.weakly(
      *this, [](ConnectionSession& self, std::uint16_t port, const std::string& text) {
        // For example, port 5555 with "Address already in use" gives "port 5555 is in use by
        // another program.", and any other text gives "port 5555 is unavailable (text)."
        self.m_model.set<&PublishedState::lastError>(
            "Tablets on a USB cable can’t connect: port " + std::to_string(port) + " " +
            (text == "Address already in use" ? std::string("is in use by another program")
                                              : "is unavailable (" + text + ")") +
            ".");
      });
  handlers.slotsChanged =
      m_life.weakly(*this, [](ConnectionSession& self) { self.publishRoute(); });
  handlers.transportChanged =
      m_life.weakly(*this, [](ConnectionSession& self, link::LinkTransport transport) {
        self.m_model.set<&PublishedState::linkTransport>(transport);
      });
}

// The handshake calls these on the main thread while the session owns it.
void ConnectionSession::installHandshakeHooks() {
  auto& h = m_handshake->hooks;
  h.serverState = [this] { return buildServerState(); };
  h.requirePairingCode = [this] { return m_model.state().requirePairingCode; };
  h.expectVideo = [this](const std::string& deviceID,
                         const asio::ip::address& from) -> std::uint16_t {
    // Without a UDP sender the hook returns 0, so the accepted hello opens no video flow.
    auto* udp = m_components.videoUDP;
    if (!udp)
      return 0;
    // The sender is told which device and which address to expect before its port goes back to the
    // tablet.
    udp->expect(video::VideoUDPSender::ExpectedTablet{deviceID, from});
    return udp->port();
  };
  h.endVideo = [this] {
    if (auto* udp = m_components.videoUDP)
      udp->expect(std::nullopt);
    // Clearing the expectation alone would leave the route forced onto TCP, so the flag is reset
    // too.
    videoBackToUDP();
  };
  h.clearPendingNotices = [this] { m_notices.clearPendingNotices(); };
  h.sendLayoutInfo = [this] { sendLayoutInfo(); };
  h.clearLinkTransport = [this] { m_model.set<&PublishedState::linkTransport>(std::nullopt); };
  h.publishedChanged = [this] { publishSessionFields(); };
}

void ConnectionSession::installPermissionHandler() {
  m_ports.permissions.onChange = m_life.weakly(*this, [](ConnectionSession& self) {
    // The record is refreshed first, so the server state sent next carries the new permissions. It
    // is sent only to an accepted tablet.
    self.refreshPermissionState();
    self.sendServerState();
  });
}

void ConnectionSession::refreshPermissionState() {
  auto& permissions = m_ports.permissions;
  // The flags are true only for `granted`. Any other state stays available in raw form in the two
  // fields below.
  m_model.set<&PublishedState::hasScreenRecording>(permissions.screen() ==
                                                   ports::PermissionState::granted);
  m_model.set<&PublishedState::hasAccessibility>(permissions.accessibility() ==
                                                 ports::PermissionState::granted);
  m_model.set<&PublishedState::screenRecordingState>(permissions.screen());
  m_model.set<&PublishedState::accessibilityState>(permissions.accessibility());
}

void ConnectionSession::startListening() {
  if (!m_acceptor->startAdvertising(macNameFor(m_env.platform.appPaths->hostName()))) {
    // Nothing else starts: without the advertised listener there is no cable listener either.
    publishListeningPorts();
    return;
  }
  // The probe only starts once advertising works. Its retries reregister the advertised service.
  m_localNetworkProbe =
      LocalNetworkPermissionProbe::make(m_env.main, *m_env.platform.serviceBrowser);
  m_localNetworkProbe->onChange =
      m_life.weakly(*this, [](ConnectionSession& self, ports::LocalNetworkState state) {
        self.localNetworkProbeChanged(state);
      });
  m_localNetworkProbe->onRetry = m_life.weakly(
      *this, [](ConnectionSession& self) { self.m_acceptor->refreshBonjourService(); });
  m_localNetworkProbe->start(std::string(link::ConnectionAcceptor::kServiceType),
                             m_components.networkQueue);
  // The cable listener comes after advertising, and ports are published whether or not it opened.
  startUSBListener();
  publishListeningPorts();
}

void ConnectionSession::publishListeningPorts() {
  m_ports.permissions.setListeningPorts({m_acceptor->advertisedPort(), m_acceptor->usbPort()});
}

void ConnectionSession::startUSBListener() {
  if (m_acceptor->hasUSBListener())
    return;
  if (!m_acceptor->startUSBListener())
    return;
  m_ports.usbBridge.start();
  // The rescan hook captures the bridge by reference, so it forwards to the same bridge the
  // session's ports hold.
  m_ports.adbDownload.rescan = [&bridge = m_ports.usbBridge](std::function<void(bool)> done) {
    bridge.rescanADB(std::move(done));
  };
}

void ConnectionSession::localNetworkProbeChanged(ports::LocalNetworkState state) {
  auto& permissions = m_ports.permissions;
  // A fixed permission state ignores the probe, and an unchanged state is dropped, so a repeated
  // report sends no extra server state.
  if (permissions.fixed() || permissions.localNetwork() == state)
    return;
  permissions.setLocalNetwork(state);
  if (permissions.onChange)
    permissions.onChange();
}

void ConnectionSession::installLayoutHandler() {
  m_env.layoutService.onChange =
      m_life.weakly(*this, [](ConnectionSession& self, const wire::LayoutInfoMessage&) {
        self.m_env.main.post(
            self.m_life.weakly(self, [](ConnectionSession& session) { session.sendLayoutInfo(); }));
      });
  m_env.layoutService.start();
}

void ConnectionSession::handleHello(const base::Bytes& payload) {
  const auto& link = m_acceptor->peer();
  // Nothing happens if the payload does not decode or if no active link remains.
  if (auto hello = protocol::decodePayload<protocol::Hello>(
          protocol::wireLogger(*m_env.platform.logSink), payload);
      hello && link)
    m_handshake->handleHello(link, *hello);
}

void ConnectionSession::publishRoute() {
  m_route.update([this](link::OutputRoute& route) {
    // The route copies both values from the acceptor each time the slots change, so it never keeps
    // a closed peer.
    route.peer = m_acceptor->peer();
    route.handshakeDone = m_acceptor->handshakeDone();
  });
}

void ConnectionSession::setVideoSuspended(bool suspended) {
  m_route.update([suspended](link::OutputRoute& route) { route.videoSuspended = suspended; });
}

void ConnectionSession::forceTCPVideo() {
  m_route.update([](link::OutputRoute& route) { route.forceTCPVideo = true; });
}

void ConnectionSession::videoBackToUDP() {
  m_route.update([](link::OutputRoute& route) { route.forceTCPVideo = false; });
}

void ConnectionSession::publishSessionFields() {
  m_model.set<&PublishedState::connectedDeviceName>(m_handshake->connectedDeviceName());
  m_model.set<&PublishedState::pairingCode>(m_handshake->pairingCode());
  // Recounted from the store, so a pairing the handshake just saved shows up in the count.
  m_model.set<&PublishedState::pairedDeviceCount>(storedPairedDeviceCount(m_env.cloudStore));
}

protocol::ServerState ConnectionSession::buildServerState() {
  const auto& pub = m_model.state();
  ServerStateInputs inputs;
  inputs.displays = pub.displays;
  inputs.activeDisplayID = m_streamed.streamedDisplay();
  // Entries are moved out of the availability list, so the inputs take over its keys.
  for (auto& entry : m_components.virtualDisplay.availability())
    inputs.virtualDisplayAvailability.emplace_back(std::move(entry.key), entry.available);
  inputs.isStreaming = pub.isStreaming;
  inputs.activeSource = pub.activeSource;
  inputs.lastError = pub.lastError;
  inputs.hasScreenRecording = pub.hasScreenRecording;
  inputs.hasAccessibility = pub.hasAccessibility;
  inputs.screenRecordingState = std::string(ports::rawValue(pub.screenRecordingState));
  inputs.accessibilityState = std::string(ports::rawValue(pub.accessibilityState));
  const ports::SetupStatus status{pub.accessibilityState, pub.screenRecordingState,
                                  m_ports.permissions.localNetwork()};
  inputs.permissionNotices = status.notices();
  // Only `denied` counts here. Other local network states leave the flag false.
  inputs.localNetworkDenied = status.localNetwork == ports::LocalNetworkState::denied;
  inputs.availability = std::string(availabilityName(m_monitor.availability()));
  inputs.osVersion = m_env.platform.appPaths->osVersionText();
  inputs.shortVersion = m_env.platform.appPaths->shortVersion();
  inputs.pendingNotice = m_notices.pendingNotice();
  inputs.pendingNotices = m_notices.pendingNotices();
  inputs.lastErrorNotice = m_notices.lastErrorNotice();
  return host::server::buildServerState(inputs);
}

void ConnectionSession::sendServerState() {
  const auto tablet = m_outbox.accepted();
  if (!tablet)
    return;
  tablet->sendRecord(protocol::MessageType::serverState, buildServerState());
  // Notices are marked as sent only after a record actually went out to an accepted tablet.
  m_notices.stateSent();
}

void ConnectionSession::showErrorNotice(std::string text, wire::ServerNotice notice) {
  // The tablet hears of it with the next server state, the person at this computer at once.
  m_ports.notices.show(text, true);
  m_notices.recordError(std::move(text), std::move(notice));
}

void ConnectionSession::handleInputNotice(const wire::ServerNotice& notice) {
  // A notice goes out only once a hello is accepted, and only when addInputNotice takes it.
  if (!m_outbox.helloAccepted() || !m_notices.addInputNotice(notice))
    return;
  sendServerState();
}

void ConnectionSession::sendLayoutInfo() {
  const auto tablet = m_outbox.accepted();
  // Layout info goes only to an accepted tablet whose hello reported the `layout_info` capability,
  // and only when the service has current info.
  if (!tablet || !m_handshake->clientCapabilities().layout_info)
    return;
  if (const auto info = m_env.layoutService.currentInfo())
    tablet->sendText(protocol::MessageType::layoutInfo, wire::encode_layout_info(*info));
}

}  // namespace qel::host::server
