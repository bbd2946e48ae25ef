// The hello handshake, pairing, busy and takeover, and the end of a session, with tablets over
// loopback on the real acceptor.
#include "server/ClientSession.hpp"

#include "SessionFixture.hpp"

namespace qel::host::testing {
namespace {

using platform::EventType;

class ClientSessionTest : public SessionFixture {
 protected:
  std::vector<std::string> pairedList() {
    return cloud.decodedValue<std::vector<std::string>>("sync.pairedDevices")
        .value_or(std::vector<std::string>{});
  }
  static bool isSixDigits(const std::optional<std::string>& code) {
    return code && code->size() == 6 && code->find_first_not_of("0123456789") == std::string::npos;
  }
};

TEST_F(ClientSessionTest, AProtocolMismatchIsAnsweredAndTheSameLinkMayTryAgain) {
  startListening();
  auto tablet = connect("Tab", "ID-1");
  const auto refused = helloAndAnswer(*tablet, 2);
  EXPECT_FALSE(refused.accepted);
  EXPECT_EQ(refused.reason, "Protocol mismatch \u2014 update both apps.");
  EXPECT_EQ(refused.macName, "Test Host");
  EXPECT_EQ(refused.state.notice, "state 1");
  EXPECT_EQ(refused.videoUDPPort, std::nullopt);
  EXPECT_FALSE(acceptor->handshakeDone());
  EXPECT_TRUE(events.empty());

  const auto accepted = helloAndAnswer(*tablet, 1);
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(accepted.reason, std::nullopt);
  EXPECT_EQ(accepted.videoUDPPort, 50123);
  EXPECT_TRUE(acceptor->handshakeDone());
  EXPECT_EQ(session->connectedDeviceName(), "Tab");
}

TEST_F(ClientSessionTest, EveryRefusalShowsAFreshSixDigitCodeAndTheShownCodePairs) {
  requirePairingCode = true;
  startListening();
  auto tablet = connect("Tab", "NEW-DEVICE");
  const auto first = helloAndAnswer(*tablet);
  EXPECT_FALSE(first.accepted);
  EXPECT_EQ(first.reason, "pairing-code");
  const auto firstCode = session->pairingCode();
  EXPECT_TRUE(isSixDigits(firstCode)) << firstCode.value_or("none");

  const auto wrong = helloAndAnswer(*tablet, 1, "000000" == *firstCode ? "000001" : "000000");
  EXPECT_EQ(wrong.reason, "pairing-code");
  const auto secondCode = session->pairingCode();
  EXPECT_TRUE(isSixDigits(secondCode));
  EXPECT_NE(secondCode, firstCode);  // a repeat has a chance of one in a million
  EXPECT_TRUE(pairedList().empty());
  EXPECT_FALSE(acceptor->handshakeDone());

  const auto accepted = helloAndAnswer(*tablet, 1, secondCode);
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(session->pairingCode(), std::nullopt);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"NEW-DEVICE"}));
  EXPECT_EQ(session->pairedDeviceCount(), 1);
  EXPECT_EQ(sessionLog().at(1),
            "hello: UNTRUSTED, no code \u2192 sending pairing-code. Active peer untouched "
            "(connected=false)");
  // The code is logged where a person (or the program's test) can read it.
  EXPECT_EQ(sessionLog().at(2), "pairing code for Tab: " + *firstCode);

  // Paired from now on: a new connection of the same device needs no code.
  tablet->close();
  loop.runUntil([&] { return acceptor->peer() == nullptr; }, kRealTimeout);
  auto again = connect("Tab", "NEW-DEVICE");
  EXPECT_TRUE(helloAndAnswer(*again).accepted);
  EXPECT_EQ(session->pairedDeviceCount(), 1);
}

TEST_F(ClientSessionTest, WithoutACodeADeviceIsPairedOnItsFirstHello) {
  startListening();
  auto tablet = connect("Tab", "FIRST");
  EXPECT_TRUE(helloAndAnswer(*tablet).accepted);
  EXPECT_EQ(pairedList(), (std::vector<std::string>{"FIRST"}));
  EXPECT_EQ(session->pairedDeviceCount(), 1);
}

TEST_F(ClientSessionTest, APairedDeviceNeedsNoCodeAndClearsTheOneShownForAnother) {
  requirePairingCode = true;
  cloud.setData("sync.pairedDevices", platform::Bytes{'[', '"', 'O', 'L', 'D', '"', ']'});
  startListening();
  auto stranger = connect("Stranger", "STRANGER");
  EXPECT_EQ(helloAndAnswer(*stranger).reason, "pairing-code");
  EXPECT_TRUE(session->pairingCode().has_value());
  // The stranger is the active candidate and stays so; the known device arrives as pending.
  auto known = connect("Known", "OLD");
  EXPECT_TRUE(helloAndAnswer(*known).accepted);
  EXPECT_EQ(session->pairingCode(), std::nullopt);
  EXPECT_EQ(session->connectedDeviceName(), "Known");
}

