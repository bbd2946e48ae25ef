// The listeners and the slots, against the real acceptor over loopback.
#include "link/ConnectionAcceptor.hpp"

#include "protocol/Framing.hpp"
#include "tests/support/server/SessionFixture.hpp"

namespace qel::host::link {

using namespace std::chrono_literals;
using tablet::TabletSim;

namespace {

using platform::ServiceState;

class ConnectionAcceptorTest : public testing::SessionFixture {
 protected:
  // A connection from `from` that says nothing yet.
  std::unique_ptr<TabletSim> connectFrom(const std::string& from, std::uint16_t port) {
    TabletSim::Options options;
    options.localAddress = asio::ip::make_address(from);
    auto made =
        TabletSim::connect(tabletIO, {hostAddress, port}, options, [this] { loop.runUntilIdle(); });
    EXPECT_TRUE(made) << (made ? "" : made.error());
    return made ? std::move(*made) : nullptr;
  }
  std::size_t logged(std::string_view start) const {
    std::size_t count = 0;
    for (const auto& record : logs.records())
      count += record.message.starts_with(start) ? 1u : 0u;
    return count;
  }
};

// Connections wait side by side for their hello: the first to say it takes the active slot, the
// next a pending place; one that says nothing is closed after three seconds.
TEST_F(ConnectionAcceptorTest, ConnectionsTakeTheirSlotsWithTheirHello) {
  requirePairingCode = true;  // hellos refused: the slots stay candidates
  startListening();
  auto first = connect("One", "ID-1");
  auto second = connect("Two", "ID-2");
  auto third = connect("Three", "ID-3");
  EXPECT_EQ(acceptor->peer(), nullptr);
  EXPECT_EQ(acceptor->candidateCount(), 3u);

  second->hello();
  ASSERT_TRUE(loop.runUntil([&] { return acceptor->peer() != nullptr; }, testing::kRealTimeout));
  const auto secondLink = acceptor->peer();
  EXPECT_FALSE(acceptor->handshakeDone());
  first->hello();
  ASSERT_TRUE(
      loop.runUntil([&] { return acceptor->pendingPeer() != nullptr; }, testing::kRealTimeout));
  const auto firstLink = acceptor->pendingPeer();
  EXPECT_EQ(acceptor->peer(), secondLink);

  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline - 1ms);
  EXPECT_FALSE(third->closed());
  loop.advanceBy(1ms);
  EXPECT_TRUE(third->waitUntil([&] { return third->closed(); }, testing::kRealTimeout));
  EXPECT_FALSE(first->closed());
  EXPECT_FALSE(second->closed());
  EXPECT_EQ(acceptor->candidateCount(), 1u);
  const auto lines = sessionLog();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "accept: new connection, waiting for its hello"),
            3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "accept: new connection \u2192 ACTIVE candidate (no current peer)"),
            1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "accept: new connection \u2192 PENDING candidate (active peer present, "
                       "handshakeDone=false)"),
            1);
  EXPECT_EQ(lines.back(), "accept: a connection sent no hello within 3 s \u2192 closed");

  // The pending candidate leaving frees its place and nothing else.
  events.clear();
  first->close();
  EXPECT_TRUE(
      loop.runUntil([&] { return acceptor->candidateCount() == 0; }, testing::kRealTimeout));
  EXPECT_EQ(acceptor->pendingPeer(), nullptr);
  EXPECT_EQ(acceptor->peer(), secondLink);
  EXPECT_NE(firstLink, secondLink);
  EXPECT_TRUE(events.empty());
}

// The main thread as a busy one looks from outside: while held, what is posted to it waits (in
// order), and its timers still run when their time comes.
class HeldMainThread final : public runtime::Executor {
 public:
  explicit HeldMainThread(runtime::Executor& main) : m_main(main) {}
  void hold() { m_holding = true; }
  void release() {
    m_holding = false;
    for (auto& task : std::exchange(m_held, {}))
      m_main.post(std::move(task));
  }
  std::size_t heldCount() const { return m_held.size(); }

  void post(runtime::Task task) override {
    if (m_holding)
      m_held.push_back(std::move(task));
    else
      m_main.post(std::move(task));
  }
  runtime::TimerHandle postAt(base::MonoTime deadline, runtime::Task task) override {
    return m_main.postAt(deadline, std::move(task));
  }
  void sync(runtime::Task task) override { m_main.sync(std::move(task)); }
  bool isCurrent() const override { return m_main.isCurrent(); }
  base::Subscription watchReadable(int fd, std::function<void()> onReadable) override {
    return m_main.watchReadable(fd, std::move(onReadable));
  }
  runtime::Clock& clock() const override { return m_main.clock(); }

