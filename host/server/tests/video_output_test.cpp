// The video path of a running server to a tablet over loopback: UDP and the control link, the
// backlog refusal, the keyframe kicks on a still screen and the no-video watchdog.
#include <gtest/gtest.h>

#include <cstdio>

#include "TabletWorld.hpp"
#include "VideoDecoder.hpp"
#include "platform/linux/av/LibavVideoCompression.hpp"
#include "qel/constants.hpp"

namespace qel::host::server {

using namespace std::chrono_literals;

namespace {

using doubles::SimCaptureScript;

class VideoOutputTest : public ::testing::Test, public TabletWorld {
 protected:
  VideoOutputTest() : TabletWorld(smallMainDisplay) {}
  std::size_t kickLines() const { return sessionLines("keyframe kick: ").size(); }
  // The tablet asks; the fake clock stands still until the server has heard it.
  void requestKeyframe() {
    tablet->requestKeyframe();
    settle();
  }
};

// Real H.264 from libx264, so that the tablet's decoder can show what arrives.
class RealEncoderTest : public ::testing::Test, public TabletWorld {
 protected:
  RealEncoderTest()
      : TabletWorld([](doubles::SimPlatform& platform) {
          smallMainDisplay(platform);
          platform.videoCompression = nullptr;
          platform.platform.videoCompression = linux_av::makeLibavVideoCompression({});
        }) {}
};

TEST_F(RealEncoderTest, VideoDecodesOverUdpAndMovesToTheLinkFromAKeyframeOnRequest) {
  start();
  connectTablet();
  openUdpFlow();
  advance(200ms);
  auto* video = tablet->udpVideo();
  ASSERT_TRUE(loop.runUntil([&] { return video->stats().decoded >= 5; }, testing::kRealTimeout))
      << video->decodeError();
  const auto picture = video->lastDecodedFrame();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 320);
  EXPECT_EQ(picture->height, 240);
  EXPECT_TRUE(tcpFrames().empty()) << "the flow carries every frame";
  const auto configs = receivedOf(protocol::MessageType::videoConfig);
  ASSERT_EQ(configs.size(), 1u) << "the configuration rides the control link, once";
  EXPECT_TRUE(server->published().state().isStreaming);
  EXPECT_GT(server->stream().video().statistics().take().latencyCount, 0);

