// The UDP video sender over real loopback sockets on the fake clock: flows, frame ids, pacing,
// the kept frames and their retransmission.
#include "video/VideoUDPSender.hpp"

#include <gtest/gtest.h>

#include "UdpTestSupport.hpp"

namespace qel::host::video::testing {
namespace {

using Expected = VideoUDPSender::ExpectedTablet;

class VideoUDPSenderTest : public UdpVideoFixture {};

TEST_F(VideoUDPSenderTest, PortReadsZeroUntilTheQueueHasStartedListening) {
  auto other = VideoUDPSender::make(network, udp::endpoint(kLoopback, 0));
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)->port(), 0);
  loop.runUntilIdle();
  EXPECT_NE((*other)->port(), 0);
  EXPECT_NE((*other)->port(), sender->port());
}

TEST_F(VideoUDPSenderTest, AFrameWithoutAFlowIsDroppedAndTakesNoFrameID) {
  RawTablet tablet(tabletIO, loop.clock());
  send(pattern(10, 1));
  EXPECT_FALSE(sender->hasFlow());
  openFlow(tablet);
  EXPECT_TRUE(sender->hasFlow());

  const auto small = pattern(10, 2), two = pattern(1101, 3), empty = base::Bytes{};
  send(small, 1.0, true);
  send(two, 1.25, false);
  send(empty, 1.5, false);
  ASSERT_TRUE(waitFor(tablet, 4));
  // Frames of up to 8 datagrams leave at once: the clock never moved and no timer waits.
  EXPECT_FALSE(network.nextDeadline());
  const auto& got = tablet.got;
  EXPECT_EQ(got[0].header, (protocol::FragmentHeader{0, 0, 1, true, 1.0}));
  EXPECT_EQ(got[0].payload(), small);
  EXPECT_EQ(got[1].header, (protocol::FragmentHeader{1, 0, 2, false, 1.25}));
  EXPECT_EQ(got[2].header, (protocol::FragmentHeader{1, 1, 2, false, 1.25}));
  EXPECT_EQ(got[2].payload(), base::Bytes{two.back()});
  EXPECT_EQ(got[3].header, (protocol::FragmentHeader{2, 0, 1, false, 1.5}));
  EXPECT_EQ(got[3].bytes.size(), protocol::kFragmentHeaderBytes);
}

TEST_F(VideoUDPSenderTest, AFrameOfMoreThanEightDatagramsIsPacedAt70Microseconds) {
  RawTablet tablet(tabletIO, loop.clock());
  openFlow(tablet);
  send(pattern(8800, 1));
  ASSERT_TRUE(waitFor(tablet, 8));
  EXPECT_FALSE(network.nextDeadline());

  const auto start = loop.clock().now();
  const auto frame = pattern(8801, 2);
  send(frame);
  ASSERT_TRUE(waitFor(tablet, 9));
  for (std::size_t i = 1; i < 9; ++i) {
    ASSERT_EQ(network.nextDeadline(), start + static_cast<std::int64_t>(i) * 70us);
    EXPECT_EQ(tablet.got.size(), 8 + i);
    loop.advanceBy(70us);
    ASSERT_TRUE(waitFor(tablet, 9 + i));
  }
  EXPECT_FALSE(network.nextDeadline());
  base::Bytes joined;
  for (std::size_t i = 0; i < 9; ++i) {
    const auto& datagram = tablet.got[8 + i];
    EXPECT_EQ(datagram.header.index, i);
    EXPECT_EQ(datagram.header.count, 9);
    EXPECT_EQ(datagram.at, start + static_cast<std::int64_t>(i) * 70us) << i;
    const auto payload = datagram.payload();
    joined.insert(joined.end(), payload.begin(), payload.end());
  }
  EXPECT_EQ(joined, frame);
}

