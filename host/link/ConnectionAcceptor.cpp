#include "link/ConnectionAcceptor.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "protocol/LoggedDecoding.hpp"

namespace qel::host::link {

using platform::ServiceState;

// What the links read on the network queue: which link is the active one, and where its
// messages go.
struct ConnectionAcceptor::NetworkSide {
  std::atomic<const PeerConnection*> active{nullptr};
  std::function<void(protocol::MessageType, base::Bytes)>
      activeMessage;  // set before any link starts
};

// What the network queue learns of a connection's hello before the main thread does: whether
// one that decodes has arrived, and when.
struct ConnectionAcceptor::HelloGate {
  std::atomic<bool> arrived{false};
  std::atomic<base::MonoTime::rep> arrivedAt{0};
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
    runtime::Executor& main, runtime::SerialQueue& network, platform::LinkTypes& linkTypes,
    ListenerFactory& listeners, platform::ServiceAdvertiser& advertiser, runtime::LogSink& log,
    Config config) {
  return std::shared_ptr<ConnectionAcceptor>(new ConnectionAcceptor(
      main, network, linkTypes, listeners, advertiser, log, std::move(config)));
}

ConnectionAcceptor::ConnectionAcceptor(runtime::Executor& main, runtime::SerialQueue& network,
                                       platform::LinkTypes& linkTypes, ListenerFactory& listeners,
                                       platform::ServiceAdvertiser& advertiser,
                                       runtime::LogSink& log, Config config)
    : m_main(main),
      m_network(network),
      m_linkTypes(linkTypes),
      m_listeners(listeners),
      m_advertiser(advertiser),
      m_logSink(log),
      m_log(log, runtime::kHostSubsystem, "session"),
      m_config(std::move(config)),
      m_networkSide(std::make_shared<NetworkSide>()) {}

ConnectionAcceptor::~ConnectionAcceptor() {
  for (auto& candidate : m_candidates)
    candidate.helloDeadline.cancel();
  if (m_viabilityTask)
    m_viabilityTask->cancel();
  m_advertisement.reset();
}

ListenerFactory::OnConnection ConnectionAcceptor::connectionHandler(bool viaUSB) {
  std::weak_ptr<ConnectionAcceptor> weak = weak_from_this();
  runtime::Executor& main = m_main;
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
  runtime::Executor& main = m_main;
  auto listener = m_listeners.makeAdvertised(
      m_network, connectionHandler(false),
      [weak, &main](ListenerState state, std::optional<base::PlatformError> error) {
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
      [weak, &main](ServiceState state, std::optional<base::PlatformError> failure) {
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
    if (handlers.cableListenerFailed)
      handlers.cableListenerFailed(m_config.cablePort, listener.error().description);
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
                                              const std::optional<base::PlatformError>& error) {
  m_listenerReady = state == ListenerState::ready;
  publishAdvertising();
  if (state == ListenerState::failed && error && handlers.listenerFailed)
    handlers.listenerFailed(error->description);
}

void ConnectionAcceptor::registrationChanged(ServiceState state,
                                             const std::optional<base::PlatformError>& error) {
  m_registered = state == ServiceState::Ready;
  publishAdvertising();
  if (state == ServiceState::Failed && error && handlers.listenerFailed)
    handlers.listenerFailed(error->description);
}

namespace {

// A v4-mapped IPv6 address as the IPv4 address it is: one tablet, one address.
asio::ip::address plainAddress(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address;
}

}  // namespace

std::vector<ConnectionAcceptor::Candidate>::iterator ConnectionAcceptor::findCandidate(
    const PeerConnection* link) {
  return std::find_if(m_candidates.begin(), m_candidates.end(),
                      [link](const Candidate& candidate) { return candidate.link.get() == link; });
}

std::vector<ConnectionAcceptor::Candidate>::const_iterator ConnectionAcceptor::findCandidate(
    const PeerConnection* link) const {
  return std::find_if(m_candidates.begin(), m_candidates.end(),
                      [link](const Candidate& candidate) { return candidate.link.get() == link; });
}

bool ConnectionAcceptor::isCandidate(const std::shared_ptr<PeerConnection>& link) const {
  return link && findCandidate(link.get()) != m_candidates.end();
}

std::shared_ptr<PeerConnection> ConnectionAcceptor::pendingPeer() const {
  for (auto candidate = m_candidates.rbegin(); candidate != m_candidates.rend(); ++candidate)
    if (candidate->saidHello)
      return candidate->link;
  return nullptr;
}

std::size_t ConnectionAcceptor::placeCount() const {
  return static_cast<std::size_t>(std::count_if(m_candidates.begin(), m_candidates.end(),
                                                [](const Candidate& c) { return c.saidHello; }));
}

std::int64_t ConnectionAcceptor::heldBytes() const {
  std::int64_t bytes = m_peer ? m_peer->heldBytes() : 0;
  for (const auto& candidate : m_candidates)
    bytes += candidate.link->heldBytes();
  return bytes;
}

// A connection whose hello has arrived on the network is no longer waiting, though the main
// thread has not heard it yet: it is about to take a place.
bool ConnectionAcceptor::isWaiting(const Candidate& candidate) const {
  return !candidate.saidHello && !candidate.gate->arrived.load(std::memory_order_acquire);
}

void ConnectionAcceptor::dropCandidate(std::vector<Candidate>::iterator candidate) {
  auto link = std::move(candidate->link);
  candidate->helloDeadline.cancel();
  m_candidates.erase(candidate);
  m_lastPaths.erase(link.get());
  link->cancel();
}

bool ConnectionAcceptor::isCableBridgeAddress(const asio::ip::address& address) {
  return address == asio::ip::address_v4::loopback() || address == asio::ip::address_v6::loopback();
}

std::optional<asio::ip::address> ConnectionAcceptor::drawBusiestAddress(
    const std::map<asio::ip::address, std::size_t>& counts) {
  std::size_t most = 0;
  std::vector<asio::ip::address> busiest;
  for (const auto& [address, count] : counts) {
    if (count > most) {
      most = count;
      busiest.clear();
    }
    if (count == most && count > 0)
      busiest.push_back(address);
  }
  if (busiest.empty())
    return std::nullopt;
  return busiest[std::uniform_int_distribution<std::size_t>(0, busiest.size() - 1)(m_ties)];
}

// Waiting costs little and holds nothing, so the newcomer always waits: the oldest waiting
// connection of its room gives way, of the newcomer's own address when it has its fill, else of
// the address with the most waiting. A tablet says hello at once, so only connections that never
// do are left to give way; the cable's tablets all come from one address, and its own silent
// connections cannot starve it.
void ConnectionAcceptor::makeRoomToWait(const asio::ip::address& address, bool cableRoom) {
  const auto inRoom = [&](const Candidate& c) { return c.cableRoom == cableRoom && isWaiting(c); };
  std::map<asio::ip::address, std::size_t> waiting;
  std::size_t total = 0;
  for (const auto& candidate : m_candidates) {
    if (inRoom(candidate)) {
      ++waiting[candidate.address];
      ++total;
    }
  }
  std::optional<asio::ip::address> from;
  if (waiting[address] >= kMaxWaitingPerAddress)
    from = address;
  else if (total >= kMaxWaiting)
    from = drawBusiestAddress(waiting);
  if (!from)
    return;
  const auto victim =
      std::find_if(m_candidates.begin(), m_candidates.end(),
                   [&](const Candidate& c) { return c.address == *from && inRoom(c); });
  if (victim == m_candidates.end())
    return;
  m_log.info("accept: a connection still waiting for its hello \u2192 closed for a newer one");
  dropCandidate(victim);
}

// The newest hello keeps its place. Of the others in its room, those not told the code go first
// when there are any: one that has said nothing for a long while, else the oldest of the address
// that holds the most places.
void ConnectionAcceptor::makeRoomForPlace(const PeerConnection* newcomer) {
  const auto found = findCandidate(newcomer);
  if (found == m_candidates.end())
    return;
  const bool cableRoom = found->cableRoom;
  const auto inRoom = [&](const Candidate& c) { return c.saidHello && c.cableRoom == cableRoom; };
  if (static_cast<std::size_t>(std::count_if(m_candidates.begin(), m_candidates.end(), inRoom)) <=
      kMaxCandidates)
    return;
  std::vector<std::vector<Candidate>::iterator> others, untold;
  for (auto candidate = m_candidates.begin(); candidate != m_candidates.end(); ++candidate) {
    if (!inRoom(*candidate) || candidate->link.get() == newcomer)
      continue;
    others.push_back(candidate);
    if (!handlers.toldCode(candidate->link))
      untold.push_back(candidate);
  }
  const auto& pool = untold.empty() ? others : untold;
  if (pool.empty())
    return;
  const auto now = m_main.clock().now();
  auto victim = std::find_if(pool.begin(), pool.end(), [&](const auto& c) {
    return now - c->link->lastHeard() >= kIdleCandidateGrace;
  });
  if (victim == pool.end()) {
    std::map<asio::ip::address, std::size_t> held;
    for (const auto& candidate : pool)
      ++held[candidate->address];
    const auto from = drawBusiestAddress(held);
    // The oldest of that address: candidates are in the order they came.
    victim =
        std::find_if(pool.begin(), pool.end(), [&](const auto& c) { return c->address == *from; });
  }
  m_log.info("accept: every place is taken \u2192 a candidate closed for a newer hello");
  dropCandidate(*victim);
}

void ConnectionAcceptor::acceptConnection(asio::ip::tcp::socket socket, bool viaUSB) {
  asio::error_code unknown;
  const auto address = plainAddress(socket.remote_endpoint(unknown).address());
  // The cable port listens on every interface, as adb's rule needs; a connection to it from
  // another address is a stranger on the network, and waits among the network's.
  const bool cableRoom = viaUSB && isCableBridgeAddress(address);
  makeRoomToWait(address, cableRoom);
  auto link = PeerConnection::make(std::move(socket), m_network, m_linkTypes, m_logSink);
  link->isUSBBridge = cableRoom;
  auto gate = std::make_shared<HelloGate>();
  attach(link, gate);
  std::weak_ptr<ConnectionAcceptor> weakSelf = weak_from_this();
  std::weak_ptr<PeerConnection> weakLink = link;
  auto deadline = m_main.postAfter(kHelloDeadline, [weakSelf, weakLink] {
    auto self = weakSelf.lock();
    auto current = weakLink.lock();
    if (self && current)
      self->helloOverdue(current);
  });
  m_candidates.push_back(
      {link, address, cableRoom, gate, m_main.clock().now(), false, std::move(deadline)});
  m_log.info("accept: new connection, waiting for its hello");
  link->start();
}

// The deadline is kept by the hello's arrival on the network: a hello still queued for a busy
// main thread was in time.
void ConnectionAcceptor::helloOverdue(const std::shared_ptr<PeerConnection>& link) {
  const auto candidate = findCandidate(link.get());
  if (candidate == m_candidates.end() || candidate->saidHello)
    return;
  const auto& gate = *candidate->gate;
  if (gate.arrived.load(std::memory_order_acquire) &&
      base::MonoTime(base::MonoTime::duration(gate.arrivedAt.load())) <=
          candidate->acceptedAt + kHelloDeadline)
    return;
  m_log.info("accept: a connection sent no hello within %lld s \u2192 closed",
             std::chrono::duration_cast<std::chrono::seconds>(kHelloDeadline).count());
  dropCandidate(candidate);
}

void ConnectionAcceptor::setActive(const std::shared_ptr<PeerConnection>& link) {
  m_peer = link;
  m_handshakeDone = false;
  becomeActive(link);
  publishActive();
}

// One set of callbacks serves a link in whichever slot it is: the slot decides, at the moment a
// frame arrives, where it goes. A link that has lost its slot is heard no more. Until a link is
// the active one, what it sends is judged here on the network queue: a ping is answered, a hello
// is decoded, and everything else is read past unkept.
void ConnectionAcceptor::attach(const std::shared_ptr<PeerConnection>& link,
                                const std::shared_ptr<HelloGate>& gate) {
  std::weak_ptr<ConnectionAcceptor> weakSelf = weak_from_this();
  std::weak_ptr<PeerConnection> weakLink = link;
  runtime::Executor& main = m_main;
  auto side = m_networkSide;
  const PeerConnection* identity = link.get();

  link->admitFrame = [side, identity, log = m_log](protocol::MessageType type,
                                                   std::uint32_t length) mutable {
    using Admission = protocol::FrameReceiver::Admission;
    if (side->active.load(std::memory_order_acquire) == identity)
      return Admission::keep;
    if (type != protocol::MessageType::hello && type != protocol::MessageType::ping)
      return Admission::skip;
    if (length <= kMaxCandidateFrameLength)
      return Admission::keep;
    if (type == protocol::MessageType::ping)
      return Admission::skip;
    log.info(
        "accept: a hello of %u bytes from a connection that is not the active one \u2192 "
        "closed",
        length);
    return Admission::refuse;
  };
  link->onMessage = [weakSelf, weakLink, side, gate, identity, &main,
                     wire = protocol::wireLogger(m_logSink)](protocol::MessageType type,
                                                             base::Bytes payload) mutable {
    if (side->active.load(std::memory_order_acquire) == identity) {
      if (side->activeMessage)
        side->activeMessage(type, std::move(payload));
      return;
    }
    // The link calls this itself, so it is there to lock.
    auto current = weakLink.lock();
    if (!current)
      return;
    // A ping is answered before the hello as after it (a tablet may time the link first); it
    // earns no place and no time.
    if (type == protocol::MessageType::ping) {
      current->send(protocol::MessageType::pong, payload);
      return;
    }
    if (type != protocol::MessageType::hello)
      return;
    // A hello that does not decode is logged by the decoder and earns nothing, not even an
    // answer.
    auto hello = protocol::decodePayload<protocol::Hello>(wire, payload);
    if (!hello)
      return;
    if (!gate->arrived.load(std::memory_order_relaxed)) {
      gate->arrivedAt.store(main.clock().now().time_since_epoch().count());
      gate->arrived.store(true, std::memory_order_release);
    }
    current->postErrand(main, payload.size(),
                        [weakSelf, weakLink, hello = std::move(*hello)]() mutable {
                          auto self = weakSelf.lock();
                          auto sender = weakLink.lock();
                          if (self && sender)
                            self->candidateHelloArrived(sender, hello);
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
    if (const auto candidate = findCandidate(link.get()); candidate != m_candidates.end()) {
      candidate->helloDeadline.cancel();
      m_candidates.erase(candidate);
    }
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

// A connection takes its slot with its first hello that decodes: the active one when there is no
// active link, else a place among the pending candidates.
void ConnectionAcceptor::candidateHelloArrived(const std::shared_ptr<PeerConnection>& link,
                                               const protocol::Hello& hello) {
  const auto candidate = findCandidate(link.get());
  if (candidate != m_candidates.end() && !candidate->saidHello) {
    candidate->saidHello = true;
    candidate->helloDeadline.cancel();
    if (!m_peer) {
      m_candidates.erase(candidate);
      m_log.info("accept: new connection \u2192 ACTIVE candidate (no current peer)");
      setActive(link);
    } else {
      m_log.info(
          "accept: new connection \u2192 PENDING candidate (active peer present, "
          "handshakeDone=%{bool}d)",
          m_handshakeDone);
      makeRoomForPlace(link.get());
    }
  } else if (link != m_peer && candidate == m_candidates.end()) {
    return;
  }
  if (handlers.candidateHello)
    handlers.candidateHello(link, hello);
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
  } else if (const auto candidate = findCandidate(link.get()); candidate != m_candidates.end()) {
    candidate->helloDeadline.cancel();
    m_candidates.erase(candidate);
  }
}

void ConnectionAcceptor::linkPathChanged(const std::shared_ptr<PeerConnection>& link,
                                         const LinkPath& path) {
  if (link != m_peer && !isCandidate(link))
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
      runtime::sleepThen(m_main, kUnviableGrace, [weakSelf, weakLink](bool cancelled) {
        if (cancelled)
          return;
        auto self = weakSelf.lock();
        auto current = weakLink.lock();
        if (self && current && self->m_peer == current)
          current->cancel();
      });
}

}  // namespace qel::host::link
