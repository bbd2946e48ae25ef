// The UDP video as a tablet meets it: the test tablet's control link to a host link on the
// network queue, its video socket to the sender, and its nacks travelling over the control link
// back to the sender, all over loopback on one TestLoop. With the real encoder in front, the
// tablet decodes what it gets and the pictures are compared with what was captured.
#include <gtest/gtest.h>

#include <cmath>

#include <asio/ip/tcp.hpp>

#include "TabletSim.hpp"
#include "UdpTestSupport.hpp"
#include "doubles/platform/SimLinkTypes.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "link/PeerConnection.hpp"
#include "platform/linux/av/LibavVideoCompression.hpp"
#include "protocol/LinkPayloads.hpp"
#include "protocol/RecordCodec.hpp"
#include "runtime/Logger.hpp"
#include "video/VideoEncoder.hpp"

namespace qel::host::video::testing {
namespace {

using host::protocol::MessageType;

class VideoUDPTabletTest : public UdpVideoFixture {
 protected:
  VideoUDPTabletTest() : acceptor(network.io(), asio::ip::tcp::endpoint(kLoopback, 0)) {}

  // Connects the tablet's control link, starts its UDP video and waits for the flow.
  void connect() {
    connectLink();
    startUdp();
  }

  void connectLink() {
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      ASSERT_FALSE(error) << error.message();
      link = host::link::PeerConnection::make(std::move(socket), network, linkTypes, logs);
    });
    auto made = tablet::TabletSim::connect(tabletIO, acceptor.local_endpoint(), {},
                                           [this] { loop.runUntilIdle(); });
    ASSERT_TRUE(made) << made.error();
    tabletSim = std::move(*made);
    ASSERT_TRUE(loop.runUntil([&] { return link != nullptr; }, kRealTimeout));
    link->onMessage = [this](MessageType type, base::Bytes payload) {
      // What the server does with the tablet's video feedback.
      if (type == MessageType::nack) {
        if (auto nack = host::protocol::readNack(payload)) {
          nacks.push_back(*nack);
          sender->retransmit(nack->frameID, nack->indexes);
        }
      }
    };
    link->start();
  }

  void startUdp() {
    sender->expect(VideoUDPSender::ExpectedTablet{"SIM-TABLET-1", kLoopback});
    auto started = tabletSim->startUdpVideo(sender->port());
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(loop.runUntil([&] { return sender->hasFlow(); }, kRealTimeout));
  }

  tablet::VideoReceiver& video() { return *tabletSim->udpVideo(); }

  asio::ip::tcp::acceptor acceptor;
  doubles::SimLinkTypes linkTypes;
  doubles::RecordingLogSink logs;
  std::shared_ptr<host::link::PeerConnection> link;
  std::unique_ptr<tablet::TabletSim> tabletSim;
  std::vector<host::protocol::NackRequest> nacks;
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
  EXPECT_EQ(nacks[0], (host::protocol::NackRequest{0, {1}}));
  const auto frames = video().frames();
  EXPECT_EQ(frames[0].data, first);
  EXPECT_EQ(frames[1].data, second);
  EXPECT_EQ(video().stats().retransmitsReceived, 1);
}

// A capture-like picture: smooth gradients with a bright square that moves with `step`.
platform::FrameRef capturedFrame(int width, int height, int step) {
  auto frame = std::make_shared<platform::VideoFrame>();
  frame->resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool square = x >= 8 + 4 * step && x < 40 + 4 * step && y >= 16 && y < 48;
      frame->y()[y * frame->strideY + x] =
          static_cast<std::uint8_t>(square ? 220 : 32 + (x + 2 * y) * 160 / (width + 2 * height));
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      frame->u()[y * frame->strideUV + x] = static_cast<std::uint8_t>(96 + x * 64 / width);
      frame->v()[y * frame->strideUV + x] = static_cast<std::uint8_t>(160 - y * 64 / height);
    }
  }
  return frame;
}

