// Real encodes with libx264 and libx265 at a small size, decoded back with libavcodec the way a
// tablet does: the parameter sets as avcC / hvcC, the frames as length-prefixed NAL units.
#include "platform/linux/av/LibavVideoCompression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace qel::host::platform {
namespace {

constexpr int kWidth = 320, kHeight = 240;

// A gradient with a bright box that moves with `index`.
FrameRef pattern(int index, int width = kWidth, int height = kHeight) {
  auto frame = std::make_shared<VideoFrame>();
  frame->resize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The box's left edge is 8 * index modulo 280, so frame 3 has it at columns 24 to 63, rows
      // 60 to 99. Outside it the luma runs from 32 up to about 181 along the diagonal.
      const bool box =
          x >= 8 * index % (width - 40) && x < 8 * index % (width - 40) + 40 && y >= 60 && y < 100;
      frame->y()[y * frame->strideY + x] =
          static_cast<std::uint8_t>(box ? 220 : 32 + (x + y) * 150 / (width + height));
    }
  // The chroma planes are half the size in each direction and use strideUV, not strideY.
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      frame->u()[y * frame->strideUV + x] = static_cast<std::uint8_t>(100 + x * 50 / width);
      frame->v()[y * frame->strideUV + x] = static_cast<std::uint8_t>(150 - y * 50 / height);
    }
  return frame;
}

// maxBytesPerSecond is 4,000,000 / 6 = 666,666 bytes. That is 4/3 of the 500,000 bytes a second
// that 4 Mbit/s carries.
CompressorConfig configFor(Codec codec, int width = kWidth, int height = kHeight) {
  return {.codec = codec,
          .width = width,
          .height = height,
          .fps = 60,
          .bitsPerSecond = 4'000'000,
          .maxBytesPerSecond = 4'000'000 / 6,
          .maxKeyInterval = 600,
          .maxKeyIntervalSeconds = 10,
          .maxQp = 44};
}

