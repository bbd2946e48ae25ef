// The encoder over the deterministic fake compressor on a manual queue: configurations, keyframes,
// generations, codec fallback, rates and colour descriptions.
#include "video/VideoEncoder.hpp"

#include <gtest/gtest.h>

#include "doubles/platform/FakeVideoCompression.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::video {
namespace {

using namespace std::chrono_literals;
using doubles::FakeVideoCompression;
using platform::Codec;
using platform::ColorMetadata;

// Builds a black frame whose first luma byte is the tag. The fake compressor carries that byte
// into its output, which is how take() tells frames apart.
platform::FrameRef makeFrame(std::uint8_t tag, int width, int height,
                             ColorMetadata color = platform::captureColorMetadata()) {
  auto frame = std::make_shared<platform::VideoFrame>();
  frame->resize(width, height);
  frame->fillBlack();
  frame->y()[0] = tag;
  frame->color = std::move(color);
  return frame;
}

// What a test sees of one output: the frame's tag (the fake's payload byte), keyframe, config.
struct Seen {
  std::uint8_t tag = 0;
  bool keyframe = false;
  // Set only when the encoder announced a configuration with this output.
  std::optional<host::protocol::VideoConfig> config;
};

// The encoder runs on a manually driven "encoder" queue over the fake compressor, and
// onEncodedFrame collects every output into outputs.
class VideoEncoderTest : public ::testing::Test {
 protected:
  doubles::TestLoop loop;
  runtime::SerialQueue& queue = loop.makeQueue("encoder");
  doubles::RecordingLogSink logs;
  FakeVideoCompression compression;
  // Declared after compression and queue, so it is built after them and destroyed before the two
  // objects it was given.
  std::unique_ptr<VideoEncoder> encoder = std::make_unique<VideoEncoder>(compression, queue, logs);
  std::vector<VideoEncoder::Output> outputs;

  VideoEncoderTest() {
    encoder->onEncodedFrame = [this](VideoEncoder::Output output) {
      outputs.push_back(std::move(output));
    };
  }

  // prepare and invalidate run on the encoder's queue through sync, so they fall in order with the
  // encode work already posted there.
  void prepare(std::int64_t width, std::int64_t height) {
    queue.sync([&] { encoder->prepare(width, height); });
  }
  void invalidate() {
    queue.sync([&] { encoder->invalidate(); });
  }
  // Encodes at the clock's current time, then moves the clock on by 16 ms and drains the loop.
  // Each call ends with its output delivered, and each frame gets its own time.
  void encode(std::uint8_t tag, int width = 64, int height = 48,
              ColorMetadata color = platform::captureColorMetadata()) {
    encoder->encode(makeFrame(tag, width, height, std::move(color)), loop.clock().now());
    loop.clock().advance(16ms);
    loop.runUntilIdle();
  }
  // Lets the fake hand out the outputs it held back under holdSamples, on the encoder's queue, and
  // then drains the loop.
  void releaseHeld() {
    queue.sync([&] { compression.releaseHeld(); });
    loop.runUntilIdle();
  }
  // Calls a no-argument encoder method directly, not through the queue, and then drains the loop.
  void run(void (VideoEncoder::*request)()) {
    (encoder.get()->*request)();
    loop.runUntilIdle();
  }

  // The outputs so far, taken.
  std::vector<Seen> take() {
    std::vector<Seen> seen;
    // std::exchange empties outputs, so the next take() sees only newer outputs.
    for (auto& output : std::exchange(outputs, {})) {
      // The fake's one NAL unit ends with the tag and a 4-byte frame count.
      const auto& data = output.frame.data;
      EXPECT_GE(data.size(), 10u);
      // The tag sits five bytes from the end, just before the 4-byte count. In a 10-byte payload
      // it is at index 5. Payloads under 5 bytes read as tag 0, and EXPECT_GE already flags
      // anything under 10.
      const std::uint8_t tag = data.size() >= 5 ? data[data.size() - 5] : 0;
      seen.push_back({tag, output.frame.isKeyframe, std::move(output.config)});
    }
    return seen;
  }