// Peak signal-to-noise ratio of a decoded plane against the source's, in dB.
double psnr(const std::vector<std::uint8_t>& decoded, const std::uint8_t* source, int stride,
            int width, int height) {
  double squares = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = decoded[static_cast<std::size_t>(y * width + x)] - source[y * stride + x];
      squares += d * d;
    }
  }
  const double mse = squares / (width * height);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct CodecCase {
  const char* name;
  bool allowSoftwareHevc;
  const char* codec;
};

class VideoRoundTripTest : public VideoUDPTabletTest,
                           public ::testing::WithParamInterface<CodecCase> {};

TEST_P(VideoRoundTripTest, CapturedFramesDecodeOnTheTabletLikeTheSource) {
  constexpr int kWidth = 192, kHeight = 128, kFrames = 12;
  auto& encoderQueue = loop.makeQueue("qelhost.encoder");
  auto compression = linux_av::makeLibavVideoCompression(
      {.allowSoftwareHevc = GetParam().allowSoftwareHevc, .threads = 1});
  VideoEncoder encoder(*compression, encoderQueue, logs);
  // What the server's video output does with each encoded frame.
  encoder.onEncodedFrame = [this](VideoEncoder::Output output) {
    if (output.config)
      link->send(MessageType::videoConfig, *host::protocol::encodeRecord(*output.config));
    sender->send(std::move(output.frame.data), output.frame.pts, output.frame.isKeyframe);
  };
  connect();
  // The keyframe loses a fragment on the way; the tablet asks for it again.
  video().dropFragments(
      [](std::uint32_t frame, std::uint16_t index) { return frame == 0 && index == 1; });
  encoderQueue.sync([&] { encoder.prepare(kWidth, kHeight); });

  std::vector<platform::FrameRef> captured;
  std::vector<double> pts;
  for (int i = 0; i < kFrames; ++i) {
    captured.push_back(capturedFrame(kWidth, kHeight, i));
    pts.push_back(loop.clock().hostSeconds());
    encoder.encode(captured.back(), loop.clock().now());
    loop.advanceBy(16ms);
  }
  ASSERT_TRUE(loop.runUntil([&] { return video().stats().decoded >= kFrames; }, kRealTimeout))
      << video().stats().decoded << " decoded; " << video().decodeError();

  std::vector<host::protocol::VideoConfig> configs;
  for (const auto& message : tabletSim->received()) {
    if (message.type == MessageType::videoConfig)
      configs.push_back(
          *host::protocol::decodeRecord<host::protocol::VideoConfig>(message.payload));
  }
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].codec, GetParam().codec);
  EXPECT_EQ(video().stats().configs, 1);
  EXPECT_EQ(video().stats().undecodable, 0);
  EXPECT_GT(video().frames().front().data.size(), protocol::kFragmentPayloadBytes);
  EXPECT_EQ(video().stats().retransmitsReceived, 1);
  const auto decoded = video().decodedFrames();
  ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
  EXPECT_TRUE(decoded.front().isKeyframe);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& picture = decoded[i];
    const auto& source = *captured[i];
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    EXPECT_DOUBLE_EQ(picture.pts, pts[i]);
    ASSERT_EQ(picture.u.size(), static_cast<std::size_t>(kWidth * kHeight / 4));
    EXPECT_GT(psnr(picture.y, source.y(), source.strideY, kWidth, kHeight), 35.0);
    EXPECT_GT(psnr(picture.u, source.u(), source.strideUV, kWidth / 2, kHeight / 2), 35.0);
    EXPECT_GT(psnr(picture.v, source.v(), source.strideUV, kWidth / 2, kHeight / 2), 35.0);
  }
  encoderQueue.sync([&] { encoder.invalidate(); });
}