// The length-prefixed units of `data`; fails the test when the lengths do not tile it exactly.
std::vector<base::Bytes> units(const base::Bytes& data) {
  std::vector<base::Bytes> out;
  std::size_t at = 0;
  // Each unit starts with a four-byte big-endian length. A zero length, or one running past the
  // end, stops the loop with at short of data.size(), so the check after the loop fails.
  while (at + 4 <= data.size()) {
    const std::size_t length = std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
                               std::size_t{data[at + 2]} << 8 | data[at + 3];
    at += 4;
    if (length == 0 || at + length > data.size())
      break;
    out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  EXPECT_EQ(at, data.size()) << "the lengths tile the frame";
  return out;
}

int nalType(Codec codec, const base::Bytes& unit) {
  // In H.264 the type is the low five bits of the first byte. In HEVC it is bits 1 to 6, so a
  // first byte of 0x40 gives (0x40 >> 1) & 0x3f = 32.
  return codec == Codec::H264 ? (unit[0] & 0x1f) : ((unit[0] >> 1) & 0x3f);
}

void appendBigEndian16(base::Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The decoder configuration record of the MP4 sample formats, as the tablet builds it.
base::Bytes decoderRecord(Codec codec, const std::vector<base::Bytes>& sets) {
  base::Bytes record;
  if (codec == Codec::H264) {
    const base::Bytes& sps = sets.at(0);
    // The avcC record takes version 1, then profile, compatibility and level copied from SPS bytes
    // 1 to 3. Next, 0xff selects four-byte lengths and 0xe1 declares one SPS, then comes a single
    // PPS.
    record = {1, sps.at(1), sps.at(2), sps.at(3), 0xff, 0xe1};
    appendBigEndian16(record, sps.size());
    record.insert(record.end(), sps.begin(), sps.end());
    record.push_back(1);
    const base::Bytes& pps = sets.at(1);
    appendBigEndian16(record, pps.size());
    record.insert(record.end(), pps.begin(), pps.end());
    return record;
  }
  // The 23-byte hvcC header stays zero apart from the version, the length size and the array
  // count. Each parameter set then gets its own array of one unit: type byte, count 1 and length.
  record.assign(23, 0);
  record[0] = 1;
  record[21] = 0xfc | 3;  // 4-byte lengths
  record[22] = static_cast<std::uint8_t>(sets.size());
  for (const auto& set : sets) {
    record.push_back(static_cast<std::uint8_t>(nalType(codec, set)));
    appendBigEndian16(record, 1);
    appendBigEndian16(record, set.size());
    record.insert(record.end(), set.begin(), set.end());
  }
  return record;
}

struct Decoded {
  base::Bytes luma;
  AVColorPrimaries primaries;
  AVColorSpace matrix;
  AVColorTransferCharacteristic transfer;
  AVColorRange range;
};

class Decoder {
 public:
  // av_mallocz zeroes the padding libavcodec reads past the extradata. Low delay lets each picture
  // come out from its own packet.
  Decoder(Codec codec, const std::vector<base::Bytes>& sets) {
    const AVCodec* decoder =
        avcodec_find_decoder(codec == Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    m_context.reset(avcodec_alloc_context3(decoder));
    base::Bytes record = decoderRecord(codec, sets);
    m_context->extradata =
        static_cast<std::uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(record.begin(), record.end(), m_context->extradata);
    m_context->extradata_size = static_cast<int>(record.size());
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    EXPECT_EQ(avcodec_open2(m_context.get(), decoder, nullptr), 0);
  }

  // The pictures that the frame completes.
  std::vector<Decoded> decode(const base::Bytes& data) {
    // One packet is sent, then every finished picture is drained. Luma rows are copied without
    // their linesize padding so psnr can index by width.
    std::vector<Decoded> out;
    AVPacket* packet = av_packet_alloc();
    EXPECT_EQ(av_new_packet(packet, static_cast<int>(data.size())), 0);
    std::copy(data.begin(), data.end(), packet->data);
    EXPECT_EQ(avcodec_send_packet(m_context.get(), packet), 0);
    av_packet_free(&packet);
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(m_context.get(), frame) == 0) {
      Decoded d{
          {}, frame->color_primaries, frame->colorspace, frame->color_trc, frame->color_range};
      for (int y = 0; y < frame->height; ++y)
        d.luma.insert(d.luma.end(), frame->data[0] + y * frame->linesize[0],
                      frame->data[0] + y * frame->linesize[0] + frame->width);
      out.push_back(std::move(d));
    }
    av_frame_free(&frame);
    return out;
  }

 private:
  struct Free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  };
  std::unique_ptr<AVCodecContext, Free> m_context;
};

// PSNR is taken on luma only, and a zero error is reported as 99 so the logarithm is never
// infinite. The 30 dB floor below allows a mean squared error of 255² / 1000 ≈ 65.
double psnr(const base::Bytes& decoded, const VideoFrame& source) {
  double squares = 0;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const double d = double(decoded.at(std::size_t(y * source.width + x))) -
                       source.y()[y * source.strideY + x];
      squares += d * d;
    }
  const double mse = squares / (source.width * source.height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// allowSoftwareHevc lets HEVC run through libx265 on machines without a hardware encoder. The
// callback appends each sample to samples.
class LibavCompressionTest : public ::testing::TestWithParam<Codec> {
 protected:
  std::unique_ptr<VideoCompression> compression =
      linux_av::makeLibavVideoCompression({.allowSoftwareHevc = true});
  std::vector<base::Result<CompressedSample>> samples;

  // Returns null after recording the failure, so tests stop with ASSERT_TRUE on the result.
  std::unique_ptr<Compressor> create(const CompressorConfig& config) {
    auto made = compression->create(
        config, [this](base::Result<CompressedSample> s) { samples.push_back(std::move(s)); });
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().description);
    return made ? std::move(*made) : nullptr;
  }
};

TEST_P(LibavCompressionTest, FramesDecodeBackToTheSourceWithinCodecTolerance) {
  const Codec codec = GetParam();
  auto compressor = create(configFor(codec));
  ASSERT_TRUE(compressor);
  EXPECT_FALSE(compressor->info().hardware);
  EXPECT_EQ(compressor->info().name, codec == Codec::H264 ? "H.264 (libx264)" : "HEVC (libx265)");

  // The rate is halved from frame 6 and frame 5 is forced. Frame 9's pts jumps 10 s, which reaches
  // maxKeyIntervalSeconds, so it must be a keyframe without being asked.
  constexpr int kFrames = 12;
  std::vector<FrameRef> sources;
  for (int i = 0; i < kFrames; ++i) {
    sources.push_back(pattern(i));
    if (i == 6)
      compressor->setRate(2'000'000, 2'000'000 / 6);
    // Frame 5 is forced; frame 9 comes 10 s after the last keyframe.
    const double pts = 100.0 + i / 60.0 + (i >= 9 ? 10.0 : 0.0);
    ASSERT_TRUE(compressor->submit(sources.back(), pts, i == 5));
    // The callback runs inside submit, so each frame's sample exists before submit returns.
    ASSERT_EQ(samples.size(), std::size_t(i + 1)) << "one sample per frame, at once";
  }

  std::optional<Decoder> decoder;
  int decoded = 0;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_TRUE(samples[std::size_t(i)].has_value());
    const CompressedSample& sample = *samples[std::size_t(i)];
    // Keyframes are expected at 0, 5 and 9 only, and only keyframes carry parameter sets.
    const bool key = i == 0 || i == 5 || i == 9;
    EXPECT_EQ(sample.keyframe, key);
    EXPECT_DOUBLE_EQ(sample.pts, 100.0 + i / 60.0 + (i >= 9 ? 10.0 : 0.0));
    EXPECT_EQ(sample.parameterSets.has_value(), key);
    // Types 7 and 8 (H.264) or 32 to 34 (HEVC) are parameter sets, which must never appear inside
    // frame data.
    for (const auto& unit : units(sample.data)) {
      const int type = nalType(codec, unit);
      EXPECT_FALSE(codec == Codec::H264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34))
          << "parameter sets travel apart from the frames";
    }
    if (i == 0) {
      ASSERT_TRUE(sample.parameterSets);
      std::vector<int> types;
      for (const auto& set : *sample.parameterSets)
        types.push_back(nalType(codec, set));
      EXPECT_EQ(types,
                (codec == Codec::H264 ? std::vector<int>{7, 8} : std::vector<int>{32, 33, 34}));
      // The decoder is built once from the first keyframe's sets and reused for every later
      // sample.
      decoder.emplace(codec, *sample.parameterSets);
    }
    // decoded counts pictures in output order and indexes sources with it, so any reordering would
    // show as low PSNR.
    for (const auto& picture : decoder->decode(sample.data)) {
      EXPECT_GT(psnr(picture.luma, *sources[std::size_t(decoded)]), 30.0);
      if (decoded == 0) {
        // The first picture carries BT.709 primaries, the sRGB transfer, the SMPTE 170M matrix and
        // limited range.
        EXPECT_EQ(picture.primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(picture.transfer, AVCOL_TRC_IEC61966_2_1);
        EXPECT_EQ(picture.matrix, AVCOL_SPC_SMPTE170M);
        EXPECT_EQ(picture.range, AVCOL_RANGE_MPEG);
      }
      ++decoded;
    }
  }
  // Twelve pictures out of twelve samples means no frame waits for a later one.
  EXPECT_EQ(decoded, kFrames) << "every frame decodes without waiting for a later one";
}