  // Builds the configuration the encoder should announce: the codec name, the size, the fake's
  // parameter sets for that codec and version, and NAL length fields of 4 bytes.
  static host::protocol::VideoConfig config(std::string codec, std::int64_t width,
                                            std::int64_t height, std::uint8_t version = 0) {
    host::protocol::VideoConfig c;
    c.codec = std::move(codec);
    c.width = width;
    c.height = height;
    for (auto& set : FakeVideoCompression::parameterSets(
             c.codec == "hevc" ? Codec::Hevc : Codec::H264, version))
      c.parameterSets.push_back({set});
    c.nalLengthSize = 4;
    return c;
  }
};

// The configuration goes out with the first output and again only after reset. requestKeyframe
// yields a keyframe without a configuration while the parameter sets are unchanged.
TEST_F(VideoEncoderTest, Configuration_OnlyWhenParameterSetsAreNewsOrAfterReset) {
  prepare(64, 48);
  encode(1);
  encode(2);
  run(&VideoEncoder::requestKeyframe);
  encode(3);
  run(&VideoEncoder::reset);
  encode(4);
  encode(5);
  auto seen = take();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].tag, 1);
  EXPECT_TRUE(seen[0].keyframe);
  EXPECT_EQ(seen[0].config, config("hevc", 64, 48));
  EXPECT_FALSE(seen[1].keyframe);
  EXPECT_EQ(seen[1].config, std::nullopt);
  EXPECT_TRUE(seen[2].keyframe);
  EXPECT_EQ(seen[2].config, std::nullopt) << "unchanged sets are not announced again";
  EXPECT_TRUE(seen[3].keyframe);
  EXPECT_EQ(seen[3].config, config("hevc", 64, 48)) << "a new tablet hears them again";
  EXPECT_FALSE(seen[4].keyframe);
  EXPECT_EQ(seen[4].config, std::nullopt);
}

// The fake changes its parameter sets every second frame. Every frame here is a forced keyframe,
// yet only frames 1 and 3 carry a configuration, with versions 0 and 1.
TEST_F(VideoEncoderTest, Configuration_ChangedParameterSetsAreAnnouncedWithTheKeyframe) {
  compression.configure({.parameterSetsChangeEvery = 2});
  prepare(64, 48);
  for (std::uint8_t tag = 1; tag <= 4; ++tag) {
    run(&VideoEncoder::forceKeyframe);
    encode(tag);
  }
  auto seen = take();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].config, config("hevc", 64, 48, 0));
  EXPECT_EQ(seen[1].config, std::nullopt);
  EXPECT_EQ(seen[2].config, config("hevc", 64, 48, 1));
  EXPECT_EQ(seen[3].config, std::nullopt);
}

// requestKeyframe, forceKeyframe and reset before a single frame collapse into one forced
// submission for frame 2, and frame 3 is not forced. ackLTR(7) changes neither.
TEST_F(VideoEncoderTest, Keyframes_SeveralRequestsBeforeAFrameGiveOne) {
  prepare(64, 48);
  encode(1);
  run(&VideoEncoder::requestKeyframe);
  run(&VideoEncoder::forceKeyframe);
  run(&VideoEncoder::reset);
  encoder->ackLTR(7);  // acknowledged and nothing more
  encode(2);
  encode(3);
  auto seen = take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[1].keyframe);
  EXPECT_FALSE(seen[2].keyframe);
  auto submitted = compression.submissions();
  ASSERT_EQ(submitted.size(), 3u);
  EXPECT_TRUE(submitted[1].forced);
  EXPECT_FALSE(submitted[2].forced);
}

