/*
 * Drives a PeerConnection over a real TCP socket against a simulated tablet, using LinkFixture's
 * connect, startAndWaitReady, the recorded events, messages and states, and the loop that runs the
 * host's queues. The tests check the length-prefixed framing (split, coalesced, unknown types
 * skipped, bad lengths), the order of reported states, and the video backlog's accounting and
 * limit. They also cover oversize payloads, a peer that never reads, and the bound on errands. A
 * frame is a 4-byte big-endian length that counts the type byte, then the type, then the payload,
 * so L = 1 means an empty payload.
 */
#include "link/PeerConnection.hpp"

#include <gtest/gtest.h>

#include "link/LinkParameters.hpp"
#include "protocol/Framing.hpp"
#include "protocol/LinkPayloads.hpp"
#include "tests/support/server/LinkFixture.hpp"
#include "tests/support/server/NetworkOnly.hpp"

namespace qel::host::link {
namespace {

using base::Bytes;
using testing::kRealTimeout;
using testing::LinkFixture;
using namespace std::chrono_literals;

// Joins encoded frames into one stream, so a test can write several frames at once or split them
// at any byte.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

using PeerConnectionTest = LinkFixture;

// The path must be reported before the ready state, and it carries the accepted socket's local
// endpoint.
TEST_F(PeerConnectionTest, PathArrivesBeforeReady) {
  connect(platform::InterfaceKind::Wifi);
  startAndWaitReady();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "path");
  EXPECT_EQ(events[1], "state " + std::to_string(static_cast<int>(link::LinkState::Kind::ready)));
  EXPECT_EQ(paths[0].interfaceKind, platform::InterfaceKind::Wifi);
  EXPECT_EQ(paths[0].local, acceptor.local_endpoint());
}

TEST_F(PeerConnectionTest, EmptyFramesAndPingsRoundTrip) {
  connect();
  answer = [this](protocol::MessageType type, const Bytes& payload) {
    if (type == protocol::MessageType::ping)
      link->send(protocol::MessageType::pong, payload);
  };
  // The answer echoes each ping's payload in a pong, so the tablet can check that empty and
  // 100-byte payloads survive both ways.
  startAndWaitReady();
  const Bytes hundred(100, 0x42);
  tabletSim->sendRaw(Bytes{0x00, 0x00, 0x00, 0x01, 0x42});  // requestKeyframe, L = 1
  tabletSim->ping({});
  tabletSim->ping(hundred);
  // Three messages: the keyframe request and both pings, because pings reach `messages` before the
  // answer replies.
  ASSERT_TRUE(waitMessages(3));
  EXPECT_EQ(messages[0].type, protocol::MessageType::requestKeyframe);
  EXPECT_TRUE(messages[0].payload.empty());
  ASSERT_TRUE(
      tabletSim->waitUntil([&] { return tabletSim->received().size() >= 2; }, kRealTimeout));
  const auto pongs = tabletSim->received();
  EXPECT_EQ(pongs[0].type, protocol::MessageType::pong);
  EXPECT_TRUE(pongs[0].payload.empty());
  EXPECT_EQ(pongs[1].payload, hundred);
}

// Three unknown types (0x00, 0x55, 0xFF) sit between hello, key and goodbye; the 70000-byte one
// checks that skipping consumes the whole declared length, not just the header.
TEST_F(PeerConnectionTest, SplitAndCoalescedFramesWithUnknownTypesSkipped) {
  connect();
  startAndWaitReady();
  const Bytes text = {'{', '}'};
  const Bytes stream =
      concat({*protocol::encodeFrame(protocol::MessageType::hello, text),
              *protocol::encodeFrame(std::uint8_t{0x00}, Bytes{1, 2}),
              *protocol::encodeFrame(protocol::MessageType::key, Bytes{1, 4, 0, 8}),
              *protocol::encodeFrame(std::uint8_t{0x55}, {}),
              *protocol::encodeFrame(std::uint8_t{0xFF}, Bytes(70000, 9)),
              *protocol::encodeFrame(protocol::MessageType::goodbye, {})});
  // Byte by byte, one write each, the host reading between them.
  for (std::uint8_t byte : stream) {
    // One byte per write, with the host draining between writes, so every header and payload
    // arrives split across reads.
    tabletSim->sendRaw(Bytes{byte});
    loop.runUntilIdle();
  }
  ASSERT_TRUE(waitMessages(3));
  // All of it again in one write.
  tabletSim->sendRaw(stream);
  ASSERT_TRUE(waitMessages(6));
  // Draining once more proves no seventh message appears after the six expected.
  loop.runUntilIdle();
  ASSERT_EQ(messages.size(), 6u);
  for (std::size_t round : {0u, 3u}) {
    EXPECT_EQ(messages[round].type, protocol::MessageType::hello);
    EXPECT_EQ(messages[round].payload, text);
    EXPECT_EQ(messages[round + 1].type, protocol::MessageType::key);
    EXPECT_EQ(messages[round + 2].type, protocol::MessageType::goodbye);
  }
  EXPECT_EQ(states.back(), link::LinkState::Kind::ready);
}

TEST_F(PeerConnectionTest, BadLengthsCancelTheLink) {
  // L = 0 leaves not even a type byte. 0x02000001 is kMaxFrameLength + 1, since the oversize test
  // below logs a kMaxFrameLength payload as 33554432 bytes, which is 0x02000000.
  for (Bytes header : {Bytes{0x00, 0x00, 0x00, 0x00}, Bytes{0x02, 0x00, 0x00, 0x01}}) {
    SCOPED_TRACE(header[0]);
    messages.clear();
    states.clear();
    connect();
    startAndWaitReady();
    // A good ping comes first, so the check is that it is delivered and that nothing after the bad
    // header is.
    tabletSim->sendRaw(concat(
        {*protocol::encodeFrame(protocol::MessageType::ping, {}), header, Bytes{0x40, 1, 2}}));
    ASSERT_TRUE(waitCancelled());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, protocol::MessageType::ping);
    ASSERT_TRUE(tabletSim->waitUntil([&] { return tabletSim->closed(); }, kRealTimeout));
  }
}