TEST_P(LibavCompressionTest, AnotherColourDescriptionStartsAStreamThatCarriesIt) {
  const Codec codec = GetParam();
  auto compressor = create(configFor(codec));
  ASSERT_TRUE(compressor);
  ASSERT_TRUE(compressor->submit(pattern(0), 1.0, false));
  // captureColorMetadata matches what the stream already describes, so frame 1 must not become a
  // keyframe.
  ASSERT_TRUE(compressor->setColor(captureColorMetadata()).has_value());
  ASSERT_TRUE(compressor->submit(pattern(1), 1.02, false));
  EXPECT_FALSE(samples.at(1)->keyframe) << "the description it already has changes nothing";

  // A different description must start a keyframe whose parameter sets differ from frame 0's and
  // decode with the new colours.
  const ColorMetadata wide{.primaries = "bt2020", .transfer = "smpte2084", .matrix = "bt2020nc"};
  ASSERT_TRUE(compressor->setColor(wide).has_value());
  ASSERT_TRUE(compressor->submit(pattern(2), 1.04, true));
  const CompressedSample& sample = *samples.at(2);
  ASSERT_TRUE(sample.keyframe);
  ASSERT_TRUE(sample.parameterSets);
  EXPECT_NE(*sample.parameterSets, *samples.at(0)->parameterSets);
  Decoder decoder(codec, *sample.parameterSets);
  auto pictures = decoder.decode(sample.data);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].primaries, AVCOL_PRI_BT2020);
  EXPECT_EQ(pictures[0].transfer, AVCOL_TRC_SMPTE2084);
  EXPECT_EQ(pictures[0].matrix, AVCOL_SPC_BT2020_NCL);

  // An unknown name is refused with a negative code, and the next submit still succeeds.
  auto refused = compressor->setColor({.primaries = "no such primaries"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_LT(refused.error().code, 0);
  ASSERT_TRUE(compressor->submit(pattern(3), 1.06, false)) << "the encoder goes on as it was";
}

TEST_P(LibavCompressionTest, FramesOfAnotherSizeAreRefused) {
  auto compressor = create(configFor(GetParam()));
  ASSERT_TRUE(compressor);
  // A width or height 2 off, or data one byte short, is refused without producing any sample. A
  // correct frame is still accepted afterwards.
  EXPECT_FALSE(compressor->submit(pattern(0, kWidth - 2, kHeight), 1.0, false));
  EXPECT_FALSE(compressor->submit(pattern(0, kWidth, kHeight + 2), 1.0, false));
  auto cut = std::make_shared<VideoFrame>(*pattern(0));
  cut->data.resize(cut->data.size() - 1);
  EXPECT_FALSE(compressor->submit(cut, 1.0, false));
  EXPECT_TRUE(samples.empty());
  EXPECT_TRUE(compressor->submit(pattern(0), 1.0, false));
}

INSTANTIATE_TEST_SUITE_P(Codecs, LibavCompressionTest, ::testing::Values(Codec::H264, Codec::Hevc),
                         [](const auto& param) {
                           return param.param == Codec::H264 ? "H264" : "Hevc";
                         });

TEST(LibavCompression, HevcOnlyWithHardwareOrWhereSoftwareHevcIsAllowed) {
  // A machine with an NVIDIA device may open a hardware HEVC encoder, which would make the refusal
  // untrue.
  if (std::filesystem::exists("/dev/nvidiactl"))
    GTEST_SKIP() << "a hardware HEVC encoder may open here";
  // Without allowSoftwareHevc, HEVC creation fails with an error naming the environment variable,
  // while H.264 opens in software.
  auto strict = linux_av::makeLibavVideoCompression({});
  auto hevc = strict->create(configFor(Codec::Hevc), [](base::Result<CompressedSample>) {});
  ASSERT_FALSE(hevc.has_value());
  EXPECT_NE(hevc.error().description.find("QELHOST_ALLOW_SOFTWARE_HEVC"), std::string::npos);
  auto h264 = strict->create(configFor(Codec::H264), [](base::Result<CompressedSample>) {});
  ASSERT_TRUE(h264.has_value());
  EXPECT_EQ((*h264)->info(), (EncoderInfo{false, "H.264 (libx264)"}));
}

// A fixed rate holds whatever the compressor is asked for, at its creation and afterwards.
TEST(LibavCompression, AFixedRateTakesThePlaceOfTheRateAsked) {
  // Sums the bytes of 60 frames, with the rate raised to 8 Mbit/s at frame 30. A fixed 200 kbit/s
  // must give under a third of what the asked rates give.
  auto bytesOf = [](linux_av::LibavCompressionOptions options) {
    std::size_t bytes = 0;
    auto compression = linux_av::makeLibavVideoCompression(options);
    auto made = compression->create(configFor(Codec::H264), [&](base::Result<CompressedSample> s) {
      bytes += s ? s->data.size() : 0;
    });
    EXPECT_TRUE(made.has_value());
    if (!made)
      return bytes;
    for (int i = 0; i < 60; ++i) {
      if (i == 30)
        (*made)->setRate(8'000'000, 8'000'000 / 6);
      (*made)->submit(pattern(i), i / 60.0, false);
    }
    return bytes;
  };
  const std::size_t asked = bytesOf({});
  const std::size_t fixed = bytesOf({.fixedBitsPerSecond = 200'000});
  EXPECT_LT(fixed * 3, asked) << asked << " bytes as asked, " << fixed << " at 200 kbit/s";

  struct Case {
    const char* value;
    std::int64_t rate;
  } cases[] = {{"16000000", 16'000'000}, {"", 0}, {"fast", 0}, {"-5", 0}, {"0", 0}, {"12x", 0}};
  for (const auto& c : cases) {
    ::setenv("QELHOST_VIDEO_BITRATE", c.value, 1);
    EXPECT_EQ(linux_av::fixedBitrateFromEnvironment(), c.rate) << '"' << c.value << '"';
  }
  ::unsetenv("QELHOST_VIDEO_BITRATE");
  EXPECT_EQ(linux_av::fixedBitrateFromEnvironment(), 0);
}

// A width of 321 is odd, so creation itself fails.
TEST(LibavCompression, AnOddSizeIsRefusedAtCreation) {
  auto compression = linux_av::makeLibavVideoCompression({});
  EXPECT_FALSE(
      compression->create(configFor(Codec::H264, 321, 240), [](base::Result<CompressedSample>) {})
          .has_value());
}

}  // namespace
}  // namespace qel::host::platform