  tablet->requestTCPVideo();
  settle();
  ASSERT_TRUE(server->connection().tcpVideoForced());
  advance(100ms);
  const auto frames = tcpFrames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(frames.front().isKeyframe);
  tablet::VideoDecoder decoder;
  ASSERT_TRUE(
      decoder.configure(*protocol::decodeRecord<protocol::VideoConfig>(configs.front().payload)));
  for (const auto& frame : frames)
    EXPECT_TRUE(decoder.decode(frame.data, frame.pts, frame.isKeyframe)) << decoder.lastError();
  const int udpFrames = video->stats().frames;
  advance(100ms);
  EXPECT_EQ(video->stats().frames, udpFrames) << "nothing more on the flow";
  advance(1s);
  EXPECT_GT(server->published().state().encodedFPS, 50);
}

// Every frame that leaves, over the flow or the link, is accounted for stage by stage, and each
// statistics period logs the account.
TEST_F(VideoOutputTest, TheFramesThatLeaveAreAccountedForStageByStage) {
  start();
  connectTablet();
  openUdpFlow();
  advance(frames::StatsAccumulator::kPeriod);
  sim.logs->clear();
  advance(frames::StatsAccumulator::kPeriod);
  // About 2 s of frames at 60 a second (the period's edges may fall either side of one).
  auto framesIn = [](const std::string& line) {
    int frames = 0;
    return std::sscanf(line.c_str(), "frame stages: frames=%d", &frames) == 1 ? frames : 0;
  };
  auto lines = sessionLines("frame stages: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(framesIn(lines[0]), 120, 1) << lines[0];
  for (const char* stage : {" grab=", " conversion=", " encoder_wait=", " encoding=", " send_wait=",
                            " sending=", " total="})
    EXPECT_NE(lines[0].find(stage), std::string::npos) << stage << " in " << lines[0];

  tablet->requestTCPVideo();
  settle();
  advance(frames::StatsAccumulator::kPeriod);
  sim.logs->clear();
  advance(frames::StatsAccumulator::kPeriod);
  lines = sessionLines("frame stages: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(framesIn(lines[0]), 120, 1) << "over the link: " << lines[0];
}

TEST_F(VideoOutputTest, ACongestedLinkRefusesAFrameCountsItAndForcesTheNextKeyframe) {
  start();
  connectTablet();  // no flow: the control link carries the video
  advance(100ms);
  const auto& compression = *sim.videoCompression;
  ASSERT_FALSE(compression.submissions().empty());
  EXPECT_FALSE(compression.submissions().back().forced);
  const auto link = server->connection().acceptor().peer();
  ASSERT_TRUE(loop.runUntil([&] { return link->videoBacklogBytes() == 0; }, testing::kRealTimeout));
  settle();
  server->stream().video().statistics().take();
  const auto before = tcpFrames().size();

  // Handed on at once, so the link drains nothing in between. Each payload (the frame behind its
  // 9-byte header) is 1,000,000 bytes: the third frame finds exactly 2,000,000 waiting and still
  // goes, the fourth finds more and is refused, the keyframe goes all the same.
  constexpr std::size_t kFrameBytes = 1'000'000 - protocol::VideoFramePacket::kHeaderBytes;
  queues["qelhost.encoder"].post([&] {
    for (std::uint8_t tag = 1; tag <= 5; ++tag) {
      video::VideoEncoder::Output output;
      output.frame.isKeyframe = tag == 5;
      output.frame.data.assign(kFrameBytes, tag);
      server->encoder().onEncodedFrame(std::move(output));
    }
  });
  loop.runUntilIdle();
  ASSERT_TRUE(
      loop.runUntil([&] { return tcpFrames().size() >= before + 4; }, testing::kRealTimeout));
  settle();
  const auto frames = tcpFrames();
  std::vector<std::uint8_t> tags;
  for (auto frame = frames.begin() + static_cast<std::ptrdiff_t>(before); frame != frames.end();
       ++frame)
    if (frame->data.size() == kFrameBytes)
      tags.push_back(frame->data.front());
  EXPECT_EQ(tags, (std::vector<std::uint8_t>{1, 2, 3, 5}));
  EXPECT_EQ(server->stream().video().statistics().take().dropped, 1);

  advance(17ms);
  EXPECT_TRUE(compression.submissions().back().forced);
}

// A connection whose hello was refused its pairing code is the active link already; frames still
// leaving the encoder must not reach it.
TEST_F(VideoOutputTest, OnlyAnAcceptedTabletGetsVideo) {
  sim.cloud->setData("sync.macRequireCode", base::Bytes{'t', 'r', 'u', 'e'});
  start();
  tablet = connectOnly("TAB-1");
  ASSERT_TRUE(tablet);
  tablet->hello();
  ASSERT_TRUE(tablet->waitFor(protocol::MessageType::helloAck, {}, testing::kRealTimeout));
  settle();
  ASSERT_NE(server->connection().acceptor().peer(), nullptr);
  const auto code = server->published().state().pairingCode;
  ASSERT_TRUE(code);
  const auto handOn = [&] {
    queues["qelhost.encoder"].post([&] {
      video::VideoEncoder::Output output;
      output.config = protocol::VideoConfig{
          .codec = "h264", .width = 320, .height = 240, .parameterSets = {}, .nalLengthSize = 4};
      output.frame.isKeyframe = true;
      output.frame.data = {0, 0, 0, 1, 0x65};
      server->encoder().onEncodedFrame(std::move(output));
    });
    settle();
  };
  handOn();
  EXPECT_TRUE(receivedOf(protocol::MessageType::videoConfig).empty());
  EXPECT_TRUE(tcpFrames().empty());

  tablet->hello(1, code);
  ASSERT_TRUE(
      tablet->waitUntil([&] { return receivedOf(protocol::MessageType::helloAck).size() == 2; },
                        testing::kRealTimeout));
  settle();
  ASSERT_TRUE(server->connection().acceptor().handshakeDone());
  const auto frames = tcpFrames().size();
  handOn();
  EXPECT_FALSE(receivedOf(protocol::MessageType::videoConfig).empty());
  EXPECT_EQ(tcpFrames().size(), frames + 1);
}

TEST_F(VideoOutputTest, AStillScreenIsKickedUntilAFrameLeaves) {
  sim.screenCapture->setScript(7, {SimCaptureScript::Kind::Still, {}, 0});
  start();
  connectTablet();
  advance(3s);  // the one frame went out; the hello's kick found it and stopped
  ASSERT_EQ(kickLines(), 0u);
  const auto keyframesBefore = std::ranges::count_if(
      tcpFrames(), [](const protocol::VideoFramePacket& frame) { return frame.isKeyframe; });

  // The replay after 120 ms leaves as the keyframe asked for, which ends the schedule.
  requestKeyframe();
  advance(119ms);
  EXPECT_EQ(kickLines(), 0u);
  advance(1ms);
  EXPECT_EQ(
      sessionLines("keyframe kick: "),
      std::vector<std::string>{"keyframe kick: screen still after 120ms — replaying last frame"});
  advance(5s);
  EXPECT_EQ(kickLines(), 1u);
  const auto keyframes = std::ranges::count_if(
      tcpFrames(), [](const protocol::VideoFramePacket& frame) { return frame.isKeyframe; });
  EXPECT_EQ(keyframes, keyframesBefore + 1);

  // While the session is locked nothing leaves: the whole schedule runs, each wait counted from
  // the previous replay, and a new kick starts it over.
  sim.sessionEvents->fireScreenLocked();
  loop.runUntilIdle();
  ASSERT_TRUE(server->connection().videoSuspended());
  requestKeyframe();
  advance(100ms);
  requestKeyframe();  // restarts the schedule from here
  std::size_t expected = kickLines();
  base::Duration elapsed{};
  for (const auto at : {120ms, 470ms, 1270ms, 2770ms}) {
    advance(at - 1ms - elapsed);
    EXPECT_EQ(kickLines(), expected) << "before " << at.count() << " ms";
    advance(1ms);
    EXPECT_EQ(kickLines(), ++expected) << "at " << at.count() << " ms";
    elapsed = at;
  }
  advance(5s);
  EXPECT_EQ(kickLines(), expected) << "four replays, then the schedule ends";
}

}  // namespace
}  // namespace qel::host::server
