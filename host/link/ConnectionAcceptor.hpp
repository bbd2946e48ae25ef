// The two ways in for tablets: a listener announced on the local network and one on the fixed
// cable port (reached through the adb reverse rule). Every new connection becomes a
// PeerConnection that waits, beside the others, for its hello: only a hello that decodes takes a
// place, the active slot when there is no active link, else a place among the pending
// candidates, which may only say hello. Before its hello a connection is cheap and holds nothing:
// its frames are bounded to what a hello needs and any other is read past unkept, a hello that
// does not decode earns nothing, and a connection with no hello a few seconds after it came is
// closed. Waiting connections and places are bounded per address and in all, and the newest
// comer makes room rather than being refused, so that nobody who merely connects, or says
// hello and no more, can keep a tablet out.
//
// Tablets on the cable all come through the adb server on this computer's own loopback address.
// They wait and hold places in a room of their own, which no connection from another address
// can enter, so no stranger on the network can close one. Where a room must make space, ties are
// drawn at random, never by address order, and a tablet told the pairing code gives way only
// when everyone else in its room was told it too. On the network port nothing tells a stranger
// from a tablet: a flood from enough addresses can still crowd a pairing tablet out there.
//
// The acceptor also follows the active link's path (the link type it publishes) and viability (a
// link unusable for 5 s is cancelled), and clears the slot of a link that ended. What a hello
// earns is ClientSession's business.
//
// Main thread, except where a member says otherwise. Listeners and links run on the network
// queue and hand their news to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include "link/Listeners.hpp"
#include "link/PeerConnection.hpp"
#include "platform/LinkTypes.hpp"
#include "platform/Services.hpp"
#include "protocol/CablePort.hpp"
#include "protocol/SessionRecords.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "runtime/SerialQueue.hpp"
#include "runtime/TaskHandle.hpp"

namespace qel::host::link {

// Logged when the active link's network path goes away (its address or interface) and when it
// comes back.
inline constexpr std::string_view kPathGoneLine =
    "link: the active link's network is gone; it is dropped in 5 s unless it comes back";
inline constexpr std::string_view kPathBackLine = "link: the active link's network is back";

class ConnectionAcceptor : public std::enable_shared_from_this<ConnectionAcceptor> {
 public:
  static constexpr std::string_view kServiceType = "_qelhost._tcp";
  static constexpr base::Duration kUnviableGrace = std::chrono::seconds(5);
  // A connection whose hello that decodes has not arrived this long after it was accepted is
  // closed: a tablet says hello as soon as it has connected.
  static constexpr base::Duration kHelloDeadline = std::chrono::seconds(3);
  // The longest frame (L) a link may send before it is the active link: a hello with the longest
  // names a tablet may give fits several times over. A longer hello closes the link; any other
  // frame but a ping is read past unkept whatever its length.
  static constexpr std::uint32_t kMaxCandidateFrameLength = 8 * 1024;
  // Connections still waiting for their hello, of one address and in all, in each room. A
  // newcomer beyond either closes a waiting one of its room: of its own address, else of the
  // address with the most waiting.
  static constexpr std::size_t kMaxWaitingPerAddress = 4;
  static constexpr std::size_t kMaxWaiting = 16;
  // Candidates that said hello and wait beside the active link, in each room. A hello beyond
  // them closes another of its room: of those not told the pairing code if there are any, one
  // that has said nothing for kIdleCandidateGrace (time enough for a person to type the code),
  // else the oldest of the address that holds the most places. The newest tablet to say hello is
  // never the one turned away.
  static constexpr std::size_t kMaxCandidates = 16;
  static constexpr base::Duration kIdleCandidateGrace = std::chrono::seconds(60);

  struct Config {
    // 0 lets the system choose (tests running side by side).
    std::uint16_t cablePort = protocol::kCablePort;
  };

