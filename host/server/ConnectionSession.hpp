// The tablet's connection as the server keeps it: the listeners and their acceptor, the hello
// handshake, the notices and the server state the tablet is sent (with the permission states it
// carries), the keyboard layout the tablet is told, and the output route through which the network
// and encoder queues learn the active link and whether its hello was accepted. Every send to the
// tablet goes through its outbox.
//
// Main thread unless a member says otherwise. The session's events go to the `SessionEvents`
// given; what the session needs of a part made after it goes through Hooks, set by the server
// before the first tablet can connect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/ConnectionAcceptor.hpp"
#include "ports/ServerPorts.hpp"
#include "server/ClientSession.hpp"
#include "server/LocalNetworkPermissionProbe.hpp"
#include "server/NoticeBook.hpp"
#include "server/OutputRoute.hpp"
#include "server/ServerComponents.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/SessionMonitor.hpp"
#include "server/TabletOutbox.hpp"

namespace qel::host::server {

class ServerObserver;

class ConnectionSession {
 public:
  struct Hooks {
    // The display streamed whole, for the server state.
    std::function<std::optional<std::uint32_t>()> streamedDisplay;
  };

  // Everything given outlives the session; `components` and `monitor` are read when used,
  // `events` is told once the first hello is accepted.
  ConnectionSession(const ServerEnvironment& env, ports::ServerPorts ports, PublishedModel& model,
                    ServerComponents& components, const SessionMonitor& monitor,
                    SessionEvents& events, ServerLife life, ServerObserver* observer);
  ConnectionSession(const ConnectionSession&) = delete;
  ConnectionSession& operator=(const ConnectionSession&) = delete;

  Hooks hooks;

  // Construction steps.
  void installPermissionHandler();
  // Starts advertising, then the local network probe and the cable listener; nothing more when
  // the advertised listener cannot be made.
  void startListening();
  // Tells the permission monitor which ports tablets can connect to now.
  void publishListeningPorts();
  void installLayoutHandler();

  // Copies the permission monitor's states into the published state.
  void refreshPermissionState();
  // The tablet's hello on the active link.
  void handleHello(const platform::Bytes& payload);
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
  const SharedOutputRoute& route() const { return m_route; }

  link::ConnectionAcceptor& acceptor() { return *m_acceptor; }
  ClientSession& handshake() { return *m_handshake; }
  const ClientSession& handshake() const { return *m_handshake; }

 private:
  void installAcceptorHandlers();
  void installHandshakeHooks();
  void startUSBListener();
  void localNetworkProbeChanged(ports::LocalNetworkState state);
  void publishRoute();
  void publishSessionFields();
  void sendLayoutInfo();
  void note(std::string_view step);

  const ServerEnvironment& m_env;
  ports::ServerPorts m_ports;
  PublishedModel& m_model;
  ServerComponents& m_components;
  const SessionMonitor& m_monitor;
  ServerLife m_life;
  ServerObserver* m_observer;

  SecureRandomSource m_random;
  std::shared_ptr<link::ConnectionAcceptor> m_acceptor;
  SharedOutputRoute m_route;
  TabletOutbox m_outbox{m_route};
  std::unique_ptr<ClientSession> m_handshake;
  std::shared_ptr<LocalNetworkPermissionProbe> m_localNetworkProbe;
  NoticeBook m_notices;
};

}  // namespace qel::host::server