TEST_F(ClientSessionTest, BusyThenTakeoverMovesTheSessionAndReleasesWhatTheOldTabletHeld) {
  startListening();
  auto first = connect("First", "ID-1");
  ASSERT_TRUE(helloAndAnswer(*first).accepted);
  const auto firstLink = acceptor->peer();
  // The first tablet holds command down.
  injector.ordered().enqueue(0, [this] { injector.keys().handleKeyPacket({true, 0xE3, 8}); });
  loop.runUntilIdle();
  ASSERT_EQ(sink.events().size(), 1u);

  auto second = connect("Second", "ID-2");
  events.clear();
  const auto busy = helloAndAnswer(*second);
  EXPECT_FALSE(busy.accepted);
  EXPECT_EQ(busy.reason, "busy");
  EXPECT_EQ(busy.busyDeviceName, "First");
  EXPECT_EQ(countOf(*first, protocol::MessageType::goodbye), 0u);
  EXPECT_EQ(acceptor->peer(), firstLink);
  EXPECT_TRUE(events.empty());

  const auto taken = helloAndAnswer(*second, 1, {}, true);
  EXPECT_TRUE(taken.accepted);
  EXPECT_EQ(session->connectedDeviceName(), "Second");
  EXPECT_NE(acceptor->peer(), firstLink);
  EXPECT_EQ(acceptor->pendingPeer(), nullptr);
  EXPECT_TRUE(first->waitFor(protocol::MessageType::goodbye, {}, kRealTimeout));
  // The session moved: no end, no stream stop; the held key was let go.
  EXPECT_EQ(std::count(events.begin(), events.end(), "sessionEnded"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "resetInput"), 1);
  loop.runUntilIdle();
  const auto posted = sink.events();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].type, EventType::KeyUp);
  EXPECT_EQ(posted[1].keyCode, 55);

  // Until its cancel, the replaced tablet is heard no more; the new one is.
  first->requestKeyframe();
  second->requestWake();
  EXPECT_TRUE(loop.runUntil([&] { return !fastPath.empty(); }, kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(fastPath, (std::vector<protocol::MessageType>{protocol::MessageType::requestWake}));

  loop.advanceBy(399ms);
  EXPECT_FALSE(first->closed());
  loop.advanceBy(1ms);
  EXPECT_TRUE(first->waitUntil([&] { return first->closed(); }, kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(std::count(events.begin(), events.end(), "sessionEnded"), 0);
  EXPECT_EQ(session->connectedDeviceName(), "Second");
  EXPECT_EQ(sessionLog().back(),
            "hello: ACCEPTING as active (takeover=true, replacing a device: true)");
}

TEST_F(ClientSessionTest, TheAnswerComesFirstThenTheLayoutThenTheProfiles) {
  startListening();
  auto tablet = connect("Tab", "ID-1", {"layoutInfo", "profiles", "openSetup"});
  ASSERT_TRUE(helloAndAnswer(*tablet).accepted);
  EXPECT_TRUE(tablet->waitFor(protocol::MessageType::profilesSnapshot, {}, kRealTimeout));
  std::vector<protocol::MessageType> types;
  for (const auto& received : tablet->received())
    types.push_back(received.type);
  EXPECT_EQ(types, (std::vector<protocol::MessageType>{protocol::MessageType::helloAck,
                                                       protocol::MessageType::layoutInfo,
                                                       protocol::MessageType::profilesSnapshot}));
  EXPECT_EQ(events,
            (std::vector<std::string>{"prepareVideo", "expectVideo ID-1 127.0.0.1",
                                      "clearPendingNotices", "sendLayoutInfo", "sessionBegan"}));
  EXPECT_EQ(tablets, (std::vector<server::SessionTablet>{{"Tab", true}}));
  EXPECT_TRUE(session->clientCapabilities().layout_info);
  EXPECT_TRUE(session->clientSupportsSetup());
}

TEST_F(ClientSessionTest, OnlyAnAcceptedHelloWithARealSizeShapesTheSession) {
  requirePairingCode = true;
  startListening();
  auto tablet = connect("Tab", "NEW");
  protocol::Hello hello;
  hello.protocolVersion = 1;
  hello.deviceName = "Tab";
  hello.deviceID = "NEW";
  hello.screenPointsWide = 1000;
  hello.screenPointsHigh = 500;
  const auto send = [&](const protocol::Hello& h) {
    const auto before = countOf(*tablet, protocol::MessageType::helloAck);
    tablet->send(protocol::MessageType::hello, *encodeRecord(h));
    EXPECT_TRUE(tablet->waitUntil(
        [&] { return countOf(*tablet, protocol::MessageType::helloAck) > before; }, kRealTimeout));
    loop.runUntilIdle();
  };
  send(hello);  // refused: wants a code
  EXPECT_EQ(session->clientAspect(), std::nullopt);
  hello.protocolVersion = 2;
  send(hello);  // refused: another protocol
  EXPECT_EQ(session->clientAspect(), std::nullopt);

  requirePairingCode = false;
  hello.protocolVersion = 1;
  hello.screenPointsWide = 0;  // the tablet does not know its width
  send(hello);
  EXPECT_TRUE(lastAck(*tablet).accepted);
  EXPECT_EQ(session->clientAspect(), std::nullopt);
  EXPECT_EQ(session->clientScreenPoints(), std::nullopt);

  // A second accepted hello runs the whole sequence again, but keeps the session's screen.
  hello.screenPointsWide = 1180;
  hello.screenPointsHigh = 820;
  send(hello);
  EXPECT_DOUBLE_EQ(*session->clientAspect(), 1180.0 / 820.0);
  EXPECT_EQ(session->clientScreenPoints(), (platform::SizeD{1180, 820}));
  hello.screenPointsWide = 820;
  hello.screenPointsHigh = 1180;
  send(hello);
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 5u);
  EXPECT_EQ(session->clientScreenPoints(), (platform::SizeD{1180, 820}));
  EXPECT_EQ(std::count(events.begin(), events.end(), "sessionBegan"), 3);
}

TEST_F(ClientSessionTest, AHelloWithoutForceTakeoverGetsNoAnswer) {
  startListening();
  auto tablet = connect("Tab", "ID-1");
  const std::string text = R"({"deviceID":"ID-1","deviceName":"Tab","protocolVersion":1})";
  tablet->send(protocol::MessageType::hello,
               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(tablet->waitForSent(kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(countOf(*tablet, protocol::MessageType::helloAck), 0u);
  EXPECT_FALSE(tablet->closed());
  EXPECT_NE(acceptor->peer(), nullptr);
}

TEST_F(ClientSessionTest, TheEndOfTheActiveLinkClearsTheSessionAndKeepsThePendingCandidate) {
  requirePairingCode = true;
  cloud.setData("sync.pairedDevices", platform::Bytes{'[', '"', 'A', '"', ']'});
  startListening();
  auto active = connect("Alpha", "A");
  ASSERT_TRUE(helloAndAnswer(*active).accepted);
  auto pending = connect("Beta", "B");
  EXPECT_EQ(helloAndAnswer(*pending).reason, "pairing-code");
  acceptor->peer()->reportPath({{}, {}, platform::InterfaceKind::Wifi});
  loop.runUntilIdle();
  ASSERT_EQ(linkTransport, link::LinkTransport::wifi);
  injector.ordered().enqueue(0, [this] { injector.keys().handleKeyPacket({true, 0xE1, 1}); });
  events.clear();

  active->closeAbruptly();
  EXPECT_TRUE(loop.runUntil([&] { return acceptor->peer() == nullptr; }, kRealTimeout));
  loop.runUntilIdle();
  EXPECT_EQ(session->connectedDeviceName(), std::nullopt);
  EXPECT_EQ(session->pairingCode(), std::nullopt);
  EXPECT_EQ(linkTransport, std::nullopt);
  EXPECT_FALSE(acceptor->handshakeDone());
  EXPECT_TRUE(tablets.empty());
  EXPECT_EQ(events, (std::vector<std::string>{"endVideo", "clearPendingNotices", "stopStats",
                                              "resetInput", "sessionEnded"}));
  // The shift pressed before the end is released after it.
  const auto posted = sink.events();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, EventType::KeyDown);
  EXPECT_EQ(posted[1].type, EventType::KeyUp);
  EXPECT_NE(acceptor->pendingPeer(), nullptr);
  EXPECT_EQ(sessionLog().back(),
            "disconnectClient: active peer closed \u2192 clearing session (had a device: true)");
}

TEST_F(ClientSessionTest, TheMenusDisconnectSaysGoodbyeAndClosesAfterAFewTenthsOfASecond) {
  startListening();
  auto tablet = connect("Tab", "ID-1");
  ASSERT_TRUE(helloAndAnswer(*tablet).accepted);
  session->disconnectFromMenu();
  EXPECT_TRUE(tablet->waitFor(protocol::MessageType::goodbye, {}, kRealTimeout));
  loop.advanceBy(299ms);
  EXPECT_NE(acceptor->peer(), nullptr);
  loop.advanceBy(1ms);
  EXPECT_TRUE(loop.runUntil([&] { return acceptor->peer() == nullptr; }, kRealTimeout));
  EXPECT_EQ(session->connectedDeviceName(), std::nullopt);
  EXPECT_TRUE(tablet->waitUntil([&] { return tablet->closed(); }, kRealTimeout));
}

}  // namespace
}  // namespace qel::host::testing