// Preparing the same size keeps the compressor, with no extra keyframe or configuration. A new
// size makes a second compressor, and the first is gone (alive is 1). The first output of the new
// compressor is a keyframe with the new configuration.
TEST_F(VideoEncoderTest, Prepare_SameSizeKeepsTheCompressorAnotherSizeMakesANewOne) {
  prepare(64, 48);
  encode(1);
  prepare(64, 48);
  encode(2);
  EXPECT_EQ(compression.made(), 1);
  prepare(32, 24);
  encode(3, 32, 24);
  EXPECT_EQ(compression.made(), 2);
  EXPECT_EQ(compression.alive(), 1);
  auto seen = take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[1].keyframe) << "the same size forces no keyframe";
  EXPECT_EQ(seen[1].config, std::nullopt);
  EXPECT_TRUE(seen[2].keyframe);
  EXPECT_EQ(seen[2].config, config("hevc", 32, 24));
}

// With holdSamples, outputs wait until releaseHeld. Output from a compressor that prepare replaced
// or invalidate dropped is discarded on release. After invalidate, frame 3 never reaches a
// compressor, so submissions stays at 2.
TEST_F(VideoEncoderTest, Generation_OutputOfAReplacedOrDroppedCompressorIsDropped) {
  compression.configure({.holdSamples = true});
  prepare(64, 48);
  encode(1);
  prepare(32, 24);  // replaces the compressor while frame 1 is on its way
  releaseHeld();
  EXPECT_TRUE(take().empty());

  encode(2, 32, 24);
  invalidate();
  releaseHeld();
  EXPECT_TRUE(take().empty());
  encode(3, 32, 24);  // no compressor: dropped
  EXPECT_EQ(compression.submissions().size(), 2u);

  // After invalidate, prepare makes a new compressor even though the size is the same, and the
  // stream restarts with a keyframe and a configuration.
  prepare(32, 24);  // a new one, though the size is the same
  encode(4, 32, 24);
  releaseHeld();
  auto seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].tag, 4);
  EXPECT_TRUE(seen[0].keyframe);
  EXPECT_EQ(seen[0].config, config("hevc", 32, 24)) << "the stream restarts";
}

// HEVC is requested first and H.264 only after it fails. encoderInfo reports "none" before any
// compressor exists, then the hardware flag and the codec name of the compressor in use.
TEST_F(VideoEncoderTest, Codec_WithoutHevcTheCompressorIsH264AndSaysSo) {
  compression.configure({.failHevc = true, .hardware = false});
  EXPECT_EQ(encoder->encoderInfo(), (platform::EncoderInfo{false, "none"}));
  prepare(64, 48);
  encode(1);
  auto requested = compression.requested();
  ASSERT_EQ(requested.size(), 2u);
  EXPECT_EQ(requested[0].codec, Codec::Hevc);
  EXPECT_EQ(requested[1].codec, Codec::H264);
  auto seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].config, config("h264", 64, 48));
  EXPECT_EQ(encoder->encoderInfo(), (platform::EncoderInfo{false, "H.264 (simulated)"}));
}

// When both codecs fail, prepare leaves no compressor (alive is 0), frame 1 is dropped, and
// encoderInfo keeps its earlier value. The next prepare that succeeds restarts output with an HEVC
// configuration.
TEST_F(VideoEncoderTest, Codec_NeitherCodecDropsEveryFrameUntilAPrepareSucceeds) {
  prepare(64, 48);
  ASSERT_EQ(encoder->encoderInfo(), (platform::EncoderInfo{true, "HEVC (simulated)"}));
  compression.configure({.failHevc = true, .failH264 = true});
  prepare(32, 24);
  encode(1, 32, 24);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(compression.alive(), 0);
  EXPECT_EQ(encoder->encoderInfo(), (platform::EncoderInfo{true, "HEVC (simulated)"}))
      << "unchanged";

  compression.configure({});
  prepare(32, 24);
  encode(2, 32, 24);
  auto seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].config, config("hevc", 32, 24));
}

// A width of 1<<31 or a height of 1<<40 leads prepare to request no compressor at all, so encode
// has nothing to submit to.
TEST_F(VideoEncoderTest, Prepare_SizesBeyond32BitsMakeNoCompressor) {
  for (auto [w, h] : {std::pair<std::int64_t, std::int64_t>{std::int64_t{1} << 31, 48},
                      {64, std::int64_t{1} << 40}}) {
    prepare(w, h);
    encode(1);
  }
  EXPECT_TRUE(compression.requested().empty());
  EXPECT_TRUE(take().empty());
}

