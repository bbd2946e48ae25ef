#include "link/ConnectionAcceptor.hpp"

#include <utility>

namespace qel::host::link {

using platform::ServiceState;

// What the links read on the network queue: which link is the active one, and where its
// messages go.
struct ConnectionAcceptor::NetworkSide {
  std::atomic<const PeerConnection*> active{nullptr};
  std::function<void(protocol::MessageType, platform::Bytes)>
      activeMessage;  // set before any link starts
};

LinkTransport linkTransportFor(bool viaUSB, const std::optional<LinkPath>& path) {
  if (viaUSB)
    return LinkTransport::wired;
  if (path && path->interfaceKind == platform::InterfaceKind::Wired)
    return LinkTransport::wired;
  if (path && path->interfaceKind == platform::InterfaceKind::Wifi)
    return LinkTransport::wifi;
  return LinkTransport::other;
}

std::shared_ptr<ConnectionAcceptor> ConnectionAcceptor::make(
    platform::Executor& main, platform::SerialQueue& network, platform::LinkTypes& linkTypes,
    ListenerFactory& listeners, platform::ServiceAdvertiser& advertiser, platform::LogSink& log,
    Config config) {
  return std::shared_ptr<ConnectionAcceptor>(new ConnectionAcceptor(
      main, network, linkTypes, listeners, advertiser, log, std::move(config)));
}

ConnectionAcceptor::ConnectionAcceptor(platform::Executor& main, platform::SerialQueue& network,
                                       platform::LinkTypes& linkTypes, ListenerFactory& listeners,
                                       platform::ServiceAdvertiser& advertiser,
                                       platform::LogSink& log, Config config)
    : m_main(main),
      m_network(network),
      m_linkTypes(linkTypes),
      m_listeners(listeners),
      m_advertiser(advertiser),
      m_logSink(log),
      m_log(log, platform::kHostSubsystem, "session"),
      m_config(std::move(config)),
      m_networkSide(std::make_shared<NetworkSide>()) {}

ConnectionAcceptor::~ConnectionAcceptor() {
  if (m_viabilityTask)
    m_viabilityTask->cancel();
  m_advertisement.reset();
}

ListenerFactory::OnConnection ConnectionAcceptor::connectionHandler(bool viaUSB) {
  std::weak_ptr<ConnectionAcceptor> weak = weak_from_this();
  platform::Executor& main = m_main;
  return [weak, viaUSB, &main](asio::ip::tcp::socket socket) {
    main.post([weak, viaUSB, socket = std::move(socket)]() mutable {
      // Without the acceptor the connection is dropped unstarted.
      if (auto self = weak.lock())
        self->acceptConnection(std::move(socket), viaUSB);
    });
  };
}

bool ConnectionAcceptor::startAdvertising(const std::string& serviceName) {
  if (m_listener)
    return true;
  m_networkSide->activeMessage = handlers.activeMessage;
  std::weak_ptr<ConnectionAcceptor> weak = weak_from_this();
  platform::Executor& main = m_main;
  auto listener = m_listeners.makeAdvertised(
      m_network, connectionHandler(false),
      [weak, &main](ListenerState state, std::optional<platform::PlatformError> error) {
        main.post([weak, state, error = std::move(error)] {
          if (auto self = weak.lock())
            self->listenerStateChanged(state, error);
        });
      });
  if (!listener) {
    if (handlers.listenerFailed)
      handlers.listenerFailed(listener.error().description);
    return false;
  }
  m_listener = std::move(*listener);
  m_advertisement = m_advertiser.advertise(
      m_network, serviceName, std::string(kServiceType), m_listener->port(),
      [weak, &main](ServiceState state, std::optional<platform::PlatformError> failure) {
        main.post([weak, state, failure = std::move(failure)] {
          if (auto self = weak.lock())
            self->registrationChanged(state, failure);
        });
      });
  return true;
}

bool ConnectionAcceptor::startUSBListener() {
  if (m_usbListener)
    return true;
  auto listener = m_listeners.makeCable(m_network, m_config.cablePort, connectionHandler(true));
  if (!listener) {
    m_log.info("USB listener failed on %hu: %{public}s", m_config.cablePort,
               listener.error().description);
    return false;
  }
  m_usbListener = std::move(*listener);
  return true;
}

void ConnectionAcceptor::refreshBonjourService() {
  if (m_listener && m_advertisement)
    m_advertisement->reregister();
}

void ConnectionAcceptor::publishAdvertising() {
  if (handlers.advertisingChanged)
    handlers.advertisingChanged(m_listenerReady && m_registered);
}

// A failed listener is not restarted.
void ConnectionAcceptor::listenerStateChanged(ListenerState state,
                                              const std::optional<platform::PlatformError>& error) {
  m_listenerReady = state == ListenerState::ready;
  publishAdvertising();
  if (state == ListenerState::failed && error && handlers.listenerFailed)
    handlers.listenerFailed(error->description);
}

void ConnectionAcceptor::registrationChanged(ServiceState state,
                                             const std::optional<platform::PlatformError>& error) {
  m_registered = state == ServiceState::Ready;
  publishAdvertising();
  if (state == ServiceState::Failed && error && handlers.listenerFailed)
    handlers.listenerFailed(error->description);
}

bool ConnectionAcceptor::isIdle(const PeerConnection& candidate) const {
  const auto quiet = m_main.clock().now() - candidate.lastHeard();
  return quiet >= (candidate.hasSpoken() ? kSpokenCandidateGrace : kSilentCandidateGrace);
}

ConnectionAcceptor::Place ConnectionAcceptor::placeFor() const {
  if (!m_peer)
    return Place::active;
  if (!m_pendingPeer)
    return Place::pending;
  // Both slots are taken: the newcomer takes a candidate's place, an idle one first.
  if (isIdle(*m_pendingPeer))
    return Place::pending;
  if (!m_handshakeDone && isIdle(*m_peer))
    return Place::replaceActive;
  // A candidate that has said something is in the middle of its handshake; a newcomer that has
  // said nothing yet does not end it. One that has not spoken yet gives way, as always.
  if (!m_pendingPeer->hasSpoken())
    return Place::pending;
  return Place::none;
}

void ConnectionAcceptor::acceptConnection(asio::ip::tcp::socket socket, bool viaUSB) {
  const Place place = placeFor();
  if (place == Place::none) {
    m_log.info(
        "accept: new connection refused: both slots hold tablets in the middle of saying hello");
    asio::error_code ignored;
    socket.close(ignored);
    return;
  }
  auto link = PeerConnection::make(std::move(socket), m_network, m_linkTypes, m_logSink);
  link->isUSBBridge = viaUSB;
  attach(link);
  switch (place) {
    case Place::pending:
      m_log.info(
          "accept: new connection \u2192 PENDING candidate (active peer present, "
          "handshakeDone=%{bool}d)",
          m_handshakeDone);
      if (m_pendingPeer) {
        m_lastPaths.erase(m_pendingPeer.get());
        m_pendingPeer->cancel();
      }
      m_pendingPeer = link;
      break;
    case Place::replaceActive:
      m_log.info("accept: new connection \u2192 ACTIVE candidate (the one before said nothing)");
      m_lastPaths.erase(m_peer.get());
      m_peer->cancel();
      setActive(link);
      break;
    case Place::active:
      m_log.info("accept: new connection \u2192 ACTIVE candidate (no current peer)");
      setActive(link);
      break;
    case Place::none:
      break;
  }
  link->start();
}

void ConnectionAcceptor::setActive(const std::shared_ptr<PeerConnection>& link) {
  m_peer = link;
  m_handshakeDone = false;
  becomeActive(link);
  publishActive();
}

// One set of callbacks serves a link in whichever slot it is: the slot decides, at the moment a
// message arrives, where it goes. A link that has lost its slot is heard no more.
void ConnectionAcceptor::attach(const std::shared_ptr<PeerConnection>& link) {
  std::weak_ptr<ConnectionAcceptor> weakSelf = weak_from_this();
  std::weak_ptr<PeerConnection> weakLink = link;
  platform::Executor& main = m_main;
  auto side = m_networkSide;
  const PeerConnection* identity = link.get();

  link->onMessage = [weakSelf, weakLink, side, identity, &main](protocol::MessageType type,
                                                                platform::Bytes payload) {
    if (side->active.load(std::memory_order_acquire) == identity) {
      if (side->activeMessage)
        side->activeMessage(type, std::move(payload));
      return;
    }
    // The link calls this itself, so it is there to lock.
    auto current = weakLink.lock();
    if (!current)
      return;
    const std::size_t bytes = payload.size();
    current->postErrand(main, bytes,
                        [weakSelf, weakLink, type, payload = std::move(payload)]() mutable {
                          auto self = weakSelf.lock();
                          auto sender = weakLink.lock();
                          if (self && sender)
                            self->candidateMessageArrived(sender, type, std::move(payload));
                        });
  };
  link->onStateChange = [weakSelf, weakLink, &main](const LinkState& state) {
    main.post([weakSelf, weakLink, state] {
      auto self = weakSelf.lock();
      auto current = weakLink.lock();
      if (self && current)
        self->linkStateChanged(current, state);
    });
  };
  link->onPathChanged = [weakSelf, weakLink, &main](const LinkPath& path) {
    main.post([weakSelf, weakLink, path] {
      auto self = weakSelf.lock();
      auto current = weakLink.lock();
      if (self && current)
        self->linkPathChanged(current, path);
    });
  };
  link->onViabilityChanged = [weakSelf, weakLink, &main](bool viable) {
    main.post([weakSelf, weakLink, viable] {
      auto self = weakSelf.lock();
      auto current = weakLink.lock();
      if (self && current)
        self->linkViabilityChanged(current, viable);
    });
  };
}

void ConnectionAcceptor::becomeActive(const std::shared_ptr<PeerConnection>& link) {
  const auto path = m_lastPaths.find(link.get());
  if (link->isUSBBridge || path != m_lastPaths.end()) {
    if (handlers.transportChanged)
      handlers.transportChanged(linkTransportFor(
          link->isUSBBridge,
          path == m_lastPaths.end() ? std::nullopt : std::optional<LinkPath>(path->second)));
  }
}

// The owner publishes the slots first: once the network queue sees a link as the active one,
// whatever the owner published with it (the output route) names that link too.
void ConnectionAcceptor::publishActive() {
  if (handlers.slotsChanged)
    handlers.slotsChanged();
  m_networkSide->active.store(m_peer.get(), std::memory_order_release);
}

void ConnectionAcceptor::activate(const std::shared_ptr<PeerConnection>& link) {
  if (m_peer != link) {
    if (m_pendingPeer == link)
      m_pendingPeer.reset();
    if (m_peer)
      m_lastPaths.erase(m_peer.get());
    m_peer = link;
    becomeActive(link);
  }
  m_handshakeDone = true;
  publishActive();
}

std::optional<asio::ip::address> ConnectionAcceptor::remoteAddress(
    const std::shared_ptr<PeerConnection>& link) const {
  const auto path = m_lastPaths.find(link.get());
  if (path == m_lastPaths.end())
    return std::nullopt;
  return path->second.remote.address();
}

void ConnectionAcceptor::clearActive() {
  if (m_peer)
    m_lastPaths.erase(m_peer.get());
  m_peer.reset();
  m_handshakeDone = false;
  publishActive();
}

void ConnectionAcceptor::candidateMessageArrived(const std::shared_ptr<PeerConnection>& link,
                                                 protocol::MessageType type,
                                                 platform::Bytes payload) {
  if (link != m_pendingPeer && link != m_peer)
    return;
  if (handlers.candidateMessage)
    handlers.candidateMessage(link, type, std::move(payload));
}

void ConnectionAcceptor::linkStateChanged(const std::shared_ptr<PeerConnection>& link,
                                          const LinkState& state) {
  if (state.kind == LinkState::Kind::failed || state.kind == LinkState::Kind::cancelled)
    linkClosed(link);
}

void ConnectionAcceptor::linkClosed(const std::shared_ptr<PeerConnection>& link) {
  m_lastPaths.erase(link.get());
  if (m_peer && m_peer == link) {
    if (handlers.activeClosed)
      handlers.activeClosed();
  } else if (m_pendingPeer && m_pendingPeer == link) {
    m_pendingPeer.reset();
  }
}

void ConnectionAcceptor::linkPathChanged(const std::shared_ptr<PeerConnection>& link,
                                         const LinkPath& path) {
  if (link != m_peer && link != m_pendingPeer)
    return;
  m_lastPaths[link.get()] = path;
  if (link != m_peer)
    return;
  if (handlers.transportChanged)
    handlers.transportChanged(linkTransportFor(link->isUSBBridge, path));
}

void ConnectionAcceptor::linkViabilityChanged(const std::shared_ptr<PeerConnection>& link,
                                              bool viable) {
  if (link != m_peer)
    return;
  if (m_viabilityTask)
    m_viabilityTask->cancel();
  m_log.info("%{public}s", viable ? kPathBackLine : kPathGoneLine);
  if (viable)
    return;
  std::weak_ptr<ConnectionAcceptor> weakSelf = weak_from_this();
  std::weak_ptr<PeerConnection> weakLink = link;
  m_viabilityTask =
      platform::sleepThen(m_main, kUnviableGrace, [weakSelf, weakLink](bool cancelled) {
        if (cancelled)
          return;
        auto self = weakSelf.lock();
        auto current = weakLink.lock();
        if (self && current && self->m_peer == current)
          current->cancel();
      });
}

}  // namespace qel::host::link
