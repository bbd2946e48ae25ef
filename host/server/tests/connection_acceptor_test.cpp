// The listeners and the slots, against the real acceptor over loopback.
#include "link/ConnectionAcceptor.hpp"

#include "SessionFixture.hpp"

namespace qel::host::testing {
namespace {

using platform::ServiceState;

class ConnectionAcceptorTest : public SessionFixture {};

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
  ASSERT_TRUE(loop.runUntil([&] { return acceptor->peer() != nullptr; }, kRealTimeout));
  const auto secondLink = acceptor->peer();
  EXPECT_FALSE(acceptor->handshakeDone());
  first->hello();
  ASSERT_TRUE(loop.runUntil([&] { return acceptor->pendingPeer() != nullptr; }, kRealTimeout));
  const auto firstLink = acceptor->pendingPeer();
  EXPECT_EQ(acceptor->peer(), secondLink);

  loop.advanceBy(link::ConnectionAcceptor::kHelloDeadline - 1ms);
  EXPECT_FALSE(third->closed());
  loop.advanceBy(1ms);
  EXPECT_TRUE(third->waitUntil([&] { return third->closed(); }, kRealTimeout));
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
  EXPECT_TRUE(loop.runUntil([&] { return acceptor->candidateCount() == 0; }, kRealTimeout));
  EXPECT_EQ(acceptor->pendingPeer(), nullptr);
  EXPECT_EQ(acceptor->peer(), secondLink);
  EXPECT_NE(firstLink, secondLink);
  EXPECT_TRUE(events.empty());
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
  EXPECT_TRUE(tablet->waitUntil([&] { return tablet->closed(); }, kRealTimeout));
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
  advertiser.report(0, {ServiceState::Waiting, platform::PlatformError{"avahi", -1, "no daemon"}});
  loop.runUntilIdle();
  EXPECT_EQ(isAdvertising, false);
  EXPECT_EQ(lastError, std::nullopt);
  auto cable = connect("Cable", "ID-CABLE", {}, true);
  EXPECT_TRUE(helloAndAnswer(*cable).accepted);
  EXPECT_EQ(acceptor->peer()->isUSBBridge, true);

  advertiser.report(0, {ServiceState::Failed, platform::PlatformError{"avahi", -2, "gone"}});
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
}  // namespace qel::host::testing