// The first compressor asks for 30 Mbit/s at 60 fps, a key interval of 600 frames or 10 seconds,
// and a maximum QP of 44. The byte limit is bitsPerSecond / 6, truncated: 25,000,000 / 6 =
// 4,166,666.67 gives 4,166,666.
TEST_F(VideoEncoderTest, Rate_DataRateLimitIsASixthOfTheBitRateInBytesPerSecond) {
  prepare(64, 48);
  auto first = compression.requested().at(0);
  EXPECT_EQ(first.bitsPerSecond, 30'000'000);
  EXPECT_EQ(first.maxBytesPerSecond, 5'000'000);
  EXPECT_EQ(first.fps, 60);
  EXPECT_EQ(first.maxKeyInterval, 600);
  EXPECT_EQ(first.maxKeyIntervalSeconds, 10);
  EXPECT_EQ(first.maxQp, 44);
  ASSERT_EQ(compression.rates().size(), 1u);
  EXPECT_EQ(compression.rates()[0].second,
            (std::pair<std::int64_t, std::int64_t>{30'000'000, 5'000'000}));

  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {25'000'000, 4'166'666},  // balanced
      {40'000'000, 6'666'666},  // retina
      {15'000'000, 2'500'000},  // performance
      {30'000'000, 5'000'000},
  };
  for (auto [bitrate, limit] : cases) {
    encoder->applyBitrate(bitrate);
    loop.runUntilIdle();
    // Each rates entry pairs a compressor number with its bit rate and byte limit. Every change
    // here goes to the one compressor, number 1.
    EXPECT_EQ(compression.rates().back(), (std::pair{1, std::pair{bitrate, limit}}));
  }
  // A bit rate applied before prepare carries over to the next compressor, together with its
  // limit.
  encoder->applyBitrate(40'000'000);
  prepare(32, 24);
  EXPECT_EQ(compression.requested().back().bitsPerSecond, 40'000'000)
      << "a later compressor starts at the rate";
  EXPECT_EQ(compression.requested().back().maxBytesPerSecond, 6'666'666);
}

// The colour description is set once per compressor. A frame with a different description makes a
// new compressor (made is 2), and its output is a keyframe with a configuration. Frame 4 repeats
// the description, so it is neither.
TEST_F(VideoEncoderTest, Colour_AppliedOnceAndAChangeMakesANewCompressor) {
  prepare(64, 48);
  encode(1);
  encode(2);
  ColorMetadata wide{.primaries = "bt2020", .transfer = "iec61966-2-1", .matrix = "bt709"};
  encode(3, 64, 48, wide);
  encode(4, 64, 48, wide);
  EXPECT_EQ(compression.made(), 2);
  auto colors = compression.colors();
  ASSERT_EQ(colors.size(), 2u);
  EXPECT_EQ(colors[0], (std::pair{1, platform::captureColorMetadata()}));
  EXPECT_EQ(colors[1], (std::pair{2, wide}));
  auto seen = take();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].keyframe);
  EXPECT_FALSE(seen[1].keyframe);
  EXPECT_TRUE(seen[2].keyframe);
  EXPECT_EQ(seen[2].config, config("hevc", 64, 48));
  EXPECT_FALSE(seen[3].keyframe);
}

// An empty description on a fresh compressor sets nothing, but it is remembered. A second empty
// frame therefore makes no new compressor.
TEST_F(VideoEncoderTest, Colour_AnUndescribedFrameOnAFreshCompressorSetsNothing) {
  prepare(64, 48);
  encode(1, 64, 48, ColorMetadata{});
  EXPECT_TRUE(compression.colors().empty());
  auto seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].keyframe);
  encode(2, 64, 48, ColorMetadata{});
  EXPECT_EQ(compression.made(), 1) << "the empty description is recorded like any other";
}

