// The sender on a real network queue thread, fed from an encoder thread while the tablet's
// receiver runs on a thread of its own and asks for lost fragments: every frame must arrive
// whole and in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <asio/executor_work_guard.hpp>

#include "UdpTestSupport.hpp"
#include "VideoReceiver.hpp"
#include "platform/linux/system/SystemClock.hpp"

namespace qel::host::video::testing {
namespace {

// Waits, without sleeping, until `done` holds; false after kRealTimeout.
template <class Done>
bool waitUntil(Done done) {
  const auto giveUp = std::chrono::steady_clock::now() + kRealTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= giveUp)
      return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(VideoUDPSenderThreads, FramesFromTheEncoderThreadArriveWholeWhileTheTabletAsksForLosses) {
  linux_system::SystemClock clock;
  runtime::SerialQueue network("qelhost.network", clock);
  auto made = VideoUDPSender::make(network, udp::endpoint(kLoopback, 0));
  ASSERT_TRUE(made);
  auto sender = std::move(*made);
  std::atomic<int> flowReadies{0};
  sender->onFlowReady = [&] { ++flowReadies; };
  ASSERT_TRUE(waitUntil([&] { return sender->port() != 0; }));

  asio::io_context tabletIO;
  auto opened = tablet::VideoReceiver::open(tabletIO, udp::endpoint(kLoopback, 0),
                                            udp::endpoint(kLoopback, sender->port()), "TAB-1",
                                            [&](const host::protocol::NackRequest& nack) {
                                              sender->retransmit(nack.frameID, nack.indexes);
                                            });
  ASSERT_TRUE(opened) << opened.error();
  auto receiver = std::move(*opened);
  // Every third frame loses its second fragment on first arrival, small and paced frames alike.
  receiver->dropFragments([](std::uint32_t frame, std::uint16_t index) {
    return frame % 3 == 1 && index == 1 && frame < 35;
  });
  auto work = asio::make_work_guard(tabletIO);
  std::thread tabletThread([&] { tabletIO.run(); });

  sender->expect(VideoUDPSender::ExpectedTablet{"TAB-1", kLoopback});
  receiver->hello();
  ASSERT_TRUE(waitUntil([&] { return sender->hasFlow(); }));

  constexpr int kFrames = 40;
  std::vector<base::Bytes> sent;
  for (int i = 0; i < kFrames; ++i)
    sent.push_back(pattern(i % 2 == 0 ? 20'000 : 3'000, static_cast<std::uint8_t>(i)));
  std::thread encoder([&] {
    for (int i = 0; i < kFrames; ++i) {
      // Frames come at the rate the tablet takes them, as a stream's frame interval would space
      // them; a full socket is not what this test is about.
      if (!waitUntil([&] { return receiver->stats().frames >= i - 2; }))
        return;
      sender->send(sent[static_cast<std::size_t>(i)], i * 0.016, i % 10 == 0);
    }
  });
  const bool all =
      waitUntil([&] { return receiver->stats().frames >= kFrames && sender->hasFlow(); });
  encoder.join();
  work.reset();
  tabletIO.stop();
  tabletThread.join();
  network.stop();

  ASSERT_TRUE(all) << receiver->stats().frames << " frames";
  const auto frames = receiver->frames();
  ASSERT_EQ(frames.size(), sent.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].id, i);
    EXPECT_EQ(frames[i].data, sent[i]) << i;
  }
  const auto stats = receiver->stats();
  EXPECT_EQ(stats.gaps, 0);
  EXPECT_GE(stats.retransmitsReceived, 12);
  EXPECT_EQ(flowReadies, 1);
}

}  // namespace
}  // namespace qel::host::video::testing