// The frame's account closes when its last datagram leaves: at once for a small frame, after the
// pacing for a large one; a frame that had no flow, or no timeline, is not reported.
TEST_F(VideoUDPSenderTest, AFrameIsReportedSentWithItsLastDatagram) {
  RawTablet tablet(tabletIO, loop.clock());
  std::vector<FrameTimeline> reported;
  sender->onFrameSent = [&](const FrameTimeline& timeline) { reported.push_back(timeline); };
  const auto t0 = loop.clock().now();
  FrameTimeline timeline;
  timeline.grabStarted = t0 - 5ms;
  timeline.encoded = t0 - 1ms;
  sender->send(pattern(10, 1), 1.0, true, timeline);
  loop.runUntilIdle();
  EXPECT_TRUE(reported.empty()) << "no flow yet";

  openFlow(tablet);
  const auto small = loop.clock().now();
  send(pattern(8800, 2));  // no timeline
  sender->send(pattern(8800, 3), 1.0, false, timeline);
  ASSERT_TRUE(waitFor(tablet, 16));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].grabStarted, timeline.grabStarted);
  EXPECT_EQ(reported[0].sendStarted, small);
  EXPECT_EQ(reported[0].sent, small);

  loop.advanceBy(1ms);
  const auto large = loop.clock().now();
  sender->send(pattern(8801, 4), 1.0, false, timeline);
  ASSERT_TRUE(waitFor(tablet, 17));
  EXPECT_EQ(reported.size(), 1u);
  for (int i = 1; i < 9; ++i) {
    loop.advanceBy(70us);
    ASSERT_TRUE(waitFor(tablet, 17 + static_cast<std::size_t>(i)));
  }
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1].sendStarted, large);
  EXPECT_EQ(reported[1].sent, large + 8 * 70us);
  EXPECT_DOUBLE_EQ(reported[1].stageMs()[static_cast<std::size_t>(FrameStage::Sending)], 0.56);
}

TEST_F(VideoUDPSenderTest, PacedDatagramsStopWhenExpectEndsTheirFlowButNotWhenAHelloReplacesIt) {
  RawTablet first(tabletIO, loop.clock());
  RawTablet second(tabletIO, loop.clock());
  openFlow(first);
  send(pattern(11000, 1));  // 10 datagrams
  loop.advanceBy(140us);
  ASSERT_TRUE(waitFor(first, 3));
  // A hello from another socket of the tablet takes the flow; the frame under way finishes.
  second.hello(videoPort(), "TAB-1");
  loop.runUntilIdle();
  loop.advanceBy(140us);
  ASSERT_TRUE(waitFor(first, 5));

  sender->expect(Expected{"TAB-1", kLoopback});
  loop.advanceBy(1ms);
  // The first socket opens a new flow; the next frame is all it gets.
  openFlow(first);
  send(pattern(5, 9));
  ASSERT_TRUE(waitFor(first, 6));
  EXPECT_EQ(first.got[5].header.frameID, 0u);
  EXPECT_EQ(first.got[5].header.count, 1);
  EXPECT_TRUE(second.got.empty());
  EXPECT_EQ(first.unread(), 0u);
}

TEST_F(VideoUDPSenderTest, NacksResendKeptDatagramsByteForByteInTheirOrder) {
  RawTablet tablet(tabletIO, loop.clock());
  openFlow(tablet);
  for (std::uint8_t i = 0; i < 9; ++i)
    send(pattern(2500, i), i * 0.016, i == 0);  // 3 datagrams each
  ASSERT_TRUE(waitFor(tablet, 27));
  const auto original = [&](std::uint32_t frame, std::size_t index) {
    return tablet.got[frame * 3 + index].bytes;
  };

  sender->retransmit(0, {0, 1});  // frame 0 is no longer kept: 8 frames are
  sender->retransmit(8, {0, 0, 99});
  sender->retransmit(4, {2, 1});
  sender->retransmit(9, {0});  // never sent
  loop.runUntilIdle();
  send(pattern(1, 99));  // a marker: everything sent before it has arrived with it
  ASSERT_TRUE(waitFor(tablet, 32));
  ASSERT_EQ(tablet.got.size(), 32u);
  EXPECT_EQ(tablet.got[27].bytes, original(8, 0));
  EXPECT_EQ(tablet.got[28].bytes, original(8, 0));
  EXPECT_EQ(tablet.got[29].bytes, original(4, 2));
  EXPECT_EQ(tablet.got[30].bytes, original(4, 1));
  EXPECT_EQ(tablet.got[31].header.frameID, 9u);
  // Retransmissions are not paced.
  EXPECT_EQ(tablet.got[30].at, tablet.got[27].at);
}