 private:
  runtime::Executor& m_main;
  bool m_holding = false;
  std::vector<runtime::Task> m_held;
};

class BusyMainThreadTest : public ConnectionAcceptorTest {
 protected:
  BusyMainThreadTest() { acceptorMain = &busyMain; }
  HeldMainThread busyMain{main};
};

// The time to say hello is kept by the hello's arrival on the network, not by when a busy main
// thread gets to it: a hello that came in time is in time. A connection that said nothing beside
// it is closed at the deadline all the same.
TEST_F(BusyMainThreadTest, TheHellosDeadlineCountsFromItsArrival) {
  startListening();
  auto tablet = connect("Mine", "MINE");
  auto silent = connect("Silent", "SILENT");
  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline - 100ms);

  busyMain.hold();
  tablet->hello();
  ASSERT_TRUE(tablet->waitForSent(testing::kRealTimeout));
  ASSERT_TRUE(loop.runUntil([&] { return busyMain.heldCount() > 0; }, testing::kRealTimeout));
  loop.advanceBy(1s);
  EXPECT_TRUE(silent->waitUntil([&] { return silent->closed(); }, testing::kRealTimeout));
  EXPECT_EQ(logged("accept: a connection sent no hello within 3 s"), 1u);
  EXPECT_EQ(acceptor->candidateCount(), 1u);

  busyMain.release();
  loop.runUntilIdle();
  ASSERT_TRUE(
      tablet->waitUntil([&] { return countOf(*tablet, protocol::MessageType::helloAck) > 0; },
                        testing::kRealTimeout));
  loop.runUntilIdle();
  EXPECT_TRUE(lastAck(*tablet).accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Mine");
  EXPECT_FALSE(tablet->closed());
}

// Seventeen addresses each send a hello that does not decode and ping now and then: they earn no
// answer and no place, and their connections close at the hello's deadline, pings or not; a
// tablet that comes among them is let in at once.
TEST_F(ConnectionAcceptorTest, UndecodableHellosFromSeventeenAddressesKeepNoTabletOut) {
  startListening();
  const std::string junk = R"({"protocolVersion":1,"deviceName":"Junk"})";
  const std::span junkHello(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size());
  std::vector<std::unique_ptr<TabletSim>> strangers;
  for (int i = 0; i < 17; ++i) {
    strangers.push_back(
        connectFrom("127.0.0." + std::to_string(2 + i), acceptor->advertisedPort()));
    ASSERT_TRUE(strangers.back());
    strangers.back()->send(protocol::MessageType::hello, junkHello);
    strangers.back()->ping(std::vector<std::uint8_t>{1, 2});
  }
  ASSERT_TRUE(
      loop.runUntil([&] { return logged("accept: new connection, waiting for its hello") == 17; },
                    testing::kRealTimeout));
  ASSERT_TRUE(
      loop.runUntil([&] { return logged("Failed to decode Hello") >= 16; }, testing::kRealTimeout));
  EXPECT_EQ(acceptor->peer(), nullptr);
  EXPECT_EQ(acceptor->placeCount(), 0u);
  EXPECT_LE(acceptor->candidateCount(), link::ConnectionAcceptor::kMaxWaiting);

  auto tablet = connect("Mine", "MINE");
  ASSERT_TRUE(tablet);
  EXPECT_TRUE(helloAndAnswer(*tablet).accepted);
  for (const auto& stranger : strangers)
    EXPECT_EQ(countOf(*stranger, protocol::MessageType::helloAck), 0u);

  for (auto& stranger : strangers)
    stranger->ping(std::vector<std::uint8_t>{3, 4});
  loop.runUntilIdle();
  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline);
  for (auto& stranger : strangers)
    EXPECT_TRUE(stranger->waitUntil([&] { return stranger->closed(); }, testing::kRealTimeout));
  EXPECT_EQ(acceptor->candidateCount(), 0u);
  EXPECT_FALSE(tablet->closed());
  EXPECT_EQ(session->connectedDeviceName(), "Mine");
}

