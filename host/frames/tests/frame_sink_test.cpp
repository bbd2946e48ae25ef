// The frame sink between the encoder and the tablet, over a real link and a real UDP sender on
// loopback: the route a frame is given from what the main thread published, which way each frame
// takes for each route, what a route that changes between frames does, the refusal of a
// congested link, and the account of what left.
#include "frames/FrameSink.hpp"

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include "frames/FramePath.hpp"
#include "protocol/VideoDatagrams.hpp"
#include "tests/support/server/LinkFixture.hpp"

namespace qel::host::frames {
namespace {

using Outcome = FrameSink::Outcome;
using protocol::MessageType;

class FrameSinkTest : public testing::LinkFixture {
 protected:
  void SetUp() override {
    connect();
    startAndWaitReady();
    auto made = video::VideoUDPSender::make(
        network, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ASSERT_TRUE(made);
    udp = std::move(*made);
    udp->onFrameSent = [this](const video::FrameTimeline&) { ++udpFramesSent; };
    ASSERT_TRUE(loop.runUntil([&] { return udp->port() != 0; }, testing::kRealTimeout));
  }

  // The tablet's datagram that opens the video flow.
  void openFlow() {
    tabletUdp.send_to(asio::buffer(protocol::helloDatagram("TAB-1")),
                      asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), udp->port()));
    ASSERT_TRUE(loop.runUntil([&] { return udp->hasFlow(); }, testing::kRealTimeout));
  }

  video::EncoderOutput frame(bool isKeyframe, std::size_t bytes = 100) {
    video::EncoderOutput output;
    if (isKeyframe) {
      output.config.emplace();
      output.config->codec = protocol::VideoConfig::kH264;
    }
    output.frame = {
        .pts = loop.clock().hostSeconds(), .isKeyframe = isKeyframe, .data = base::Bytes(bytes, 7)};
    output.timeline = video::FrameTimeline{};
    return output;
  }

  FrameRoute linkOnly() const { return {.link = link}; }
  FrameRoute withUdp() const { return {.link = link, .udp = udp.get()}; }

  // The types of the messages the tablet read on the link since the last call, once `count`
  // have arrived; whatever more arrived by then is in the answer too.
  std::vector<MessageType> newOnLink(std::size_t count) {
    EXPECT_TRUE(loop.runUntil([&] { return tabletSim->received().size() >= seen + count; },
                              testing::kRealTimeout));
    loop.runUntilIdle();
    std::vector<MessageType> types;
    const auto received = tabletSim->received();
    for (auto i = seen; i < received.size(); ++i)
      types.push_back(received[i].type);
    seen = received.size();
    return types;
  }

