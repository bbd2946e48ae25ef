/*
 * Accepts TCP connections for tablets and sorts each new link into one of two slots: the active
 * link, or a single pending candidate that waits while an active link exists. One listener is
 * advertised as a network service on a port the system picks, and a second optional listener uses
 * a fixed cable port. Accepts and link callbacks run on the network queue, and everything else is
 * posted to the main executor behind weak pointers. The active link's messages go straight to a
 * handler on the network queue through a shared atomic pointer. Messages from a candidate, state,
 * path and viability changes reach the handlers on the main executor.
 */
#include "server/ConnectionAcceptor.hpp"

#include <utility>

#include <asio/error.hpp>

namespace qel::host {

using platform::ServiceState;

// A listening socket; the pending accept holds it, so it lives until that has ended.
struct ConnectionAcceptor::Listener {
  // `viaUSB` travels with each accepted socket, so a link knows which listener it came through.
  Listener(asio::io_context& io, bool cable) : acceptor(io), viaUSB(cable) {}
  asio::ip::tcp::acceptor acceptor;
  bool viaUSB;
};

// What the links read on the network queue: which link is the active one, and where its
// messages go.
struct ConnectionAcceptor::NetworkSide {
  // Compared by identity only and never dereferenced on the network queue. It is stored with
  // release in publishActive and loaded with acquire in each link's onMessage.
  std::atomic<const PeerConnection*> active{nullptr};
  std::function<void(MessageType, platform::Bytes)> activeMessage;  // set before any link starts
};

// A cable link counts as wired whatever its path says. Otherwise the interface kind of the last
// known path decides, and with no path the answer is `other`.
LinkTransport linkTransportFor(bool viaUSB, const std::optional<LinkPath>& path) {
  if (viaUSB)
    return LinkTransport::wired;
  if (path && path->interfaceKind == platform::InterfaceKind::Wired)
    return LinkTransport::wired;
  if (path && path->interfaceKind == platform::InterfaceKind::Wifi)
    return LinkTransport::wifi;
  return LinkTransport::other;
}

// Built only inside a shared_ptr, because the accept loop and every callback hold
// `weak_from_this()`, which needs an owning shared_ptr to work.
std::shared_ptr<ConnectionAcceptor> ConnectionAcceptor::make(
    platform::Executor& main, platform::SerialQueue& network, platform::LinkTypes& linkTypes,
    platform::ServiceAdvertiser& advertiser, platform::LogSink& log, Config config) {
  return std::shared_ptr<ConnectionAcceptor>(
      new ConnectionAcceptor(main, network, linkTypes, advertiser, log, std::move(config)));
}

ConnectionAcceptor::ConnectionAcceptor(platform::Executor& main, platform::SerialQueue& network,
                                       platform::LinkTypes& linkTypes,
                                       platform::ServiceAdvertiser& advertiser,
                                       platform::LogSink& log, Config config)
    : m_main(main),
      m_network(network),
      m_linkTypes(linkTypes),
      m_advertiser(advertiser),
      m_logSink(log),
      m_log(log, "com.vosk.qelhost", "session"),
      m_config(std::move(config)),
      m_networkSide(std::make_shared<NetworkSide>()) {}

ConnectionAcceptor::~ConnectionAcceptor() {
  // A pending grace timer would otherwise fire after the acceptor is gone.
  if (m_viabilityTask)
    m_viabilityTask->cancel();
  m_advertisement.reset();
  for (auto& listener : {m_listener, m_usbListener}) {
    if (!listener)
      continue;
    // The socket belongs to the network queue: close it there, which ends its pending accept.
    m_network.post([listener] {
      asio::error_code ignored;
      listener->acceptor.close(ignored);
    });
  }
}

std::shared_ptr<ConnectionAcceptor::Listener> ConnectionAcceptor::openListener(
    std::uint16_t port, bool viaUSB, asio::error_code& error) {
  // Each step runs only if the one before it succeeded, so `error` holds the first failure, and a
  // failed listener is never returned.
  auto listener = std::make_shared<Listener>(m_network.io(), viaUSB);
  const asio::ip::tcp::endpoint endpoint(m_config.listenAddress, port);
  listener->acceptor.open(endpoint.protocol(), error);
  if (!error)
    listener->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
  if (!error)
    listener->acceptor.bind(endpoint, error);
  if (!error)
    listener->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return nullptr;
  return listener;
}

bool ConnectionAcceptor::startAdvertising(const std::string& serviceName) {
  // Calling it again while the listener is open does nothing and reports success.
  if (m_listener)
    return true;
  // Copied here, before acceptOn starts the first link, so links on the network queue read a
  // handler that no longer changes.
  m_networkSide->activeMessage = handlers.activeMessage;
  asio::error_code error;
  // Port 0 lets the system pick a free port. The real port is read back below and advertised.
  auto listener = openListener(0, false, error);
  if (!listener) {
    if (handlers.listenerFailed)
      handlers.listenerFailed(error.message());
    return false;
  }
  m_advertisedPort = listener->acceptor.local_endpoint(error).port();
  std::weak_ptr<ConnectionAcceptor> weak = weak_from_this();
  platform::Executor& main = m_main;
  m_advertisement = m_advertiser.advertise(
      m_network, serviceName, std::string(kServiceType), m_advertisedPort,
      [weak, &main](ServiceState state, std::optional<platform::PlatformError> failure) {
        // Registration news is moved to the main executor and dropped if the acceptor has gone by
        // then.
        main.post([weak, state, failure = std::move(failure)] {
          if (auto self = weak.lock())
            self->registrationChanged(state, failure);
        });
      });
  m_listener = listener;
  acceptOn(listener);
  return true;
}

bool ConnectionAcceptor::startUSBListener() {
  if (m_usbListener)
    return true;
  asio::error_code error;
  // Unlike the advertised listener, this one binds the fixed cable port from the config. A failure
  // is only logged and does not go to `handlers`.
  auto listener = openListener(m_config.cablePort, true, error);
  if (!listener) {
    m_log.info("USB listener failed on %hu: %{public}s", m_config.cablePort, error.message());
    return false;
  }
  m_usbPort = listener->acceptor.local_endpoint(error).port();
  m_usbListener = listener;
  acceptOn(listener);
  return true;
}

void ConnectionAcceptor::refreshBonjourService() {
  // Does nothing before advertising has started or after it failed.
  if (m_listener && m_advertisement)
    m_advertisement->reregister();
}

void ConnectionAcceptor::acceptOn(const std::shared_ptr<Listener>& listener) {
  std::weak_ptr<ConnectionAcceptor> weak = weak_from_this();
  platform::Executor& main = m_main;
  // Each call arms exactly one async_accept on the network queue. The completion re-arms it, so
  // there is one accept pending per listener at a time.
  m_network.post([weak, listener, &main] {
    listener->acceptor.async_accept(
        [weak, listener, &main](const asio::error_code& error, asio::ip::tcp::socket socket) {
          // Closing the listener in the destructor ends the loop here, without a report.
          if (error == asio::error::operation_aborted || !listener->acceptor.is_open())
            return;
          // `connection_aborted` means a client gave up before the accept finished. It is skipped,
          // and the loop goes on like after a success.
          if (error && error != asio::error::connection_aborted) {
            // Not restarted: out of descriptors or worse, accepting again would only spin.
            main.post([weak, viaUSB = listener->viaUSB, text = error.message()] {
              if (auto self = weak.lock())
                self->listenerFailedNow(viaUSB, text);
            });
            return;
          }
          if (!error) {
            main.post([weak, viaUSB = listener->viaUSB, socket = std::move(socket)]() mutable {
              // Without the acceptor the connection is dropped unstarted.
              if (auto self = weak.lock())
                self->acceptConnection(std::move(socket), viaUSB);
            });
          }
          // Re-armed after success and after `connection_aborted`, for as long as the acceptor
          // lives.
          if (auto self = weak.lock())
            self->acceptOn(listener);
        });
  });
}

void ConnectionAcceptor::listenerFailedNow(bool viaUSB, const std::string& text) {
  // A failed cable listener is only logged. The advertised listener's failure also turns
  // advertising off in the published state.
  if (viaUSB) {
    m_log.info("USB listener failed on %hu: %{public}s", m_usbPort, text);
    return;
  }
  if (handlers.advertisingChanged)
    handlers.advertisingChanged(false);
  if (handlers.listenerFailed)
    handlers.listenerFailed(text);
}

void ConnectionAcceptor::registrationChanged(ServiceState state,
                                             const std::optional<platform::PlatformError>& error) {
  if (handlers.advertisingChanged)
    handlers.advertisingChanged(state == ServiceState::Ready);
  if (state == ServiceState::Failed && error && handlers.listenerFailed)
    handlers.listenerFailed(error->description);
}

void ConnectionAcceptor::acceptConnection(asio::ip::tcp::socket socket, bool viaUSB) {
  auto link = PeerConnection::make(std::move(socket), m_network, m_linkTypes, m_logSink);
  link->isUSBBridge = viaUSB;
  // Callbacks are attached before the slot is chosen and before start(), so the link's first
  // message already finds its slot.
  attach(link);
  if (m_peer) {
    m_log.info(
        "accept: new connection \u2192 PENDING candidate (active peer present, "
        "handshakeDone=%{bool}d)",
        m_handshakeDone);
    // There is only one pending slot, so a newer candidate cancels the older one and forgets its
    // path.
    if (m_pendingPeer) {
      m_lastPaths.erase(m_pendingPeer.get());
      m_pendingPeer->cancel();
    }
    m_pendingPeer = link;
  } else {
    m_log.info("accept: new connection \u2192 ACTIVE candidate (no current peer)");
    m_peer = link;
    m_handshakeDone = false;
    // A new link has no path recorded yet, so becomeActive reports a transport here only for a
    // cable link.
    becomeActive(link);
    publishActive();
  }
  link->start();
}

// One set of callbacks serves a link in whichever slot it is: the slot decides, at the moment a
// message arrives, where it goes. A link that has lost its slot is heard no more.
void ConnectionAcceptor::attach(const std::shared_ptr<PeerConnection>& link) {
  std::weak_ptr<ConnectionAcceptor> weakSelf = weak_from_this();
  std::weak_ptr<PeerConnection> weakLink = link;
  platform::Executor& main = m_main;
  auto side = m_networkSide;
  const PeerConnection* identity = link.get();

  link->onMessage = [weakSelf, weakLink, side, identity, &main](MessageType type,
                                                                platform::Bytes payload) {
    // Runs on the network queue. The active link's messages skip the main executor, while a
    // candidate's messages, and a message that raced a slot change, are posted there.
    if (side->active.load(std::memory_order_acquire) == identity) {
      if (side->activeMessage)
        side->activeMessage(type, std::move(payload));
      return;
    }
    main.post([weakSelf, weakLink, type, payload = std::move(payload)]() mutable {
      auto self = weakSelf.lock();
      auto current = weakLink.lock();
      if (self && current)
        self->candidateMessageArrived(current, type, std::move(payload));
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
  // Without a cable and without a known path, the published transport is left as it was rather
  // than guessed as `other`.
  if (link->isUSBBridge || path != m_lastPaths.end()) {
    if (handlers.transportChanged)
      handlers.transportChanged(linkTransportFor(
          link->isUSBBridge,
          path == m_lastPaths.end() ? std::nullopt : std::optional<LinkPath>(path->second)));
  }
}

void ConnectionAcceptor::publishActive() {
  // The store comes before slotsChanged, so listeners that read the slots see the link that the
  // network queue now routes to.
  m_networkSide->active.store(m_peer.get(), std::memory_order_release);
  if (handlers.slotsChanged)
    handlers.slotsChanged();
}

void ConnectionAcceptor::activate(const std::shared_ptr<PeerConnection>& link) {
  // Promoting the pending candidate empties the pending slot and forgets the replaced active
  // link's path. Re-activating the current link only marks the handshake done.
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
  // The address comes from the last reported path, so it is empty until the link has reported one.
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
                                                 MessageType type, platform::Bytes payload) {
  // A message posted before its link lost both slots arrives late and is dropped. The active link
  // is let through, because a message posted while it was still a candidate can land after its
  // promotion.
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
  // Closing the active link only tells the handler, and the slot stays filled until clearActive. A
  // pending link empties its own slot.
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
  // Paths are kept for both slots, so a candidate promoted later already has its transport when
  // becomeActive runs.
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
  // Any viability change cancels the running grace timer, so a link that becomes viable again
  // within kUnviableGrace is kept.
  if (m_viabilityTask)
    m_viabilityTask->cancel();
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
        // The link is cancelled only if it still holds the active slot when the grace period ends.
        // Its cancelled state then reaches linkClosed.
        if (self && current && self->m_peer == current)
          current->cancel();
      });
}

}  // namespace qel::host