// On the cable port every tablet comes from this computer's own address. Four silent connections
// from it, opened again as the deadline closes them, keep no cable tablet out: the newcomer
// always waits, a silent connection giving way.
TEST_F(ConnectionAcceptorTest, FourReopenedSilentLocalConnectionsKeepNoCableTabletOut) {
  startListening();
  std::vector<std::unique_ptr<TabletSim>> silent;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i)
      silent.push_back(connectFrom("127.0.0.1", acceptor->usbPort()));
    loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline);
  }
  for (int i = 0; i < 4; ++i)
    silent.push_back(connectFrom("127.0.0.1", acceptor->usbPort()));
  const auto start = loop.clock().now();
  auto tablet = connect("Cable", "CABLE", {}, true);
  ASSERT_TRUE(tablet);
  EXPECT_TRUE(helloAndAnswer(*tablet).accepted);
  EXPECT_EQ(loop.clock().now(), start);
  EXPECT_EQ(linkTransport, link::LinkTransport::wired);
  // It kept its place while the silent ones went on coming.
  for (int i = 0; i < 8; ++i)
    silent.push_back(connectFrom("127.0.0.1", acceptor->usbPort()));
  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline);
  EXPECT_FALSE(tablet->closed());
  EXPECT_EQ(session->connectedDeviceName(), "Cable");
}

// Sixty-four network addresses keep opening silent connections to both ports while a tablet on
// the cable connects and says hello, ten times over. Cable tablets come through the adb server on
// this computer's loopback address and wait apart: none of the network's connections can close
// one, whatever its address sorts as, and a network address on the cable port is no cable tablet.
TEST_F(ConnectionAcceptorTest, SixtyFourFloodingAddressesKeepNoCableTabletOut) {
  startListening();
  std::vector<std::unique_ptr<TabletSim>> flood;
  int next = 0;
  // Each address in turn, on each port in turn: every address has one connection waiting.
  const auto floodBothPorts = [&](int connections) {
    for (int i = 0; i < connections; ++i, ++next)
      flood.push_back(connectFrom("127.0.2." + std::to_string(1 + next % 64),
                                  next % 2 ? acceptor->usbPort() : acceptor->advertisedPort()));
  };
  floodBothPorts(128);
  int answered = 0;
  for (int round = 0; round < 10; ++round) {
    auto tablet = connect("Cable", "CABLE", {}, true);
    ASSERT_TRUE(tablet);
    floodBothPorts(16);
    tablet->hello();
    if (tablet->waitUntil(
            [&] {
              return countOf(*tablet, protocol::MessageType::helloAck) > 0 || tablet->closed();
            },
            testing::kRealTimeout) &&
        !tablet->closed()) {
      loop.runUntilIdle();
      answered += lastAck(*tablet).accepted ? 1 : 0;
      EXPECT_EQ(linkTransport, link::LinkTransport::wired);
    }
    tablet->close();
    ASSERT_TRUE(loop.runUntil([&] { return acceptor->peer() == nullptr; }, testing::kRealTimeout));
  }
  EXPECT_EQ(answered, 10);
  EXPECT_LE(acceptor->candidateCount(), link::ConnectionAcceptor::kMaxWaiting);
}