TEST_F(VideoUDPSenderTest, HellosOpenAFlowOnlyForTheExpectedDevice) {
  struct Case {
    const char* name;
    std::optional<std::string> expected;
    base::Bytes hello;
    bool accepted;
  };
  const Case cases[] = {
      {"the expected device", "TAB-1", protocol::helloDatagram("TAB-1"), true},
      {"another device", "TAB-1", protocol::helloDatagram("TAB-2"), false},
      {"an empty id while a device is expected", "TAB-1", protocol::helloDatagram(""), false},
      {"an empty id while none is", std::nullopt, {0xBD, 0x00}, true},
      {"an id that is not UTF-8 while a device is expected", "TAB-1", {0xBD, 0x00, 0xFF}, false},
      {"an id that is not UTF-8 while none is", std::nullopt, {0xBD, 0x00, 0xFF}, true},
      {"any device while none is expected", std::nullopt, protocol::helloDatagram("ANY"), true},
      {"a datagram too short for a hello", std::nullopt, {0xBD}, false},
      {"another kind", std::nullopt, {0xBD, 0x01, 'T'}, false},
      {"another magic", std::nullopt, {0xBE, 0x00, 'T'}, false},
  };
  RawTablet tablet(tabletIO, loop.clock());
  int accepted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender->expect(c.expected ? std::optional(Expected{*c.expected, kLoopback}) : std::nullopt);
    loop.runUntilIdle();
    ASSERT_FALSE(sender->hasFlow());
    tablet.send(videoPort(), c.hello);
    if (c.accepted) {
      ASSERT_TRUE(loop.runUntil([&] { return sender->hasFlow(); }, kRealTimeout));
      ++accepted;
    } else {
      loop.runUntilIdle();
      EXPECT_FALSE(sender->hasFlow());
    }
    EXPECT_EQ(flowReadies, accepted);
  }
}

// A hello of the tablet's from another port moves the flow once the flow's own port is gone (it
// refused a datagram), without another flow ready; while that port is there, it does not.
TEST_F(VideoUDPSenderTest, AFurtherHelloMovesTheFlowOnlyOnceItsPortIsGone) {
  auto first = std::make_unique<RawTablet>(tabletIO, loop.clock());
  RawTablet second(tabletIO, loop.clock());
  sender->expect(Expected{"TAB-1", kLoopback});
  openFlow(*first);
  first->hello(videoPort(), "TAB-1");
  loop.runUntilIdle();
  send(pattern(3, 1));
  ASSERT_TRUE(waitFor(*first, 1));

  second.hello(videoPort(), "TAB-1");
  loop.runUntilIdle();
  send(pattern(3, 2));
  ASSERT_TRUE(waitFor(*first, 2));
  EXPECT_EQ(second.unread(), 0u);

  // The tablet's socket goes; what is sent there is refused, and its next port takes the flow.
  first.reset();
  send(pattern(3, 3));
  loop.runUntilIdle();
  second.hello(videoPort(), "TAB-1");
  loop.runUntilIdle();
  send(pattern(3, 4));
  ASSERT_TRUE(waitFor(second, 1));
  EXPECT_EQ(second.got[0].header.frameID, 3u);
  EXPECT_EQ(second.got[0].payload(), pattern(3, 4));
  EXPECT_EQ(flowReadies, 1);

  // Without an expected device the next hello of any device opens the flow.
  RawTablet third(tabletIO, loop.clock());
  sender->expect(std::nullopt);
  send(pattern(3, 5));
  EXPECT_FALSE(sender->hasFlow());
  openFlow(third, "SOMEONE-ELSE");
  EXPECT_EQ(flowReadies, 2);
  send(pattern(3, 6));
  ASSERT_TRUE(waitFor(third, 1));
  EXPECT_EQ(third.got[0].header.frameID, 0u);
  EXPECT_EQ(third.got[0].payload(), pattern(3, 6));
  EXPECT_EQ(second.unread(), 0u);
}