// The host sends a configuration only when the parameter sets change, and frames go over the
// control link until the tablet's UDP flow exists: a tablet that opens its video a little late
// must start from what already came.
TEST_F(VideoUDPTabletTest, VideoOpenedAfterItsConfigurationCameStillDecodes) {
  constexpr int kWidth = 96, kHeight = 64;
  auto& encoderQueue = loop.makeQueue("qelhost.encoder");
  auto compression = linux_av::makeLibavVideoCompression({.threads = 1});
  VideoEncoder encoder(*compression, encoderQueue, logs);
  encoder.onEncodedFrame = [this](VideoEncoder::Output output) {
    if (output.config)
      link->send(MessageType::videoConfig, *host::protocol::encodeRecord(*output.config));
    if (sender->hasFlow())
      sender->send(std::move(output.frame.data), output.frame.pts, output.frame.isKeyframe);
    else
      link->sendVideoFrame(output.frame.isKeyframe, output.frame.data, output.frame.pts, 1 << 30);
  };
  connectLink();
  encoderQueue.sync([&] { encoder.prepare(kWidth, kHeight); });
  const auto encode = [&](int step) {
    encoder.encode(capturedFrame(kWidth, kHeight, step), loop.clock().now());
    loop.advanceBy(16ms);
  };
  const auto linkFrames = [&] {
    const auto messages = tabletSim->received();
    return std::count_if(messages.begin(), messages.end(),
                         [](const auto& m) { return m.type == MessageType::videoFrame; });
  };
  for (int step = 0; step < 3; ++step)
    encode(step);
  ASSERT_TRUE(loop.runUntil([&] { return linkFrames() == 3; }, kRealTimeout));

  // Over the link: the frames that came before are decoded, and kept no longer as messages.
  ASSERT_TRUE(tabletSim->startTcpVideo());
  encode(3);
  ASSERT_TRUE(loop.runUntil([&] { return video().stats().decoded == 4; }, kRealTimeout))
      << video().decodeError();
  EXPECT_EQ(linkFrames(), 0);
  const auto frames = video().frames();
  ASSERT_EQ(frames.size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(frames[i].id, i);
  EXPECT_TRUE(frames[0].isKeyframe);
  EXPECT_LE(frames[0].arrived, frames[3].arrived);
  encoderQueue.sync([&] { encoder.invalidate(); });
}

TEST_F(VideoUDPTabletTest, UdpVideoOpenedAfterTheConfigurationCameDecodesTheNextKeyframe) {
  constexpr int kWidth = 96, kHeight = 64;
  auto& encoderQueue = loop.makeQueue("qelhost.encoder");
  auto compression = linux_av::makeLibavVideoCompression({.threads = 1});
  VideoEncoder encoder(*compression, encoderQueue, logs);
  int configs = 0;
  encoder.onEncodedFrame = [&](VideoEncoder::Output output) {
    if (output.config) {
      ++configs;
      link->send(MessageType::videoConfig, *host::protocol::encodeRecord(*output.config));
    }
    sender->send(std::move(output.frame.data), output.frame.pts, output.frame.isKeyframe);
  };
  connectLink();
  encoderQueue.sync([&] { encoder.prepare(kWidth, kHeight); });
  encoder.encode(capturedFrame(kWidth, kHeight, 0), loop.clock().now());
  ASSERT_TRUE(tabletSim->waitFor(protocol::MessageType::videoConfig, {}, kRealTimeout));

  startUdp();
  // What the server does once the flow is there: a keyframe, with the same parameter sets.
  encoder.requestKeyframe();
  loop.advanceBy(16ms);
  encoder.encode(capturedFrame(kWidth, kHeight, 1), loop.clock().now());
  ASSERT_TRUE(loop.runUntil([&] { return video().stats().decoded == 1; }, kRealTimeout))
      << video().decodeError();
  EXPECT_EQ(configs, 1);
  encoderQueue.sync([&] { encoder.invalidate(); });
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoRoundTripTest,
                         ::testing::Values(CodecCase{"H264", false, "h264"},
                                           CodecCase{"HEVC", true, "hevc"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qel::host::video::testing