// When the colour description cannot be set, frame 1 is dropped and the status is logged once as
// an error. The next frame tries again, and its output is a keyframe.
TEST_F(VideoEncoderTest, Colour_ADescriptionThatCannotBeSetDropsTheFrameAndTheNextTriesAgain) {
  compression.configure({.colorFailure = -12902});
  prepare(64, 48);
  encode(1);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(
      logs.records(),
      (std::vector<runtime::LogRecord>{{"com.vosk.qelhost", "encoder", runtime::LogLevel::Error,
                                        "Cannot encode capture color metadata: -12902"}}));
  compression.configure({});
  encode(2);
  auto seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].tag, 2);
  EXPECT_TRUE(seen[0].keyframe);
}

TEST_F(VideoEncoderTest, Backlog_OnlyTheNewestOfTheFramesWaitingIsEncodedAndCarriesTheKeyframe) {
  prepare(64, 48);
  encode(1);
  take();
  // Four frames reach the queue before the first of them runs, as when a compressor falls
  // behind the capture; a keyframe was asked for before them.
  encoder->requestKeyframe();
  for (std::uint8_t tag = 2; tag <= 5; ++tag)
    encoder->encode(makeFrame(tag, 64, 48), loop.clock().now());
  loop.runUntilIdle();
  auto seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].tag, 5);
  EXPECT_TRUE(seen[0].keyframe) << "the request is not lost with the skipped frames";
  EXPECT_EQ(compression.submissions().size(), 2u)
      << "the skipped frames never reach the compressor";

  // A newer frame of another size does not stand in for one of the compressor's size.
  encoder->encode(makeFrame(6, 64, 48), loop.clock().now());
  encoder->encode(makeFrame(7, 32, 24), loop.clock().now());
  loop.runUntilIdle();
  seen = take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].tag, 6);
}

TEST_F(VideoEncoderTest, Output_TheFrameKeepsItsPresentationTimeInSeconds) {
  prepare(64, 48);
  // The pts is converted to seconds, as a double, from the MonoTime's time since epoch.
  const auto pts = loop.clock().now() + 250ms;
  encoder->encode(makeFrame(1, 64, 48), pts);
  loop.runUntilIdle();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_DOUBLE_EQ(outputs[0].frame.pts,
                   std::chrono::duration<double>(pts.time_since_epoch()).count());
}

TEST_F(VideoEncoderTest, Pacing_EachFrameAsksForTheNextByWhenItShouldBeEncoded) {
  std::vector<base::MonoTime> wanted;
  // onFrameWanted fires once per encode call, with readyBy equal to that frame's pts plus a
  // smoothed estimate of encoding time. The estimate starts at zero.
  encoder->onFrameWanted = [&](base::MonoTime readyBy) { wanted.push_back(readyBy); };
  prepare(64, 48);
  compression.configure({.holdSamples = true});  // the clock moves while a frame is encoded

  const auto t0 = loop.clock().now();
  encoder->encode(makeFrame(1, 64, 48), t0);
  loop.runUntilIdle();
  ASSERT_EQ(wanted, std::vector{t0}) << "nothing is known yet of what encoding takes";
  loop.clock().advance(8ms);
  releaseHeld();

  const auto t1 = loop.clock().now();
  encoder->encode(makeFrame(2, 64, 48), t1);
  loop.runUntilIdle();
  ASSERT_EQ(wanted.size(), 2u);
  EXPECT_EQ(wanted[1], t1 + 8ms);
  loop.clock().advance(16ms);
  releaseHeld();

  // What encoding takes is smoothed: one frame of 16 ms after one of 8 ms moves it by an eighth.
  const auto t2 = loop.clock().now();
  encoder->encode(makeFrame(3, 64, 48), t2);
  loop.runUntilIdle();
  ASSERT_EQ(wanted.size(), 3u);
  // The estimate moves an eighth of the way toward each new measurement: 8 + (16 - 8) / 8 = 9 ms.
  EXPECT_EQ(wanted[2], t2 + 9ms);
  releaseHeld();

  // A frame dropped for want of a compressor still asks for the next one, or none would come.
  invalidate();
  // With no compressor, nothing is encoded (outputs stays at 3), yet onFrameWanted still fires a
  // fourth time.
  encoder->encode(makeFrame(4, 64, 48), loop.clock().now());
  loop.runUntilIdle();
  EXPECT_EQ(wanted.size(), 4u);
  EXPECT_EQ(outputs.size(), 3u);
}

