// Sends from several threads at once, on a real network queue thread: frames must arrive whole,
// each thread's frames in its call order, and the video backlog must drain to 0.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "TabletSim.hpp"
#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "link/PeerConnection.hpp"
#include "platform/linux/system/SystemClock.hpp"
#include "runtime/Logger.hpp"
#include "runtime/SerialQueue.hpp"

namespace qel::host::link {
namespace {

using namespace std::chrono_literals;
using base::Bytes;

TEST(PeerConnectionThreads, SendsFromManyThreadsKeepEachThreadsOrder) {
  linux_system::SystemClock clock;
  // A real serial queue with its own thread, so producers' sends race with the network thread's
  // writes.
  runtime::SerialQueue network("qelhost.network", clock);
  doubles::SimLinkTypes linkTypes;
  doubles::RecordingLogSink logs;
  asio::ip::tcp::acceptor acceptor(network.io(),
                                   asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));

  // The accept completes on the network thread, and the promise hands the link to the test thread;
  // nullptr on error fails the assertion below.
  std::promise<std::shared_ptr<link::PeerConnection>> accepted;
  acceptor.async_accept([&](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (error) {
      accepted.set_value(nullptr);
      return;
    }
    accepted.set_value(link::PeerConnection::make(std::move(socket), network, linkTypes, logs));
  });

  asio::io_context tabletIO;
  auto made = tablet::TabletSim::connect(tabletIO, acceptor.local_endpoint(), {});
  ASSERT_TRUE(made) << made.error();
  auto tabletSim = std::move(*made);
  // Keeps tabletIO.run from returning while it is idle, so the tablet keeps receiving throughout.
  auto work = asio::make_work_guard(tabletIO);
  std::thread tabletThread([&] { tabletIO.run(); });

  auto link = accepted.get_future().get();
  ASSERT_TRUE(link);
  link->start();

  constexpr int kThreads = 3;
  constexpr std::uint32_t kPerThread = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < kPerThread; ++i) {
        // Varying sizes so that a torn frame would misparse everything after it.
        Bytes payload(5 + (i % 97), static_cast<std::uint8_t>(t));
        payload[1] = static_cast<std::uint8_t>(i);
        payload[2] = static_cast<std::uint8_t>(i >> 8);
        // Thread 0 sends video frames with true, which the backlog limit never refuses, so every
        // frame must arrive.
        if (t == 0)
          link->sendVideoFrame(true, payload, i, 0);
        else
          link->send(protocol::MessageType::pong, payload);
      }
    });
  }
  for (auto& producer : producers)
    producer.join();

  ASSERT_TRUE(tabletSim->waitUntil(
      [&] { return tabletSim->received().size() == kThreads * kPerThread; }, 60s));
  std::array<std::uint32_t, kThreads> next{};
  for (const auto& message : tabletSim->received()) {
    Bytes payload = message.payload;
    if (message.type == protocol::MessageType::videoFrame) {
      auto frame = protocol::VideoFramePacket::decode(payload);
      ASSERT_TRUE(frame);
      payload = frame->data;
    }
    ASSERT_GE(payload.size(), 5u);
    const int t = payload[0];
    ASSERT_LT(t, kThreads);
    const std::uint32_t i = payload[1] | static_cast<std::uint32_t>(payload[2]) << 8;
    // i is carried in 16 bits, so it is compared with the expected count modulo 65536.
    EXPECT_EQ(i, next[static_cast<std::size_t>(t)] % 65536) << "thread " << t;
    ++next[static_cast<std::size_t>(t)];
    EXPECT_EQ(payload.size(), 5 + (i % 97));
  }
  for (auto count : next)
    EXPECT_EQ(count, kPerThread);

  std::promise<std::int64_t> backlog;
  // The backlog is read through the network queue, where the link's writes complete.
  network.post([&] { backlog.set_value(link->videoBacklogBytes()); });
  EXPECT_EQ(backlog.get_future().get(), 0);

  // The link is released on the network thread before the tablet's IO stops, and the network queue
  // is stopped last.
  network.sync([&] { link.reset(); });
  work.reset();
  tabletIO.stop();
  tabletThread.join();
  tabletSim.reset();
  network.stop();
}

}  // namespace
}  // namespace qel::host::link