TEST_F(PeerConnectionTest, LargestFrameIsDelivered) {
  connect();
  startAndWaitReady();
  // With the type byte, L is exactly kMaxFrameLength, the largest length accepted; every 4099th
  // byte is marked so a shifted or torn copy would differ.
  Bytes payload(protocol::kMaxFrameLength - 1);
  for (std::size_t i = 0; i < payload.size(); i += 4099)
    payload[i] = static_cast<std::uint8_t>(i);
  tabletSim->send(protocol::MessageType::videoConfig, payload);
  // The ping after the big frame checks that the stream is still in step once it has been read.
  tabletSim->ping(Bytes{7});
  ASSERT_TRUE(waitMessages(2));
  EXPECT_EQ(messages[0].type, protocol::MessageType::videoConfig);
  EXPECT_TRUE(messages[0].payload == payload);
  EXPECT_EQ(messages[1].payload, Bytes{7});
}

TEST_F(PeerConnectionTest, PeerClosingMidFrameOrBetweenFramesEndsInCancelled) {
  connect();
  startAndWaitReady();
  tabletSim->send(protocol::MessageType::fitToScreen, Bytes{'{', '}'});
  // A frame cut off partway is never delivered; only the frame before it counts.
  tabletSim->closeMidFrame(protocol::MessageType::text, Bytes(50, 'a'), 20);
  ASSERT_TRUE(waitCancelled());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, protocol::MessageType::fitToScreen);

  messages.clear();
  states.clear();
  connect();
  startAndWaitReady();
  tabletSim->send(protocol::MessageType::fitToScreen, Bytes{'{', '}'});
  tabletSim->close();
  ASSERT_TRUE(waitCancelled());
  EXPECT_EQ(messages.size(), 1u);
  // A clean close between frames gives ready then cancelled with no failed, unlike the reset
  // below.
  EXPECT_EQ(states, (std::vector{link::LinkState::Kind::ready, link::LinkState::Kind::cancelled}));
}

