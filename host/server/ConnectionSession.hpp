// The tablet's connection as the server keeps it: the listeners and their acceptor, the hello
// handshake, the notices and the server state the tablet is sent (with the permission states it
// carries), the keyboard layout the tablet is told, and the output route through which the network
// and encoder queues learn the active link and whether its hello was accepted. Every send to the
// tablet goes through its outbox.
//
// It publishes what it owns: the listeners' state, the link's transport, the tablet's name, code
// and paired-device count, the permission states, and the error line (`reportError`, for every
// part). Main thread unless a member says otherwise. The session's events go to the
// `TabletSessionEvents` given; the display streamed whole, which the server state carries, comes
// from the `StreamedDisplaySource` given (the stream is made after the session).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/ConnectionAcceptor.hpp"
#include "link/OutputRoute.hpp"
#include "ports/ServerPorts.hpp"
#include "server/ClientSession.hpp"
#include "server/LocalNetworkPermissionProbe.hpp"
#include "server/NoticeBook.hpp"
#include "server/PublishedFields.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/SessionMonitor.hpp"
#include "server/TabletOutbox.hpp"
#include "video/VideoUDPSender.hpp"
#include "video/VirtualDisplayController.hpp"

namespace qel::host::server {

// The display streamed whole, for the server state; none while nothing streams or another source
// does. Main thread.
class StreamedDisplaySource {
 public:
  virtual std::optional<std::uint32_t> streamedDisplay() const = 0;

 protected:
  StreamedDisplaySource() = default;
  StreamedDisplaySource(const StreamedDisplaySource&) = default;
  StreamedDisplaySource& operator=(const StreamedDisplaySource&) = default;
  ~StreamedDisplaySource() = default;
};

class ConnectionSession {
 public:
  using Published =
      PublishedFields<&PublishedState::isAdvertising, &PublishedState::linkTransport,
                      &PublishedState::connectedDeviceName, &PublishedState::pairingCode,
                      &PublishedState::pairedDeviceCount, &PublishedState::lastError,
                      &PublishedState::hasScreenRecording, &PublishedState::hasAccessibility,
                      &PublishedState::screenRecordingState, &PublishedState::accessibilityState>;
  // The components the session uses: the network queue its listeners run on, the UDP sender it
  // points at the accepted tablet (none: video on the link), and the virtual displays the server
  // state offers.
  struct Components {
    runtime::SerialQueue& networkQueue;
    video::VideoUDPSender* videoUDP;
    video::VirtualDisplayController& virtualDisplay;
  };

  // The ports the session uses: the listeners it makes, the profiles the handshake offers, the
  // permissions it publishes, the cable bridge and the adb download it starts, and the notices
  // shown on this computer.
  struct Ports {
    ports::PermissionMonitorPort& permissions;
    ports::ProfileLibraryPort& profiles;
    link::ListenerFactory& listeners;
    ports::UsbBridgePort& usbBridge;
    ports::AdbDownloadPort& adbDownload;
    ports::NoticePresenter& notices;
  };

  // Everything given outlives the session; `monitor` and `streamed` are read when used, `events`
  // is told once the first hello is accepted. The permission states and the paired-device count
  // are published from here on.
  ConnectionSession(const ServerEnvironment& env, Ports ports, Published published,
                    Components components, const SessionMonitor& monitor,
                    TabletSessionEvents& events, const StreamedDisplaySource& streamed,
                    ServerLife life);
  ConnectionSession(const ConnectionSession&) = delete;
  ConnectionSession& operator=(const ConnectionSession&) = delete;

  // Follows the permissions and the keyboard layout, then starts advertising, the local network
  // probe and the cable listener (nothing more when the advertised listener cannot be made): from
  // here on a tablet may connect, so everything it is served with must exist before.
  void start();

  // Copies the permission monitor's states into the published state.
  void refreshPermissionState();
  // The error line this computer shows (and the next server state carries); none clears it.
  void reportError(std::optional<std::string> text);
  // Forgets every paired tablet: each needs the code again when one is required.
  void forgetPairedDevices();
  // The tablet's hello on the active link.
  void handleHello(const base::Bytes& payload);
  bool helloAccepted() const { return m_acceptor->handshakeDone(); }

  // The server state the tablet would be sent now, and sending it (nothing without an accepted
  // tablet).
  protocol::ServerState buildServerState();
  void sendServerState();
  // Records an error for the next server state and its notice.
  void showErrorNotice(std::string text, wire::ServerNotice notice);
  NoticeBook& notices() { return m_notices; }
  // Main thread, from the injector's queue: a notice for the accepted tablet.
  void handleInputNotice(const wire::ServerNotice& notice);

  // The output route's video flags.
  void setVideoSuspended(bool suspended);
  // The tablet asked for video on the link.
  void forceTCPVideo();
  // A new viewer, or none: video goes over UDP again.
  void videoBackToUDP();
  bool videoSuspended() const { return m_route.load()->videoSuspended; }
  bool tcpVideoForced() const { return m_route.load()->forceTCPVideo; }

  // Any thread.
  const TabletOutbox& outbox() const { return m_outbox; }
  const link::SharedOutputRoute& route() const { return m_route; }

  // Network queue: `handler` takes each message of the active link, in order. Set once, before
  // the server starts listening.
  void routeActiveMessages(std::function<void(protocol::MessageType, base::Bytes)> handler);

  link::ConnectionAcceptor& acceptor() { return *m_acceptor; }
  ClientSession& handshake() { return *m_handshake; }
  const ClientSession& handshake() const { return *m_handshake; }

 private:
  void installPermissionHandler();
  void installLayoutHandler();
  void startListening();
  // Tells the permission monitor which ports tablets can connect to now.
  void publishListeningPorts();
  void installAcceptorHandlers();
  void installHandshakeHooks();
  void startUSBListener();
  void localNetworkProbeChanged(ports::LocalNetworkState state);
  void publishRoute();
  void publishSessionFields();
  void sendLayoutInfo();

  const ServerEnvironment& m_env;
  Ports m_ports;
  Published m_model;
  Components m_components;
  const SessionMonitor& m_monitor;
  const StreamedDisplaySource& m_streamed;
  ServerLife m_life;

  SecureRandomSource m_random;
  std::shared_ptr<link::ConnectionAcceptor> m_acceptor;
  link::SharedOutputRoute m_route;
  TabletOutbox m_outbox{m_route};
  std::unique_ptr<ClientSession> m_handshake;
  std::shared_ptr<LocalNetworkPermissionProbe> m_localNetworkProbe;
  NoticeBook m_notices;
};

}  // namespace qel::host::server