  std::shared_ptr<video::VideoUDPSender> udp;
  int udpFramesSent = 0;
  asio::ip::udp::socket tabletUdp{tabletIO,
                                  asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::shared_ptr<StatsAccumulator> stats = std::make_shared<StatsAccumulator>();
  std::size_t seen = 0;  // messages the tablet read that newOnLink has answered
  int keyframesNeeded = 0;
  int framesHandled = 0;
  FrameSink sink{loop.clock(), stats,
                 FrameSink::Hooks{.keyframeNeeded = [this] { ++keyframesNeeded; },
                                  .frameHandled = [this] { ++framesHandled; }}};
};

// Each route, one keyframe with its configuration: where the two go.
TEST_F(FrameSinkTest, EachRouteSendsTheFrameItsOwnWayAndTheConfigurationOnTheLink) {
  openFlow();
  struct Case {
    const char* name;
    FrameRoute route;
    Outcome outcome;
    std::vector<MessageType> onLink;
    int byUdp;
  };
  const std::vector<Case> cases = {
      {"no tablet let in", FrameRoute{.link = nullptr, .udp = udp.get()}, Outcome::noTablet, {}, 0},
      {"video held back",
       FrameRoute{.link = link, .udp = udp.get(), .videoSuspended = true},
       Outcome::suspended,
       {MessageType::videoConfig},
       0},
      {"no UDP sender",
       linkOnly(),
       Outcome::sentOnLink,
       {MessageType::videoConfig, MessageType::videoFrame},
       0},
      {"an open flow", withUdp(), Outcome::sentByUDP, {MessageType::videoConfig}, 1},
      {"video asked on the link",
       FrameRoute{.link = link, .udp = udp.get(), .forceTCPVideo = true},
       Outcome::sentOnLink,
       {MessageType::videoConfig, MessageType::videoFrame},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int udpBefore = udpFramesSent;
    const int handledBefore = framesHandled;
    EXPECT_EQ(sink.send(frame(true), c.route), c.outcome);
    EXPECT_EQ(newOnLink(c.onLink.size()), c.onLink);
    EXPECT_TRUE(
        loop.runUntil([&] { return udpFramesSent - udpBefore == c.byUdp; }, testing::kRealTimeout));
    const bool left = c.outcome == Outcome::sentOnLink || c.outcome == Outcome::sentByUDP;
    EXPECT_EQ(framesHandled - handledBefore, left ? 1 : 0);
    EXPECT_EQ(stats->take().latencyCount, left ? 1 : 0);
  }
  EXPECT_EQ(keyframesNeeded, 0);
}

// A UDP sender without a flow is no way out: the link carries the frame.
TEST_F(FrameSinkTest, WithoutAFlowTheLinkCarriesTheFrameAndItIsAccounted) {
  EXPECT_EQ(sink.send(frame(false), withUdp()), Outcome::sentOnLink);
  EXPECT_EQ(newOnLink(1), std::vector<MessageType>{MessageType::videoFrame});
  const auto account = stats->takeStages();
  EXPECT_EQ(account.frames, 1) << "the link's handing over is the frame's sending";
  EXPECT_EQ(udpFramesSent, 0);
}

// The route read for each frame decides that frame alone: the tablet let in, gone, back over UDP.
TEST_F(FrameSinkTest, ARouteThatChangesBetweenFramesTakesEffectAtTheNextFrame) {
  EXPECT_EQ(sink.send(frame(true), linkOnly()), Outcome::sentOnLink);
  EXPECT_EQ(sink.send(frame(false), FrameRoute{}), Outcome::noTablet);
  openFlow();
  EXPECT_EQ(sink.send(frame(false), withUdp()), Outcome::sentByUDP);
  EXPECT_EQ(newOnLink(2),
            (std::vector<MessageType>{MessageType::videoConfig, MessageType::videoFrame}))
      << "the flow carries the last frame";
  EXPECT_TRUE(loop.runUntil([&] { return udpFramesSent == 1; }, testing::kRealTimeout));
  EXPECT_EQ(framesHandled, 2);
}

// More than the backlog limit waits to be written: the next frame other than a keyframe is
// refused, counted as dropped, asks for a keyframe and still counts for the frame rate; the
// keyframe then goes.
TEST_F(FrameSinkTest, ACongestedLinkRefusesAFrameCountsItAndAsksForAKeyframe) {
  const auto big = static_cast<std::size_t>(link::PeerConnection::kVideoBacklogLimit) + 1;
  // Nothing is written until the network queue runs: the backlog stays.
  EXPECT_EQ(sink.send(frame(true, big), linkOnly()), Outcome::sentOnLink);
  EXPECT_EQ(sink.send(frame(false), linkOnly()), Outcome::refused);
  EXPECT_EQ(keyframesNeeded, 1);
  EXPECT_EQ(framesHandled, 2);
  EXPECT_EQ(sink.send(frame(true), linkOnly()), Outcome::sentOnLink) << "keyframes always go";
  const auto totals = stats->take();
  EXPECT_EQ(totals.dropped, 1);
  EXPECT_EQ(totals.latencyCount, 2) << "the two frames that left";
  EXPECT_EQ(newOnLink(4),
            (std::vector<MessageType>{MessageType::videoConfig, MessageType::videoFrame,
                                      MessageType::videoConfig, MessageType::videoFrame}));
}

// Only a link whose hello was accepted is given a frame; the published flags ride along.
TEST_F(FrameSinkTest, AFramesRouteNamesALinkOnlyOnceItsHelloWasAccepted) {
  struct Case {
    const char* name;
    link::OutputRoute published;
    bool reachesLink;
  };
  const Case cases[] = {
      // peer, hello accepted, video on the link, video held back
      {"no active link", {nullptr, true, false, false}, false},
      {"hello not yet accepted", {link, false, true, false}, false},
      {"accepted", {link, true, false, false}, true},
      {"accepted, video on the link, held back", {link, true, true, true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameRoute route = frameRouteOf(c.published, udp.get());
    if (!c.reachesLink) {
      EXPECT_EQ(route.link, nullptr);
      EXPECT_EQ(sink.send(frame(true), route), Outcome::noTablet);
      continue;
    }
    EXPECT_EQ(route.link, link);
    EXPECT_EQ(route.udp, udp.get());
    EXPECT_EQ(route.forceTCPVideo, c.published.forceTCPVideo);
    EXPECT_EQ(route.videoSuspended, c.published.videoSuspended);
  }
}

}  // namespace
}  // namespace qel::host::frames
