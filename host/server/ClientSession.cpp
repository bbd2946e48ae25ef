#include "server/ClientSession.hpp"

#include <algorithm>
#include <utility>

#include "base/Utf8Text.hpp"
#include "protocol/LoggedDecoding.hpp"
#include "protocol/RecordCodec.hpp"
#include "qel/constants.hpp"
#include "qel/wire_messages.hpp"
#include "runtime/TaskHandle.hpp"

namespace qel::host::server {

namespace {

CodeRoom roomOf(const link::PeerConnection& link) {
  return link.isUSBBridge ? CodeRoom::cable : CodeRoom::network;
}

}  // namespace

std::string macNameFor(const std::string& hostName) {
  return hostName.empty() ? std::string("Computer") : base::wellFormedUtf8(hostName);
}

ClientSession::ClientSession(runtime::Executor& main, link::ConnectionAcceptor& acceptor,
                             const TabletOutbox& outbox, TabletSessionEvents& events,
                             ports::ProfileLibraryPort& profiles, settings::CloudStore& cloud,
                             RandomSource& random, runtime::LogSink& log, std::string macName)
    : m_main(main),
      m_acceptor(acceptor),
      m_outbox(outbox),
      m_events(events),
      m_profiles(profiles),
      m_log(log, "com.vosk.qelhost", "session"),
      m_macName(std::move(macName)),
      m_pairing(cloud, random) {}

ClientSession::~ClientSession() {
  m_heldCheck.cancel();
}

void ClientSession::changed() {
  hooks.publishedChanged();
}

protocol::HelloAck ClientSession::refusal(std::string_view reason) {
  protocol::HelloAck ack;
  ack.accepted = false;
  ack.reason = std::string(reason);
  ack.macName = m_macName;
  ack.state = hooks.serverState();
  return ack;
}

// The handshake's answer goes to the link whose hello it answers, accepted or not: the one record
// that does not go through the outbox.
void ClientSession::answer(const std::shared_ptr<link::PeerConnection>& link,
                           protocol::HelloAck ack) {
  if (auto bytes = protocol::encodeRecord(ack))
    link->send(protocol::MessageType::helloAck, *bytes);
}

void ClientSession::handleHello(const std::shared_ptr<link::PeerConnection>& link,
                                const protocol::Hello& hello) {
  const auto codeBefore = m_pairing.shownCode();
  const CodeRoom room = roomOf(*link);
  const HelloVerdict verdict = m_pairing.decide(
      hello, {.asker = link,
              .room = room,
              .requirePairingCode = hooks.requirePairingCode(),
              .linkIsActive = link == m_acceptor.peer(),
              .handshakeDone = m_acceptor.handshakeDone(),
              .connectedDeviceName = m_connectedDeviceName,
              .now = m_main.clock().now(),
              .othersWaiting =
                  std::any_of(m_heldHellos.begin(), m_heldHellos.end(), [&](const HeldHello& held) {
                    return held.room == room && !held.link.expired();
                  })});
  switch (verdict.kind) {
    case HelloVerdict::Kind::mismatch:
      answer(link, refusal(protocol::kMismatchReason));
      return;
    case HelloVerdict::Kind::wait:
      holdUntilCodesMayBeChecked(link, hello);
      return;
    case HelloVerdict::Kind::needCode:
      refuseForCode(link, hello, verdict, codeBefore);
      return;
    case HelloVerdict::Kind::busy:
    case HelloVerdict::Kind::accept:
      break;
  }
  changed();
  if (verdict.kind == HelloVerdict::Kind::busy) {
    m_log.info(
        "hello: AUTHENTICATED but another device is active \u2192 sending BUSY prompt (no kick)");
    protocol::HelloAck ack = refusal(protocol::kBusyReason);
    ack.busyDeviceName = m_connectedDeviceName;
    answer(link, std::move(ack));
    return;
  }
  accept(link, hello);
}

void ClientSession::refuseForCode(const std::shared_ptr<link::PeerConnection>& link,
                                  const protocol::Hello& hello, const HelloVerdict& verdict,
                                  const std::optional<std::string>& codeBefore) {
  const bool newCode = m_pairing.shownCode() != codeBefore;
  if (newCode)
    changed();
  m_log.info(
      "hello: UNTRUSTED, no code \u2192 sending pairing-code. Active peer untouched "
      "(connected=%{bool}d)",
      m_connectedDeviceName.has_value());
  // Until the menu bar view shows the code, the log is the one place a person can read it.
  if (newCode)
    m_log.info("pairing code for %{public}s: %{public}s", hello.deviceName, verdict.code);
  if (verdict.check == HelloVerdict::Check::wrong) {
    const auto& throttle = m_pairing.throttle(roomOf(*link));
    if (const auto next = throttle.nextCheck())
      m_log.info("pairing: %d wrong codes in a row \u2192 the next code is checked in %lld s",
                 throttle.wrongCodes(),
                 std::chrono::ceil<std::chrono::seconds>(*next - m_main.clock().now()).count());
  }
  answer(link, refusal(protocol::kPairingCodeReason));
}

// A link keeps only its latest hello waiting: a tablet that sends codes faster than they may be
// checked has them checked no faster, and gets one answer for the last.
void ClientSession::holdUntilCodesMayBeChecked(const std::shared_ptr<link::PeerConnection>& link,
                                               const protocol::Hello& hello) {
  const auto held = std::find_if(m_heldHellos.begin(), m_heldHellos.end(),
                                 [&](const HeldHello& entry) { return entry.link.lock() == link; });
  if (held != m_heldHellos.end())
    held->hello = hello;
  else
    m_heldHellos.push_back({link, hello, roomOf(*link), m_acceptor.remoteAddress(link)});
  scheduleHeldHellos();
}

// The next moment a held hello may be checked: its room's throttle decides.
void ClientSession::scheduleHeldHellos() {
  std::optional<base::MonoTime> first;
  for (const auto& entry : m_heldHellos) {
    if (entry.link.expired())
      continue;
    const auto when = m_pairing.throttle(entry.room).nextCheck().value_or(m_main.clock().now());
    first = first ? std::min(*first, when) : when;
  }
  m_heldCheck.cancel();
  if (first)
    m_heldCheck = m_main.postAt(*first, [this] { checkHeldHellos(); });
}

// A cable tablet's hellos are checked in the order they waited. On the network, addresses take
// turns: the hello checked next is the one that has waited longest of the first address after
// the one served last, so that with N addresses guessing, a tablet that comes among them waits
// for at most N checks, not for everyone who came before it.
std::optional<std::size_t> ClientSession::nextHeldHello(CodeRoom room) {
  std::erase_if(m_heldHellos, [&](const HeldHello& entry) {
    const auto link = entry.link.lock();
    return !link || (link != m_acceptor.peer() && !m_acceptor.isCandidate(link));
  });
  std::optional<std::size_t> next;
  const asio::ip::address nowhere;
  const auto addressOf = [&](std::size_t index) {
    return m_heldHellos[index].address.value_or(nowhere);
  };
  // Ordered by (comes after the last served, address), first come first within an address.
  const auto rank = [&](std::size_t index) {
    const auto address = addressOf(index);
    return std::pair(!m_lastHeldAddress || address > *m_lastHeldAddress ? 0 : 1, address);
  };
  for (std::size_t index = 0; index < m_heldHellos.size(); ++index) {
    if (m_heldHellos[index].room != room)
      continue;
    if (room == CodeRoom::cable)
      return index;
    if (!next || rank(index) < rank(*next))
      next = index;
  }
  if (next)
    m_lastHeldAddress = addressOf(*next);
  return next;
}

// Held hellos are decided while their room's throttle lets codes be checked; a wrong code closes
// it again, and the rest wait on.
void ClientSession::checkHeldHellos() {
  for (const auto room : {CodeRoom::cable, CodeRoom::network}) {
    while (m_pairing.throttle(room).mayCheck(m_main.clock().now())) {
      const auto index = nextHeldHello(room);
      if (!index)
        break;
      auto link = m_heldHellos[*index].link.lock();
      const auto hello = std::move(m_heldHellos[*index].hello);
      m_heldHellos.erase(m_heldHellos.begin() + static_cast<std::ptrdiff_t>(*index));
      handleHello(link, hello);
    }
  }
  scheduleHeldHellos();
}

void ClientSession::closeLater(const std::shared_ptr<link::PeerConnection>& link,
                               base::Duration delay) {
  // The wait holds the link: the goodbye must go out before the connection ends.
  runtime::sleepThen(m_main, delay, [link](bool) { link->cancel(); });
}

void ClientSession::accept(const std::shared_ptr<link::PeerConnection>& link,
                           const protocol::Hello& hello) {
  if (link == m_acceptor.peer()) {
    m_log.info("hello: ACCEPTING (active peer completing handshake)");
  } else {
    m_log.info("hello: ACCEPTING as active (takeover=%{bool}d, replacing a device: %{bool}d)",
               hello.forceTakeover, m_connectedDeviceName.has_value());
    if (auto replaced = m_acceptor.peer()) {
      // The link's upkeep before it is closed, whether its hello was accepted or not.
      replaced->send(protocol::MessageType::goodbye, {});
      closeLater(replaced, kReplacedLinkCloseDelay);
      // The replaced tablet may be holding the pen down, buttons, keys or a pan drag: release
      // them after the input it sent before. Its link is heard no more from here on.
      if (m_acceptor.handshakeDone())
        m_events.resetInput();
    }
  }
  m_acceptor.activate(link);
  m_connectedDeviceName = hello.deviceName;

  const std::vector<std::string> names =
      hello.clientCapabilities.value_or(std::vector<std::string>{});
  m_clientCapabilities = typing::host_capabilities(std::span<const std::string>(names));
  m_clientSupportsSetup =
      hello.clientCapabilities &&
      std::find(names.begin(), names.end(), constants::capability_open_setup()) != names.end();

  // Only an accepted hello with a real screen size shapes the session: a refused one changes
  // nothing, and 0 means the tablet does not know its size.
  const bool hasScreen = hello.screenPointsWide && hello.screenPointsHigh &&
                         *hello.screenPointsWide > 0 && *hello.screenPointsHigh > 0;
  if (hasScreen) {
    m_clientAspect = *hello.screenPointsWide / *hello.screenPointsHigh;
    if (!m_clientScreenPoints) {
      m_clientScreenPoints = base::SizeD{*hello.screenPointsWide, *hello.screenPointsHigh};
      m_events.clientScreenChanged();
    }
  }

  m_events.newViewer();
  std::uint16_t udpPort = 0;
  if (auto address = m_acceptor.remoteAddress(link))
    udpPort = hooks.expectVideo(hello.deviceID, *address);

  protocol::HelloAck ack;
  ack.accepted = true;
  ack.macName = m_macName;
  ack.state = hooks.serverState();
  if (udpPort != 0)
    ack.videoUDPPort = udpPort;
  answer(link, std::move(ack));

  hooks.clearPendingNotices();
  hooks.sendLayoutInfo();
  if (m_clientCapabilities.profiles)
    m_outbox.sendText(protocol::MessageType::profilesSnapshot,
                      wire::encode_profiles_snapshot(m_profiles.store().snapshot()));
  m_profiles.setTablets({SessionTablet{hello.deviceName, m_clientCapabilities.profiles}});
  changed();
  m_events.sessionBegan();
}

void ClientSession::disconnectClient() {
  m_log.info(
      "disconnectClient: active peer closed \u2192 clearing session (had a device: %{bool}d)",
      m_connectedDeviceName.has_value());
  hooks.endVideo();
  m_connectedDeviceName.reset();
  hooks.clearLinkTransport();
  // The code stays shown while a pending candidate was told it.
  m_pairing.linkEnded(m_acceptor.peer());
  m_acceptor.clearActive();
  m_clientCapabilities = typing::host_capabilities(std::span<const std::string>{});
  m_clientSupportsSetup = false;
  m_profiles.setTablets({});
  m_clientScreenPoints.reset();
  hooks.clearPendingNotices();
  m_events.resetInput();
  changed();
  m_events.sessionEnded();
}

void ClientSession::disconnectFromMenu() {
  auto link = m_acceptor.peer();
  if (!link)
    return;
  link->send(protocol::MessageType::goodbye, {});
  // Held until the cancel: the session ends through the link's end, as for any other.
  runtime::sleepThen(m_main, kGoodbyeCloseDelay, [link](bool) { link->cancel(); });
}

}  // namespace qel::host::server