TEST_F(PeerConnectionTest, ResetConnectionReportsFailedThenCancelled) {
  connect();
  startAndWaitReady();
  tabletSim->closeAbruptly();
  ASSERT_TRUE(waitCancelled());
  EXPECT_EQ(states, (std::vector{link::LinkState::Kind::ready, link::LinkState::Kind::failed,
                                 link::LinkState::Kind::cancelled}));
}

TEST_F(PeerConnectionTest, OwnerCancelReportsOnceAndStopsDelivery) {
  connect();
  // Cancels on the first message, so the second ping, already in the same write, must never be
  // delivered.
  answer = [this](protocol::MessageType, const Bytes&) { link->cancel(); };
  startAndWaitReady();
  tabletSim->sendRaw(concat({*protocol::encodeFrame(protocol::MessageType::ping, {}),
                             *protocol::encodeFrame(protocol::MessageType::ping, {})}));
  ASSERT_TRUE(waitCancelled());
  // A second cancel and a send after cancelling must add no state and put nothing on the wire.
  link->cancel();
  link->send(protocol::MessageType::pong, {});
  loop.runUntilIdle();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(states, (std::vector{link::LinkState::Kind::ready, link::LinkState::Kind::cancelled}));
  ASSERT_TRUE(tabletSim->waitUntil([&] { return tabletSim->closed(); }, kRealTimeout));
  EXPECT_TRUE(tabletSim->received().empty());
}

TEST_F(PeerConnectionTest, VideoBacklogLimitAtItsBoundary) {
  constexpr std::int64_t kLimit = 2'000'000;
  struct Case {
    std::int64_t backlog;
    bool passes;
  };
  // Example: at a backlog of exactly 2,000,000 a frame sent with false passes; at 2,000,001 it is
  // refused. The first frame always passes from 0, so the check compares the backlog before the
  // frame with the limit.
  for (const Case c : {Case{kLimit, true}, Case{kLimit + 1, false}}) {
    SCOPED_TRACE(c.backlog);
    messages.clear();
    states.clear();
    connect();
    startAndWaitReady();
    // The network queue does not run between these calls, so nothing completes meanwhile.
    const Bytes first(
        static_cast<std::size_t>(c.backlog) - protocol::VideoFramePacket::kHeaderBytes, 1);
    // The first frame's data is backlog minus kHeaderBytes, so the counted total lands exactly on
    // c.backlog.
    ASSERT_TRUE(link->sendVideoFrame(false, first, 0.5, kLimit));
    EXPECT_EQ(link->videoBacklogBytes(), c.backlog);
    EXPECT_EQ(link->sendVideoFrame(false, Bytes(10, 2), 0.6, kLimit), c.passes);
    // The second frame counts 10 + 19 - 10 = 19 bytes, which shows kHeaderBytes is 9; a refused
    // frame adds nothing.
    const std::int64_t afterDelta = c.backlog + (c.passes ? 19 : 0);
    EXPECT_EQ(link->videoBacklogBytes(), afterDelta);
    // A frame sent with true passes even when the backlog is already over the limit, adding 5 + 9
    // = 14.
    EXPECT_TRUE(link->sendVideoFrame(true, Bytes(5, 3), 0.7, kLimit));
    EXPECT_EQ(link->videoBacklogBytes(), afterDelta + 14);

    const std::size_t frames = c.passes ? 3 : 2;
    ASSERT_TRUE(
        tabletSim->waitUntil([&] { return tabletSim->received().size() >= frames; }, kRealTimeout));
    // The backlog drops back to 0 only as writes complete, so this waits for the network to
    // finish.
    ASSERT_TRUE(loop.runUntil([&] { return link->videoBacklogBytes() == 0; }, kRealTimeout));
    const auto got = tabletSim->received();
    ASSERT_EQ(got.size(), frames);
    const auto last = protocol::VideoFramePacket::decode(got.back().payload);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (protocol::VideoFramePacket{0.7, true, Bytes(5, 3)}));
  }
}