  // Set by the owner before startAdvertising; main thread unless said otherwise.
  struct Handlers {
    // Network queue: each message of the active link, in order. A link that is no longer the
    // active one (replaced by a takeover) has its messages dropped before this.
    std::function<void(protocol::MessageType, base::Bytes)> activeMessage;
    // A hello that decodes from a candidate (or from a candidate that became the active link
    // after it was sent). Nothing else a candidate sends goes further than the link.
    std::function<void(const std::shared_ptr<PeerConnection>&, const protocol::Hello&)>
        candidateHello;
    // The active link failed or was cancelled: the session ends.
    std::function<void()> activeClosed;
    // Whether the service is announced: true exactly while the listener is ready and its
    // registration confirmed; reported on every state of either.
    std::function<void(bool)> advertisingChanged;
    // The advertised listener could not be made or failed; the text is the system's.
    std::function<void(const std::string&)> listenerFailed;
    // The cable listener could not be made on its port; the text is the system's.
    std::function<void(std::uint16_t port, const std::string&)> cableListenerFailed;
    // The active link's kind.
    std::function<void(LinkTransport)> transportChanged;
    // After each change of the slots (a group of assignments reports once): the moment to
    // publish the active link and the handshake flag to other queues.
    std::function<void()> slotsChanged;
    // Whether the link was told the pairing code shown now: its user may be typing it.
    std::function<bool(const std::shared_ptr<PeerConnection>&)> toldCode =
        [](const std::shared_ptr<PeerConnection>&) { return false; };
  };

  // Whether a connection to the cable port from `address` came through the adb reverse rule:
  // the adb server connects from this computer's loopback address, never from another.
  static bool isCableBridgeAddress(const asio::ip::address& address);

  // Everything given outlives the acceptor. Starts nothing.
  static std::shared_ptr<ConnectionAcceptor> make(runtime::Executor& main,
                                                  runtime::SerialQueue& network,
                                                  platform::LinkTypes& linkTypes,
                                                  ListenerFactory& listeners,
                                                  platform::ServiceAdvertiser& advertiser,
                                                  runtime::LogSink& log, Config config);
  ~ConnectionAcceptor();
  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  Handlers handlers;

  // Makes the advertised listener on a port the system chooses and announces it as a service of
  // kServiceType named `serviceName`. False when the listener cannot be made: the error's text
  // goes to listenerFailed and nothing retries. Once only.
  bool startAdvertising(const std::string& serviceName);
  // Makes the cable listener. False when it cannot be made (logged); true when it exists already.
  bool startUSBListener();
  // Withdraws the announcement and makes it again; nothing without a listener.
  void refreshBonjourService();

  // None until made, or when making it failed.
  const ConnectionListener* listener() const { return m_listener.get(); }
  const ConnectionListener* usbListener() const { return m_usbListener.get(); }
  bool hasListener() const { return m_listener != nullptr; }
  bool hasUSBListener() const { return m_usbListener != nullptr; }
  std::uint16_t advertisedPort() const { return m_listener ? m_listener->port() : 0; }
  std::uint16_t usbPort() const { return m_usbListener ? m_usbListener->port() : 0; }

  // The slots.
  const std::shared_ptr<PeerConnection>& peer() const { return m_peer; }
  // The pending candidate that said hello last; none when no candidate has said hello.
  std::shared_ptr<PeerConnection> pendingPeer() const;
  // Whether `link` waits beside the active link, with or without its hello.
  bool isCandidate(const std::shared_ptr<PeerConnection>& link) const;
  // Connections beside the active link: all of them, and those that said hello.
  std::size_t candidateCount() const { return m_candidates.size(); }
  std::size_t placeCount() const;
  // Bytes the links in any slot hold on their peers' behalf (PeerConnection::heldBytes).
  std::int64_t heldBytes() const;
  bool handshakeDone() const { return m_handshakeDone; }

  // `link`'s hello was accepted: it is the active link from now on, handshake done. A pending
  // candidate leaves its slot. The link it replaces, if any, is the caller's to close.
  void activate(const std::shared_ptr<PeerConnection>& link);
  // The address `link` connects from, once its path is known.
  std::optional<asio::ip::address> remoteAddress(const std::shared_ptr<PeerConnection>& link) const;
  // The session ended: no active link. The pending candidate stays.
  void clearActive();

 private:
  struct NetworkSide;
  struct HelloGate;