// grabStarted, grabbed and converted come from the frame, encodeStarted is the time the queued
// work ran (t0+5), and encoded is the release time (t0+12). stageMs then gives grab 2, convert 1,
// wait 2 (from 3 to 5) and encode 7.
TEST_F(VideoEncoderTest, Output_CarriesTheFramesWayFromItsGrabToTheEndOfItsEncoding) {
  prepare(64, 48);
  compression.configure({.holdSamples = true});
  const auto t0 = loop.clock().now();
  auto frame = std::make_shared<platform::VideoFrame>();
  frame->resize(64, 48);
  frame->grabStarted = t0;
  frame->grabbed = t0 + 2ms;
  frame->converted = t0 + 3ms;
  loop.clock().advance(5ms);
  encoder->encode(frame, t0);
  loop.runUntilIdle();
  loop.clock().advance(7ms);
  releaseHeld();
  ASSERT_EQ(outputs.size(), 1u);
  ASSERT_TRUE(outputs[0].timeline);
  const FrameTimeline& way = *outputs[0].timeline;
  EXPECT_EQ(way.grabStarted, t0);
  EXPECT_EQ(way.grabbed, t0 + 2ms);
  EXPECT_EQ(way.converted, t0 + 3ms);
  EXPECT_EQ(way.encodeStarted, t0 + 5ms);
  EXPECT_EQ(way.encoded, t0 + 12ms);
  const auto ms = way.stageMs();  // the sending is still to come
  EXPECT_EQ((std::array{ms[0], ms[1], ms[2], ms[3]}), (std::array<double, 4>{2, 1, 2, 7}));

  // A repeat of the picture was neither grabbed nor converted again: it waits from its pts on.
  const auto repeat = loop.clock().now();
  loop.clock().advance(1ms);
  // The frame is encoded again with a later pts. Its grabStarted and converted are both set to
  // that pts, so its wait starts there and encodeStarted is 1 ms later.
  encoder->encode(frame, repeat);
  loop.runUntilIdle();
  releaseHeld();
  ASSERT_EQ(outputs.size(), 2u);
  ASSERT_TRUE(outputs[1].timeline);
  EXPECT_EQ(outputs[1].timeline->grabStarted, repeat);
  EXPECT_EQ(outputs[1].timeline->converted, repeat);
  EXPECT_EQ(outputs[1].timeline->encodeStarted, repeat + 1ms);
}

// Output that the compressor hands over on the encoder's queue leaves at once: a frame already
// waiting behind it is encoded only after it has been handed on.
TEST_F(VideoEncoderTest, Output_AFrameLeavesBeforeTheNextOneIsEncoded) {
  prepare(64, 48);
  compression.configure({.holdSamples = true});
  std::vector<std::size_t> submittedWhenOut;
  encoder->onEncodedFrame = [&](VideoEncoder::Output) {
    submittedWhenOut.push_back(compression.submissions().size());
  };
  encoder->encode(makeFrame(1, 64, 48), loop.clock().now());
  loop.runUntilIdle();
  // The release is posted to the encoder queue before the work of frame 2, so frame 1's output
  // leaves while there is still only one submission.
  queue.post([&] { compression.releaseHeld(); });
  encoder->encode(makeFrame(2, 64, 48), loop.clock().now());
  loop.runUntilIdle();
  EXPECT_EQ(submittedWhenOut, (std::vector<std::size_t>{1}));
}

}  // namespace
}  // namespace qel::host::video
