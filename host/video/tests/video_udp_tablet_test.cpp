// The UDP video as a tablet meets it: the test tablet's control link to a host link on the
// network queue, its video socket to the sender, and its nacks travelling over the control link
// back to the sender, all over loopback on one TestLoop.
#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include "TabletSim.hpp"
#include "UdpTestSupport.hpp"
#include "platform/Logger.hpp"
#include "platform/sim/SimLinkTypes.hpp"
#include "server/link/PeerConnection.hpp"
#include "server/protocol/LinkPayloads.hpp"

namespace qel::video::testing {
namespace {

using host::MessageType;

class VideoUDPTabletTest : public UdpVideoFixture {
 protected:
  VideoUDPTabletTest() : acceptor(network.io(), asio::ip::tcp::endpoint(kLoopback, 0)) {}

  // Connects the tablet's control link, starts its UDP video and waits for the flow.
  void connect() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      ASSERT_FALSE(error) << error.message();
      link = host::PeerConnection::make(std::move(socket), network, linkTypes, logs);
    });
    auto made = tablet::TabletSim::connect(tabletIO, acceptor.local_endpoint(), {},
                                           [this] { loop.runUntilIdle(); });
    ASSERT_TRUE(made) << made.error();
    tabletSim = std::move(*made);
    ASSERT_TRUE(loop.runUntil([&] { return link != nullptr; }, kRealTimeout));
    link->onMessage = [this](MessageType type, platform::Bytes payload) {
      // What the server does with the tablet's video feedback.
      if (type == MessageType::nack) {
        if (auto nack = host::readNack(payload)) {
          nacks.push_back(*nack);
          sender->retransmit(nack->frameID, nack->indexes);
        }
      }
    };
    link->start();
    sender->expect(VideoUDPSender::ExpectedTablet{"SIM-TABLET-1", kLoopback});
    auto started = tabletSim->startUdpVideo(sender->port());
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(loop.runUntil([&] { return sender->hasFlow(); }, kRealTimeout));
  }

  tablet::VideoReceiver& video() { return *tabletSim->udpVideo(); }

  asio::ip::tcp::acceptor acceptor;
  platform::SimLinkTypes linkTypes;
  platform::RecordingLogSink logs;
  std::shared_ptr<host::PeerConnection> link;
  std::unique_ptr<tablet::TabletSim> tabletSim;
  std::vector<host::NackRequest> nacks;
};

TEST_F(VideoUDPTabletTest, TheTabletsNacksComeBackOverTheControlLink) {
  connect();
  video().dropFragments(
      [](std::uint32_t frame, std::uint16_t index) { return frame == 0 && index == 1; });
  const auto first = pattern(3000, 1), second = pattern(3000, 2);
  send(first, 0.0, true);
  send(second, 0.016, false);
  ASSERT_TRUE(loop.runUntil([&] { return video().stats().frames >= 2; }, kRealTimeout));
  ASSERT_EQ(nacks.size(), 1u);
  EXPECT_EQ(nacks[0], (host::NackRequest{0, {1}}));
  const auto frames = video().frames();
  EXPECT_EQ(frames[0].data, first);
  EXPECT_EQ(frames[1].data, second);
  EXPECT_EQ(video().stats().retransmitsReceived, 1);
}

}  // namespace
}  // namespace qel::video::testing