TEST_F(PeerConnectionTest, BacklogDrainsAfterCancel) {
  connect();
  startAndWaitReady();
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(link->sendVideoFrame(true, Bytes(1'000'000, 1), i, 0));
  // Five frames of 1,000,000 + 9 bytes each make 5,000,045, all accepted under limit 0 with true.
  EXPECT_EQ(link->videoBacklogBytes(), 5 * 1'000'009);
  link->cancel();
  loop.runUntilIdle();
  ASSERT_TRUE(waitCancelled());
  // After cancelling, sends still return true, and the backlog must still fall to 0 even though
  // these frames are never written.
  EXPECT_TRUE(link->sendVideoFrame(true, Bytes(10, 1), 9, 0));
  ASSERT_TRUE(loop.runUntil([&] { return link->videoBacklogBytes() == 0; }, kRealTimeout));
}

TEST_F(PeerConnectionTest, OversizePayloadIsNotSentAndIsLogged) {
  connect();
  startAndWaitReady();
  // With the type byte this payload makes L = kMaxFrameLength + 1, so it is logged once at Error
  // level and dropped, while the link stays ready.
  link->send(protocol::MessageType::sourceCatalog, Bytes(protocol::kMaxFrameLength, '{'));
  link->send(protocol::MessageType::pong, Bytes{1});
  // Only the pong reaches the tablet, proving the oversize frame left nothing partial on the wire.
  ASSERT_TRUE(tabletSim->waitFor(protocol::MessageType::pong, {}, kRealTimeout));
  EXPECT_EQ(tabletSim->received().size(), 1u);
  const auto lines = logs.records();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (runtime::LogRecord{"com.vosk.qel", "wire", runtime::LogLevel::Error,
                                          "Not sending sourceCatalog: a payload of 33554432 "
                                          "bytes is over the frame limit"}));
  EXPECT_EQ(states.back(), link::LinkState::Kind::ready);
}

TEST_F(PeerConnectionTest, ViabilityAndBetterPathReachTheirCallbacks) {
  connect();
  std::vector<bool> viability;
  std::vector<bool> better;
  // Callbacks are set before start; the report calls must reach them in the order they were made.
  link->onViabilityChanged = [&](bool viable) { viability.push_back(viable); };
  link->onBetterPathAvailable = [&](bool available) { better.push_back(available); };
  startAndWaitReady();
  link->reportViability(false);
  link->reportBetterPath(true);
  link->reportViability(true);
  loop.runUntilIdle();
  EXPECT_EQ(viability, (std::vector{false, true}));
  EXPECT_EQ(better, std::vector{true});
}

TEST(LinkParameters, NoTlsNoDelayFiveSecondsPeerToPeerInteractiveVideo) {
  const link::LinkParameters parameters = link::makeLinkParameters();
  EXPECT_FALSE(parameters.tls);
  EXPECT_TRUE(parameters.noDelay);
  EXPECT_EQ(parameters.connectionTimeout, std::chrono::seconds(5));
  EXPECT_TRUE(parameters.includePeerToPeer);
  EXPECT_EQ(parameters.serviceClass, link::LinkParameters::ServiceClass::interactiveVideo);
}

TEST(VideoFrameMessage, IsTheFramedPayload) {
  const Bytes data = {1, 2, 3};
  EXPECT_EQ(link::encodeVideoFrameMessage(1.5, true, data),
            *protocol::encodeFrame(protocol::MessageType::videoFrame,
                                   protocol::VideoFramePacket::encode(1.5, true, data)));
}