// Sixteen connections from four addresses, before any hello, each send a frame of the largest
// length the framing allows (a few of them as hellos) and then a ping. The frames other than
// hellos are read past unkept, and the ping after them answered; a hello that long closes its
// link at its header. What the links hold stays within a small frame each throughout, and none
// of it reaches the main thread.
TEST_F(ConnectionAcceptorTest, FramesBeforeAHelloAreBoundedToWhatAHelloNeeds) {
  startListening();
  struct Flooder {
    asio::ip::tcp::socket socket;
    protocol::Bytes head;     // the frame's header
    std::size_t written = 0;  // of head, body and ping
    bool pong = false;
    bool closed = false;
  };
  const protocol::Bytes ping =
      *protocol::encodeFrame(protocol::MessageType::ping, std::vector<std::uint8_t>{7, 7, 7, 7});
  const std::size_t body = protocol::kMaxFrameLength - 1;
  std::vector<Flooder> flooders;
  for (int i = 0; i < 16; ++i) {
    asio::ip::tcp::socket socket(tabletIO);
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address("127.0.0." + std::to_string(2 + i % 4)), 0});
    socket.connect({hostAddress, acceptor->advertisedPort()});
    socket.non_blocking(true);
    const auto type = i % 4 == 0 ? protocol::MessageType::hello
                                 : (i % 2 ? protocol::MessageType::requestSources
                                          : protocol::MessageType::clientSettings);
    const std::uint32_t length = protocol::kMaxFrameLength;
    protocol::Bytes head{static_cast<std::uint8_t>(length >> 24),
                         static_cast<std::uint8_t>(length >> 16),
                         static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                         protocol::wireByte(type)};
    flooders.push_back({std::move(socket), std::move(head)});
  }
  ASSERT_TRUE(
      loop.runUntil([&] { return acceptor->candidateCount() == 16; }, testing::kRealTimeout));

  // Only the network queue runs: whatever the links hand to the main thread stays counted.
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  std::int64_t most = 0;
  const auto giveUp = std::chrono::steady_clock::now() + testing::kRealTimeout;
  const auto done = [&] {
    return std::all_of(flooders.begin(), flooders.end(),
                       [](const Flooder& f) { return f.pong || f.closed; });
  };
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    for (auto& f : flooders) {
      if (f.closed || f.pong)
        continue;
      asio::error_code error;
      const std::size_t total = f.head.size() + body + ping.size();
      while (f.written < total && !error) {
        std::span<const std::uint8_t> next;
        if (f.written < f.head.size())
          next = std::span(f.head).subspan(f.written);
        else if (f.written < f.head.size() + body)
          next = std::span(zeros).first(std::min(zeros.size(), f.head.size() + body - f.written));
        else
          next = std::span(ping).subspan(f.written - f.head.size() - body);
        const auto sent = f.socket.write_some(asio::buffer(next.data(), next.size()), error);
        f.written += sent;
      }
      if (error && error != asio::error::would_block) {
        f.closed = true;
        continue;
      }
      std::uint8_t answer[64];
      const auto got = f.socket.read_some(asio::buffer(answer), error);
      if (error == asio::error::eof || (error && error != asio::error::would_block))
        f.closed = true;
      else if (got >= 5 && answer[4] == protocol::wireByte(protocol::MessageType::pong))
        f.pong = true;
    }
    network.runReady();
    most = std::max(most, acceptor->heldBytes());
  }
  ASSERT_TRUE(done());
  for (std::size_t i = 0; i < flooders.size(); ++i)
    EXPECT_EQ(flooders[i].closed, i % 4 == 0) << "link " << i;
  EXPECT_LE(most, std::int64_t{16} * link::ConnectionAcceptor::kMaxCandidateFrameLength);
  EXPECT_EQ(acceptor->placeCount(), 0u);
  loop.runUntilIdle();
  EXPECT_EQ(acceptor->peer(), nullptr);
  EXPECT_EQ(logged("accept: a hello of 33554432 bytes"), 4u);
}

TEST_F(ConnectionAcceptorTest, AnUnviableActiveLinkIsCancelledAfterFiveSeconds) {
  startListening();
  auto tablet = connect("One", "ID-1");
  helloAndAnswer(*tablet);
  const auto link = acceptor->peer();

  link->reportViability(false);
  loop.runUntilIdle();
  loop.advanceBy(4s);
  link->reportViability(true);
  loop.runUntilIdle();
  loop.advanceBy(10s);
  EXPECT_EQ(acceptor->peer(), link);

  link->reportViability(false);
  loop.runUntilIdle();
  loop.advanceBy(4999ms);
  EXPECT_EQ(acceptor->peer(), link);
  loop.advanceBy(1ms);
  loop.runUntilIdle();
  EXPECT_EQ(acceptor->peer(), nullptr);
  EXPECT_NE(std::find(events.begin(), events.end(), "sessionEnded"), events.end());
  EXPECT_TRUE(tablet->waitUntil([&] { return tablet->closed(); }, testing::kRealTimeout));
}

// Only a link over the network can lose its path: one on loopback (even one the system calls
// Wi-Fi) or over the cable is never watched, so its interface's news never drop it.
TEST_F(ConnectionAcceptorTest, LoopbackAndCableLinksAreNeverJudgedByTheirInterface) {
  startListening();
  linkTypes.setKind(asio::ip::make_address("127.0.0.1"), platform::InterfaceKind::Wifi);
  auto overAir = connect("Air", "ID-AIR");
  helloAndAnswer(*overAir);
  auto cable = connect("Cable", "ID-CABLE", {}, true);
  loop.runUntilIdle();
  EXPECT_EQ(linkTypes.watchCount(), 0u);
  linkTypes.setUsable(asio::ip::make_address("127.0.0.1"), false);
  loop.runUntilIdle();
  loop.advanceBy(10s);
  EXPECT_NE(acceptor->peer(), nullptr);
}