// A stranger at the tablet's own address (another program there, or behind the same router)
// sending hellos with the tablet's id from its own port: the stream stays with the tablet.
TEST_F(VideoUDPSenderTest, AStrangersHelloFromAnotherPortOfTheTabletsAddressMovesNothing) {
  RawTablet tablet(tabletIO, loop.clock());
  RawTablet stranger(tabletIO, loop.clock());
  sender->expect(Expected{"TAB-1", kLoopback});
  openFlow(tablet);
  for (int i = 0; i < 5; ++i) {
    stranger.hello(videoPort(), "TAB-1");
    loop.runUntilIdle();
    send(pattern(10, static_cast<std::uint8_t>(i)));
    loop.advanceBy(1s);
  }
  ASSERT_TRUE(waitFor(tablet, 5));
  EXPECT_EQ(stranger.unread(), 0u);
  EXPECT_TRUE(stranger.got.empty());
  EXPECT_EQ(flowReadies, 1);
}

// Frame ids start again at 0 with each tablet; a nack of the new tablet for its frame 0 must
// never be answered with the previous session's frame 0.
TEST_F(VideoUDPSenderTest, ExpectForgetsThePreviousSessionsFrames) {
  RawTablet old(tabletIO, loop.clock());
  RawTablet next(tabletIO, loop.clock());
  sender->expect(Expected{"TAB-OLD", kLoopback});
  openFlow(old, "TAB-OLD");
  for (std::uint8_t i = 0; i < 3; ++i)
    send(pattern(100, i));
  ASSERT_TRUE(waitFor(old, 3));

  sender->expect(Expected{"TAB-NEW", kLoopback});
  openFlow(next, "TAB-NEW");
  sender->retransmit(0, {0});  // before the new session sent anything
  loop.runUntilIdle();
  const auto fresh = pattern(100, 50);
  send(fresh);
  sender->retransmit(0, {0});  // after its own frame 0
  sender->retransmit(2, {0});
  loop.runUntilIdle();
  send(pattern(100, 51));
  ASSERT_TRUE(waitFor(next, 3));
  ASSERT_EQ(next.got.size(), 3u);
  EXPECT_EQ(next.got[0].payload(), fresh);
  EXPECT_EQ(next.got[1].bytes, next.got[0].bytes);
  EXPECT_EQ(next.got[2].header.frameID, 1u);
  EXPECT_EQ(old.unread(), 0u);
}

// Knowing a tablet's device id must not be enough to take its video: only the address of the
// tablet's control link may open the flow.
TEST_F(VideoUDPSenderTest, AHelloFromAnotherAddressThanTheTabletsIsIgnored) {
  RawTablet tablet(tabletIO, loop.clock());
  RawTablet stranger(tabletIO, loop.clock(), asio::ip::make_address("127.0.0.2"));
  sender->expect(Expected{"TAB-1", kLoopback});
  stranger.hello(videoPort(), "TAB-1");
  loop.runUntilIdle();
  EXPECT_FALSE(sender->hasFlow());

  openFlow(tablet);
  stranger.hello(videoPort(), "TAB-1");
  loop.runUntilIdle();
  send(pattern(10, 1));
  ASSERT_TRUE(waitFor(tablet, 1));
  EXPECT_EQ(flowReadies, 1);
  EXPECT_TRUE(stranger.got.empty());
  EXPECT_EQ(stranger.unread(), 0u);

  // A v4-mapped view of the tablet's address is the same tablet.
  sender->expect(Expected{"TAB-1", asio::ip::make_address("::ffff:127.0.0.1")});
  openFlow(tablet);
}

TEST_F(VideoUDPSenderTest, AFrameSentAfterTheSenderIsGoneIsDropped) {
  RawTablet tablet(tabletIO, loop.clock());
  openFlow(tablet);
  sender->send(pattern(10, 1), 0, true);
  sender.reset();
  EXPECT_NO_FATAL_FAILURE(loop.runUntilIdle());
  EXPECT_EQ(tablet.unread(), 0u);
}

}  // namespace
}  // namespace qel::host::video::testing
