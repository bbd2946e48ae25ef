// The sender and the test tablet's receiver over loopback on the fake clock: large frames cut,
// paced and put together again, and lost fragments asked for and sent again.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "UdpTestSupport.hpp"
#include "VideoReceiver.hpp"

namespace qel::host::video {
void PrintTo(const protocol::NackRequest& nack, std::ostream* out) {
  *out << "nack " << nack.frameID << " " << ::testing::PrintToString(nack.indexes);
}
}  // namespace qel::host::video

namespace qel::host::video::testing {
namespace {

class VideoUDPReceiverTest : public UdpVideoFixture {
 protected:
  VideoUDPReceiverTest() {
    auto made =
        tablet::VideoReceiver::open(tabletIO, udp::endpoint(kLoopback, 0), videoPort(), "TAB-1",
                                    [this](const host::protocol::NackRequest& nack) {
                                      nacks.push_back(nack);
                                      // What the server does with a nack message.
                                      sender->retransmit(nack.frameID, nack.indexes);
                                    });
    if (!made) {
      ADD_FAILURE() << made.error();
      return;
    }
    receiver = std::move(*made);
    sender->expect(VideoUDPSender::ExpectedTablet{"TAB-1", kLoopback});
    receiver->hello();
    EXPECT_TRUE(loop.runUntil([&] { return sender->hasFlow(); }, kRealTimeout));
  }

  bool waitForFrames(int count) {
    return loop.runUntil([&] { return receiver->stats().frames >= count; }, kRealTimeout);
  }

  std::unique_ptr<tablet::VideoReceiver> receiver;
  std::vector<host::protocol::NackRequest> nacks;
};

TEST_F(VideoUDPReceiverTest, LargeFramesArriveWholeAfterTheirPacing) {
  const std::vector<base::Bytes> sent = {pattern(250'000, 1), pattern(0, 2), pattern(8801, 3),
                                         pattern(1100, 4)};
  // The small frames overtake the paced ones, as they would on the wire, and the tablet
  // does not mistake that for loss.
  for (std::size_t i = 0; i < sent.size(); ++i)
    send(sent[i], 0.5 + static_cast<double>(i), i == 0);
  // The first frame's 228 datagrams take 227 steps of 70 µs.
  loop.advanceBy(227 * 70us);
  ASSERT_TRUE(waitForFrames(4));
  const auto frames = receiver->frames();
  ASSERT_EQ(frames.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(frames[i].id, i);
    EXPECT_EQ(frames[i].data, sent[i]) << i;
    EXPECT_EQ(frames[i].pts, 0.5 + static_cast<double>(i));
    EXPECT_EQ(frames[i].isKeyframe, i == 0);
  }
  EXPECT_TRUE(nacks.empty());
  EXPECT_EQ(receiver->stats().datagrams, 228 + 1 + 9 + 1);
}

TEST_F(VideoUDPReceiverTest, LostFragmentsAreAskedForAndSentAgain) {
  // Frame 1 loses two fragments in the middle, frame 2 all of them, frame 3 its last one.
  const std::set<std::pair<std::uint32_t, std::uint16_t>> lost = {{1, 2}, {1, 3}, {2, 0}, {2, 1},
                                                                  {2, 2}, {2, 3}, {2, 4}, {3, 4}};
  receiver->dropFragments([&](std::uint32_t frame, std::uint16_t index) {
    return lost.contains({frame, index});
  });
  std::vector<base::Bytes> sent;
  for (std::uint8_t i = 0; i < 6; ++i) {
    sent.push_back(pattern(5000, i));  // 5 datagrams each, sent at once
    send(sent.back(), i * 0.016, i == 0);
  }
  ASSERT_TRUE(waitForFrames(6));
  const auto frames = receiver->frames();
  ASSERT_EQ(frames.size(), 6u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].id, i);
    EXPECT_EQ(frames[i].data, sent[i]) << i;
  }
  // Each gap is asked for once: the middle of frame 1 when its next fragment arrives, frame 2's
  // first fragment (which tells its count) and then the rest, frame 3's end when frame 4 begins.
  const std::vector<host::protocol::NackRequest> expected = {
      {1, {2, 3}}, {2, {0}}, {2, {1, 2, 3, 4}}, {3, {4}}};
  EXPECT_EQ(nacks, expected);
  const auto stats = receiver->stats();
  EXPECT_EQ(stats.nacksSent, 4);
  EXPECT_EQ(stats.retransmitsReceived, 8);
  EXPECT_EQ(stats.gaps, 0);
}

TEST_F(VideoUDPReceiverTest, AFrameTheSenderNoLongerKeepsIsGivenUp) {
  receiver->dropFragments(
      [](std::uint32_t frame, std::uint16_t index) { return frame == 0 && index == 1; });
  // All ten frames leave before the tablet's nack for frame 0 is handled: by then 8 newer
  // frames have pushed frame 0 out of what the sender keeps, and the nack gets nothing.
  for (std::uint8_t i = 0; i < 10; ++i)
    sender->send(pattern(i == 0 ? 2000 : 10, i), 0, i == 0);
  ASSERT_TRUE(waitForFrames(9));
  loop.runUntilIdle();
  const auto stats = receiver->stats();
  EXPECT_EQ(stats.frames, 9);
  EXPECT_EQ(stats.gaps, 1);
  EXPECT_EQ(stats.retransmitsReceived, 0);
  EXPECT_EQ(receiver->frames().front().id, 1u);
  EXPECT_TRUE(receiver->frames().front().afterGap);
  EXPECT_EQ(nacks, (std::vector<host::protocol::NackRequest>{{0, {1}}}));
}

}  // namespace
}  // namespace qel::host::video::testing