TEST_F(ConnectionAcceptorTest, TheLinkTypeFollowsTheActiveLinksCableFlagAndPath) {
  startListening();
  // Loopback on the advertised port: neither wired nor Wi-Fi.
  auto overAir = connect("Air", "ID-AIR");
  helloAndAnswer(*overAir);
  EXPECT_EQ(linkTransport, link::LinkTransport::other);
  acceptor->peer()->reportPath({{}, {}, platform::InterfaceKind::Wifi});
  loop.runUntilIdle();
  EXPECT_EQ(linkTransport, link::LinkTransport::wifi);

  // A cable tablet waits as the pending candidate; once it takes over it is wired, whatever its
  // path says.
  auto cable = connect("Cable", "ID-CABLE", {}, true);
  EXPECT_EQ(helloAndAnswer(*cable).reason, "busy");
  ASSERT_NE(acceptor->pendingPeer(), nullptr);
  EXPECT_TRUE(acceptor->pendingPeer()->isUSBBridge);
  EXPECT_EQ(linkTransport, link::LinkTransport::wifi);
  const auto ack = helloAndAnswer(*cable, 1, {}, true);
  EXPECT_TRUE(ack.accepted);
  EXPECT_EQ(linkTransport, link::LinkTransport::wired);
  acceptor->peer()->reportPath({{}, {}, platform::InterfaceKind::Wifi});
  loop.runUntilIdle();
  EXPECT_EQ(linkTransport, link::LinkTransport::wired);
}

TEST_F(ConnectionAcceptorTest, TheServiceIsAnnouncedAndReRegisteredAndItsStatesPublished) {
  startListening();
  const auto registrations = advertiser.registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].name, "Test Host");
  EXPECT_EQ(registrations[0].type, "_qelhost._tcp");
  EXPECT_EQ(registrations[0].port, acceptor->advertisedPort());
  EXPECT_EQ(isAdvertising, true);

  acceptor->refreshBonjourService();
  EXPECT_EQ(advertiser.registrations()[0].reregistrations, 1);

  // No daemon: not advertising, no error, and tablets still come in on both ports.
  advertiser.report(0, {ServiceState::Waiting, base::PlatformError{"avahi", -1, "no daemon"}});
  loop.runUntilIdle();
  EXPECT_EQ(isAdvertising, false);
  EXPECT_EQ(lastError, std::nullopt);
  auto cable = connect("Cable", "ID-CABLE", {}, true);
  EXPECT_TRUE(helloAndAnswer(*cable).accepted);
  EXPECT_EQ(acceptor->peer()->isUSBBridge, true);

  advertiser.report(0, {ServiceState::Failed, base::PlatformError{"avahi", -2, "gone"}});
  loop.runUntilIdle();
  EXPECT_EQ(isAdvertising, false);
  EXPECT_EQ(lastError, "gone");
}

TEST_F(ConnectionAcceptorTest, ACablePortInUseLeavesTheAdvertisedListenerWorking) {
  asio::ip::tcp::acceptor squatter(tabletIO, {asio::ip::make_address("127.0.0.1"), 0});
  link::ConnectionAcceptor::Config config;
  config.cablePort = squatter.local_endpoint().port();
  auto other =
      link::ConnectionAcceptor::make(main, network, linkTypes, listeners, advertiser, logs, config);
  ASSERT_TRUE(other->startAdvertising("Test Host"));
  EXPECT_FALSE(other->startUSBListener());
  EXPECT_FALSE(other->hasUSBListener());
  const auto lines = sessionLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].starts_with("USB listener failed on " + std::to_string(config.cablePort) + ": "))
      << lines[0];
}

TEST_F(ConnectionAcceptorTest, AnAdvertisedListenerThatCannotBeMadeReportsTheSystemsText) {
  link::TcpListeners elsewhere(asio::ip::make_address("192.0.2.1"));  // on no interface here
  auto other =
      link::ConnectionAcceptor::make(main, network, linkTypes, elsewhere, advertiser, logs, {});
  other->handlers.listenerFailed = [this](const std::string& text) { lastError = text; };
  EXPECT_FALSE(other->startAdvertising("Test Host"));
  EXPECT_FALSE(other->hasListener());
  EXPECT_EQ(lastError, "Cannot assign requested address");
  EXPECT_TRUE(advertiser.registrations().empty());
}

}  // namespace
}  // namespace qel::host::link