// A peer that sends and never reads: the link writes one frame at a time, and once more than the
// limit waits behind it the link is closed, long before the program could grow without end.
TEST_F(PeerConnectionTest, APeerThatDoesNotReadIsClosedOnceItsBacklogPassesTheLimit) {
  bool accepted = false;
  // Accepts by hand instead of using connect(), so the peer is a raw socket with a 4096-byte
  // receive buffer that is never read.
  acceptor.async_accept([&](const asio::error_code& error, asio::ip::tcp::socket socket) {
    ASSERT_FALSE(error);
    link = link::PeerConnection::make(std::move(socket), network, linkTypes, logs);
    accepted = true;
  });
  asio::ip::tcp::socket silent(tabletIO, asio::ip::tcp::v4());
  silent.set_option(asio::socket_base::receive_buffer_size(4096));
  silent.connect(acceptor.local_endpoint());
  ASSERT_TRUE(loop.runUntil([&] { return accepted; }, kRealTimeout));
  // Set by hand because the fixture's connect, which would record states, was not used.
  link->onStateChange = [this](const link::LinkState& state) { states.push_back(state.kind); };
  startAndWaitReady();

  // One frame larger than the limit may always be on its way.
  link->send(protocol::MessageType::pong, Bytes(link::PeerConnection::kMaxUnsentBytes + 1, 1));
  loop.runUntilIdle();
  EXPECT_TRUE(link->isOpen());

  const Bytes megabyte(1024 * 1024, 7);
  int sent = 0;
  // Megabyte pongs pile up unsent until the link closes itself; 64 is a cap so the loop ends even
  // if it never does.
  while (link->isOpen() && sent < 64) {
    link->send(protocol::MessageType::pong, megabyte);
    ++sent;
    loop.runUntilIdle();
  }
  EXPECT_FALSE(link->isOpen());
  EXPECT_EQ(states.back(), link::LinkState::Kind::cancelled);
  // The link must close before more than one megabyte past kMaxUnsentBytes has been queued.
  EXPECT_LE(static_cast<std::int64_t>(sent) * 1024 * 1024,
            link::PeerConnection::kMaxUnsentBytes + 1024 * 1024);
  const auto lines = logs.records();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().message.starts_with("Closing a link that does not read"));
}

// Work done elsewhere on the link's behalf is bounded: while the errands fill up the link reads
// no further, so a peer's flood waits in its own socket; once the link has closed, none of what
// still waits runs.
TEST_F(PeerConnectionTest, ErrandsHoldBackReadingAndNothingRunsAfterTheLinkClosed) {
  connect();
  // Errands go to a separate main queue, which runNetworkOnly leaves unrun, so they accumulate
  // while the network runs.
  auto& main = loop.makeQueue("main");
  int delivered = 0;
  int ran = 0;
  link->onMessage = [&](protocol::MessageType, Bytes payload) {
    ++delivered;
    link->postErrand(main, payload.size(), [&ran] { ++ran; });
  };
  startAndWaitReady();
  const auto runNetworkOnly = [&] { testing::runNetworkOnly(tabletIO, network); };
  for (int i = 0; i < 100; ++i)
    tabletSim->ping(Bytes{1});
  runNetworkOnly();
  // Reading stops once kMaxErrands errands wait, and the remaining pings stay in the socket.
  EXPECT_EQ(delivered, link::PeerConnection::kMaxErrands);
  EXPECT_EQ(ran, 0);
  // Running the loop lets the errands run, which lets reading resume until all 100 pings are
  // delivered and handled.
  ASSERT_TRUE(loop.runUntil([&] { return ran == 100; }, kRealTimeout));
  EXPECT_EQ(delivered, 100);

  // Payloads count too: a few large ones fill the errands as well.
  const Bytes large(3 * 1024 * 1024, 2);
  for (int i = 0; i < 4; ++i)
    tabletSim->ping(large);
  runNetworkOnly();
  // Counting bytes, three 3 MiB payloads already hold reading back, so only three of the four are
  // delivered before the errands run.
  EXPECT_EQ(delivered, 103);
  ASSERT_TRUE(loop.runUntil([&] { return ran == 104; }, kRealTimeout));

  for (int i = 0; i < 10; ++i)
    tabletSim->ping(Bytes{1});
  runNetworkOnly();
  // Ten small pings fit under both limits, so all of them are delivered while their errands wait.
  EXPECT_EQ(delivered, 114);
  link->cancel();
  loop.runUntilIdle();
  // The ten errands still waiting when the link was cancelled never run, so the count stays at
  // 104.
  EXPECT_EQ(ran, 104);
}

}  // namespace
}  // namespace qel::host::link