  ConnectionAcceptor(runtime::Executor& main, runtime::SerialQueue& network,
                     platform::LinkTypes& linkTypes, ListenerFactory& listeners,
                     platform::ServiceAdvertiser& advertiser, runtime::LogSink& log, Config config);

  // A connection beside the active link. Its room is the cable's when it came through the adb
  // reverse rule (link->isUSBBridge), else the network's.
  struct Candidate {
    std::shared_ptr<PeerConnection> link;
    asio::ip::address address;
    bool cableRoom = false;
    std::shared_ptr<HelloGate> gate;
    base::MonoTime acceptedAt;
    bool saidHello = false;  // it holds a place
    runtime::TimerHandle helloDeadline;
  };

  ListenerFactory::OnConnection connectionHandler(bool viaUSB);
  std::vector<Candidate>::iterator findCandidate(const PeerConnection* link);
  std::vector<Candidate>::const_iterator findCandidate(const PeerConnection* link) const;
  bool isWaiting(const Candidate& candidate) const;
  // Closes waiting connections (for a newcomer from `address` in its room) and places (for a
  // hello just placed) beyond their bounds.
  void makeRoomToWait(const asio::ip::address& address, bool cableRoom);
  void makeRoomForPlace(const PeerConnection* newcomer);
  // Of `counts` (per address), one of those with the highest count, drawn at random.
  std::optional<asio::ip::address> drawBusiestAddress(
      const std::map<asio::ip::address, std::size_t>& counts);
  void dropCandidate(std::vector<Candidate>::iterator candidate);
  void helloOverdue(const std::shared_ptr<PeerConnection>& link);
  void setActive(const std::shared_ptr<PeerConnection>& link);
  void listenerStateChanged(ListenerState state, const std::optional<base::PlatformError>& error);
  void publishAdvertising();
  void acceptConnection(asio::ip::tcp::socket socket, bool viaUSB);
  void attach(const std::shared_ptr<PeerConnection>& link, const std::shared_ptr<HelloGate>& gate);
  void becomeActive(const std::shared_ptr<PeerConnection>& link);
  void publishActive();
  void registrationChanged(platform::ServiceState state,
                           const std::optional<base::PlatformError>& error);
  void linkStateChanged(const std::shared_ptr<PeerConnection>& link, const LinkState& state);
  void linkClosed(const std::shared_ptr<PeerConnection>& link);
  void linkPathChanged(const std::shared_ptr<PeerConnection>& link, const LinkPath& path);
  void linkViabilityChanged(const std::shared_ptr<PeerConnection>& link, bool viable);
  void candidateHelloArrived(const std::shared_ptr<PeerConnection>& link,
                             const protocol::Hello& hello);

  runtime::Executor& m_main;
  runtime::SerialQueue& m_network;
  platform::LinkTypes& m_linkTypes;
  ListenerFactory& m_listeners;
  platform::ServiceAdvertiser& m_advertiser;
  runtime::LogSink& m_logSink;
  runtime::Logger m_log;
  Config m_config;

  std::unique_ptr<ConnectionListener> m_listener;
  std::unique_ptr<ConnectionListener> m_usbListener;
  std::unique_ptr<platform::Advertisement> m_advertisement;
  bool m_listenerReady = false;
  bool m_registered = false;

  std::shared_ptr<PeerConnection> m_peer;
  std::vector<Candidate> m_candidates;  // in the order they connected
  bool m_handshakeDone = false;
  std::shared_ptr<NetworkSide> m_networkSide;
  std::optional<runtime::TaskHandle> m_viabilityTask;
  // The last path each link in a slot reported: a candidate's kind is known once it becomes
  // active. An entry goes when its link leaves its slot, so a new link at the same address
  // never finds an old one's path.
  std::unordered_map<const PeerConnection*, LinkPath> m_lastPaths;
  // Draws ties: a rule that always fell on the same address would let a stranger choose it.
  std::random_device m_ties;
};

// The kind of a link from its cable flag and path.
LinkTransport linkTransportFor(bool viaUSB, const std::optional<LinkPath>& path);

}  // namespace qel::host::link
