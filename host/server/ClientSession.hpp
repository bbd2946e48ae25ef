// The hello handshake and the session it opens: what a tablet's hello earns (a refusal for
// another protocol version, a request for the pairing code shown on this computer, busy while
// another tablet is in use, or acceptance), the acceptance sequence with its answer, keyboard
// layout and profile snapshot, a takeover by another tablet, and the end of the session when its
// link goes away.
//
// Main thread. The session's events (began, ended, input to release, a new viewer, the tablet's
// screen) go to `TabletSessionEvents`; what it reads or changes of its owner's data goes through
// Hooks, set by the owner before the first hello can arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/address.hpp>

#include "base/Types.hpp"
#include "link/ConnectionAcceptor.hpp"
#include "ports/ServerPorts.hpp"
#include "protocol/SessionRecords.hpp"
#include "qel/typing.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "server/PairingPolicy.hpp"
#include "server/TabletOutbox.hpp"
#include "server/TabletSessionEvents.hpp"
#include "settings/CloudStore.hpp"

namespace qel::host::server {

// The tablet the App Profiles window lists while it is connected.
using SessionTablet = ports::ProfileTablet;

class ClientSession {
 public:
  static constexpr base::Duration kReplacedLinkCloseDelay = std::chrono::milliseconds(400);
  static constexpr base::Duration kGoodbyeCloseDelay = std::chrono::milliseconds(300);

  struct Hooks {
    // The full server state of an answer, built at the moment of the answer.
    std::function<protocol::ServerState()> serverState = [] { return protocol::ServerState{}; };
    std::function<bool()> requirePairingCode = [] { return false; };
    // The UDP video port this tablet's hello datagram may open a flow on; 0 without one.
    std::function<std::uint16_t(const std::string& deviceID, const asio::ip::address& from)>
        expectVideo =
            [](const std::string&, const asio::ip::address&) -> std::uint16_t { return 0; };
    // No tablet's datagrams are expected any more; video goes back to UDP.
    std::function<void()> endVideo = [] {};
    std::function<void()> clearPendingNotices = [] {};
    std::function<void()> sendLayoutInfo = [] {};
    std::function<void()> clearLinkTransport = [] {};
    // connectedDeviceName, pairingCode or pairedDeviceCount was assigned.
    std::function<void()> publishedChanged = [] {};
  };

  // Everything given outlives the session. `macName` answers every hello. What the session sends
  // once a hello is accepted goes through `outbox`; the answer to a hello is the one message it
  // sends on a link directly. `events` hears the session's events. `profiles` gives a tablet that
  // uses profiles their snapshot and lists the tablet in session.
  ClientSession(runtime::Executor& main, link::ConnectionAcceptor& acceptor,
                const TabletOutbox& outbox, TabletSessionEvents& events,
                ports::ProfileLibraryPort& profiles, settings::CloudStore& cloud,
                RandomSource& random, runtime::LogSink& log, std::string macName);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  Hooks hooks;

  // The handshake, for a hello that `link` sent.
  void handleHello(const std::shared_ptr<link::PeerConnection>& link, const protocol::Hello& hello);
  // The active link ended.
  void disconnectClient();
  // The menu's disconnect: goodbye to the tablet, its link cancelled 0.3 s later.
  void disconnectFromMenu();

  const std::optional<std::string>& connectedDeviceName() const { return m_connectedDeviceName; }
  const std::optional<std::string>& pairingCode() const { return m_pairing.shownCode(); }
  std::int64_t pairedDeviceCount() const { return m_pairing.pairedDeviceCount(); }
  const PairingThrottle& pairingThrottle(CodeRoom room = CodeRoom::network) const {
    return m_pairing.throttle(room);
  }
  // Whether `link` was told the pairing code shown now.
  bool toldCode(const std::shared_ptr<link::PeerConnection>& link) const {
    return m_pairing.holds(link);
  }
  const typing::HostCapabilities& clientCapabilities() const { return m_clientCapabilities; }
  bool clientSupportsSetup() const { return m_clientSupportsSetup; }
  // Width over height of the tablet's screen, from the last accepted hello that gave both.
  std::optional<double> clientAspect() const { return m_clientAspect; }
  const std::optional<base::SizeD>& clientScreenPoints() const { return m_clientScreenPoints; }
  // The screen told later in the session (screenInfo) replaces the hello's size and aspect.
  // Both sides must be greater than 0.
  void setClientScreen(base::SizeD points) {
    m_clientScreenPoints = points;
    m_clientAspect = points.width / points.height;
  }

 private:
  struct HeldHello {
    std::weak_ptr<link::PeerConnection> link;
    protocol::Hello hello;
    CodeRoom room = CodeRoom::network;
    std::optional<asio::ip::address> address;  // where the link comes from, when known
  };

  void answer(const std::shared_ptr<link::PeerConnection>& link, protocol::HelloAck ack);
  protocol::HelloAck refusal(std::string_view reason);
  void refuseForCode(const std::shared_ptr<link::PeerConnection>& link,
                     const protocol::Hello& hello, const HelloVerdict& verdict,
                     const std::optional<std::string>& codeBefore);
  // A hello bringing a code while none may be checked waits, the link's latest only, until one
  // may.
  void holdUntilCodesMayBeChecked(const std::shared_ptr<link::PeerConnection>& link,
                                  const protocol::Hello& hello);
  void scheduleHeldHellos();
  void checkHeldHellos();
  // Of the held hellos of `room`, the one to check next; none when the room holds none. Hellos
  // whose links have left their slots are forgotten on the way.
  std::optional<std::size_t> nextHeldHello(CodeRoom room);
  void accept(const std::shared_ptr<link::PeerConnection>& link, const protocol::Hello& hello);
  void closeLater(const std::shared_ptr<link::PeerConnection>& link, base::Duration delay);
  void changed();

  runtime::Executor& m_main;
  link::ConnectionAcceptor& m_acceptor;
  const TabletOutbox& m_outbox;
  TabletSessionEvents& m_events;
  ports::ProfileLibraryPort& m_profiles;
  runtime::Logger m_log;
  std::string m_macName;

  Pairing m_pairing;
  std::vector<HeldHello> m_heldHellos;  // in the order their links first waited
  // The address whose held hello the network's throttle let through last: the next goes to the
  // address after it, so that a newcomer is not always last behind guessers.
  std::optional<asio::ip::address> m_lastHeldAddress;
  runtime::TimerHandle m_heldCheck;
  std::optional<std::string> m_connectedDeviceName;
  typing::HostCapabilities m_clientCapabilities;
  bool m_clientSupportsSetup = false;
  std::optional<double> m_clientAspect;
  std::optional<base::SizeD> m_clientScreenPoints;
};

// The name tablets show for this computer: the machine's name, or "Computer" without one. A
// name that is not UTF-8 has each ill-formed sequence replaced, so that every answer decodes.
std::string macNameFor(const std::string& hostName);

}  // namespace qel::host::server
