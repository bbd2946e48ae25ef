#include "platform/linux/av/LibavVideoCompression.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/av/AnnexB.hpp"
#include "platform/linux/system/UsableCpus.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qel::host::linux_av {

namespace {

constexpr std::string_view kDomain = "libavcodec";

struct Candidate {
  const char* encoder;
  platform::Codec codec;
  bool hardware;
  const char* name;  // as reported
};

// In the order tried. A hardware encoder is tried only where its device exists, so that a
// machine without one does not log the failure to load its driver for every compressor.
constexpr Candidate kCandidates[] = {
    {"hevc_nvenc", platform::Codec::Hevc, true, "HEVC (NVENC)"},
    {"libx265", platform::Codec::Hevc, false, "HEVC (libx265)"},
    {"h264_nvenc", platform::Codec::H264, true, "H.264 (NVENC)"},
    {"libx264", platform::Codec::H264, false, "H.264 (libx264)"},
};

bool nvencDevicePresent() {
  return std::filesystem::exists("/dev/nvidiactl");
}

std::string avErrorText(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

base::PlatformError avError(int status, std::string_view what) {
  return {std::string(kDomain), status, std::string(what) + ": " + avErrorText(status)};
}

struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct DictionaryFree {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The colour description as libavcodec's enumerations; an unknown name fails.
struct AvColor {
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
};

base::Result<AvColor> avColor(const platform::ColorMetadata& color) {
  AvColor out;
  if (color.primaries) {
    const int v = av_color_primaries_from_name(color.primaries->c_str());
    if (v < 0)
      return std::unexpected(avError(v, "colour primaries " + *color.primaries));
    out.primaries = static_cast<AVColorPrimaries>(v);
  }
  if (color.transfer) {
    const int v = av_color_transfer_from_name(color.transfer->c_str());
    if (v < 0)
      return std::unexpected(avError(v, "transfer function " + *color.transfer));
    out.transfer = static_cast<AVColorTransferCharacteristic>(v);
  }
  if (color.matrix) {
    const int v = av_color_space_from_name(color.matrix->c_str());
    if (v < 0)
      return std::unexpected(avError(v, "matrix " + *color.matrix));
    out.matrix = static_cast<AVColorSpace>(v);
  }
  return out;
}

void releaseFrame(void* opaque, std::uint8_t*) {
  delete static_cast<platform::FrameRef*>(opaque);
}

// One sliced thread for each CPU the process may use: more would only take turns on them. Each
// slice keeps at least four rows of 16-pixel blocks, and there are 16 at most, since every slice
// costs the compression a little.
int threadsFor(const platform::CompressorConfig& config, int asked) {
  if (asked > 0)
    return asked;
  constexpr int kMostSlices = 16, kLeastRowsPerSlice = 4;
  const int rows = (config.height + 15) / 16;
  return std::clamp(linux_system::usableCpuCount(), 1,
                    std::clamp(rows / kLeastRowsPerSlice, 1, kMostSlices));
}

int clampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

void setRateFields(AVCodecContext& context, std::int64_t bitsPerSecond,
                   std::int64_t maxBytesPerSecond, int fps) {
  context.bit_rate = bitsPerSecond;
  // The limit is a number of bytes in any one second. The buffer holds one frame at that rate
  // (x264 takes none smaller): every frame stays near its share of the rate, so that a large one
  // does not hold the datagrams of the next behind its pacing, and no second carries more than
  // the limit and that one frame.
  const std::int64_t maxBits = maxBytesPerSecond > 0 ? maxBytesPerSecond * 8 : bitsPerSecond;
  context.rc_max_rate = maxBits;
  context.rc_buffer_size = clampToInt(maxBits / std::max(fps, 1));
}

base::Result<ContextPtr> openEncoder(const Candidate& candidate,
                                     const platform::CompressorConfig& config, const AvColor& color,
                                     int threads) {
  const AVCodec* codec = avcodec_find_encoder_by_name(candidate.encoder);
  if (!codec)
    return std::unexpected(
        base::PlatformError{std::string(kDomain), AVERROR_ENCODER_NOT_FOUND,
                            std::string(candidate.encoder) + " is not built in"});
  ContextPtr context(avcodec_alloc_context3(codec));
  if (!context)
    return std::unexpected(avError(AVERROR(ENOMEM), candidate.encoder));
  AVCodecContext& c = *context;
  c.width = config.width;
  c.height = config.height;
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.time_base = {1, 1'000'000};  // pts in microseconds
  c.framerate = {config.fps, 1};
  c.gop_size = config.maxKeyInterval;
  c.max_b_frames = 0;
  setRateFields(c, config.bitsPerSecond, config.maxBytesPerSecond, config.fps);
  c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // parameter sets in the extradata, not in the frames
  c.color_primaries = color.primaries;
  c.color_trc = color.transfer;
  c.colorspace = color.matrix;
  c.color_range = AVCOL_RANGE_MPEG;

  AVDictionary* raw = nullptr;
  const std::string qp = std::to_string(config.maxQp);
  if (std::string_view(candidate.encoder) == "libx264") {
    c.qmax = config.maxQp;
    c.thread_count = threads;
    c.thread_type = FF_THREAD_SLICE;  // frame threads would hold frames back
    av_dict_set(&raw, "preset", "ultrafast", 0);
    av_dict_set(&raw, "tune", "zerolatency", 0);
    av_dict_set(&raw, "profile", "high", 0);
    av_dict_set(&raw, "forced-idr", "1", 0);
    av_dict_set(&raw, "x264-params", "scenecut=0", 0);  // keyframes only when asked or due
  } else if (std::string_view(candidate.encoder) == "libx265") {
    av_dict_set(&raw, "preset", "ultrafast", 0);
    av_dict_set(&raw, "tune", "zerolatency", 0);
    av_dict_set(&raw, "profile", "main", 0);
    av_dict_set(&raw, "forced-idr", "1", 0);
    const std::string params =
        "pools=" + std::to_string(threads) +
        ":frame-threads=1:bframes=0:open-gop=0:scenecut=0:info=0:log-level=error:qpmax=" + qp;
    av_dict_set(&raw, "x265-params", params.c_str(), 0);
  } else {  // NVENC
    av_dict_set(&raw, "preset", "p1", 0);
    av_dict_set(&raw, "tune", "ull", 0);
    av_dict_set(&raw, "zerolatency", "1", 0);
    av_dict_set(&raw, "delay", "0", 0);
    av_dict_set(&raw, "forced-idr", "1", 0);
    av_dict_set(&raw, "qmax", qp.c_str(), 0);
  }
  std::unique_ptr<AVDictionary, DictionaryFree> options(raw);
  raw = options.release();
  const int status = avcodec_open2(&c, codec, &raw);
  options.reset(raw);
  if (status < 0)
    return std::unexpected(avError(status, candidate.encoder));
  return context;
}

// `config` at the fixed rate, when there is one, its most bytes a second scaled alike.
platform::CompressorConfig withFixedRate(platform::CompressorConfig config,
                                         std::int64_t fixedBitsPerSecond) {
  if (fixedBitsPerSecond <= 0 || config.bitsPerSecond == fixedBitsPerSecond)
    return config;
  if (config.bitsPerSecond > 0)
    config.maxBytesPerSecond = static_cast<std::int64_t>(
        static_cast<double>(config.maxBytesPerSecond) * static_cast<double>(fixedBitsPerSecond) /
        static_cast<double>(config.bitsPerSecond));
  config.bitsPerSecond = fixedBitsPerSecond;
  return config;
}

class LibavCompressor final : public platform::Compressor {
 public:
  LibavCompressor(const Candidate& candidate, platform::CompressorConfig config, int threads,
                  std::int64_t fixedBitsPerSecond, AvColor color,
                  platform::ColorMetadata colorNames, ContextPtr context,
                  platform::SampleHandler output)
      : m_candidate(candidate),
        m_config(config),
        m_threads(threads),
        m_fixedBitsPerSecond(fixedBitsPerSecond),
        m_color(color),
        m_colorNames(std::move(colorNames)),
        m_output(std::move(output)),
        m_frame(av_frame_alloc()),
        m_packet(av_packet_alloc()) {
    adopt(std::move(context));
  }

  bool submit(platform::FrameRef frameRef, double pts, bool forceKeyframe) override {
    if (!frameRef || !m_frame || !m_packet)
      return false;
    const platform::VideoFrame& frame = *frameRef;
    if (frame.width != m_config.width || frame.height != m_config.height ||
        frame.strideY < frame.width || frame.strideUV < frame.width / 2 ||
        frame.data.size() < frame.planeSizeY() + 2 * frame.planeSizeUV())
      return false;

    std::int64_t ticks = std::llround(pts * 1e6);
    if (m_lastTicks && ticks <= *m_lastTicks)
      ticks = *m_lastTicks + 1;  // encoders want rising timestamps; a repeat may share one
    m_lastTicks = ticks;
    // The compressor's own limit in seconds (its encoder counts frames only).
    if (m_keyPts && pts - *m_keyPts >= m_config.maxKeyIntervalSeconds)
      forceKeyframe = true;

    AVFrame& f = *m_frame;
    av_frame_unref(&f);
    // The planes are lent to the encoder as they are: the buffer holds a reference to the frame
    // for as long as the encoder holds the buffer.
    auto* held = new platform::FrameRef(frameRef);
    f.buf[0] = av_buffer_create(const_cast<std::uint8_t*>(frame.data.data()), frame.data.size(),
                                releaseFrame, held, AV_BUFFER_FLAG_READONLY);
    if (!f.buf[0]) {
      delete held;
      return false;
    }
    f.format = AV_PIX_FMT_YUV420P;
    f.width = frame.width;
    f.height = frame.height;
    f.data[0] = const_cast<std::uint8_t*>(frame.y());
    f.data[1] = const_cast<std::uint8_t*>(frame.u());
    f.data[2] = const_cast<std::uint8_t*>(frame.v());
    f.linesize[0] = frame.strideY;
    f.linesize[1] = frame.strideUV;
    f.linesize[2] = frame.strideUV;
    f.pts = ticks;
    f.pict_type = forceKeyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    f.color_primaries = m_color.primaries;
    f.color_trc = m_color.transfer;
    f.colorspace = m_color.matrix;
    f.color_range = AVCOL_RANGE_MPEG;
    m_pending.emplace_back(ticks, pts);

    const int sent = avcodec_send_frame(m_context.get(), &f);
    av_frame_unref(&f);
    if (sent < 0) {
      m_pending.pop_back();
      m_output(std::unexpected(avError(sent, "send frame")));
      return false;
    }
    return drain();
  }

  void setRate(std::int64_t bitsPerSecond, std::int64_t maxBytesPerSecond) override {
    m_config.bitsPerSecond = bitsPerSecond;
    m_config.maxBytesPerSecond = maxBytesPerSecond;
    m_config = withFixedRate(m_config, m_fixedBitsPerSecond);
    // libx264 and NVENC pick the new rate up with the next frame; libx265 keeps its rate.
    setRateFields(*m_context, m_config.bitsPerSecond, m_config.maxBytesPerSecond, m_config.fps);
  }

  base::Result<void> setColor(const platform::ColorMetadata& color) override {
    if (color == m_colorNames)
      return {};
    auto converted = avColor(color);
    if (!converted)
      return std::unexpected(converted.error());
    // The description lives in the parameter sets: only a new encoder can write another one.
    auto context = openEncoder(m_candidate, m_config, *converted, m_threads);
    if (!context)
      return std::unexpected(context.error());
    m_color = *converted;
    m_colorNames = color;
    adopt(std::move(*context));
    return {};
  }

  platform::EncoderInfo info() const override { return {m_candidate.hardware, m_candidate.name}; }

 private:
  void adopt(ContextPtr context) {
    m_context = std::move(context);
    m_parameterSets = parameterSetsOf(
        std::span<const std::uint8_t>(
            m_context->extradata, static_cast<std::size_t>(std::max(m_context->extradata_size, 0))),
        m_candidate.codec);
    m_pending.clear();
    m_keyPts.reset();
  }

  double ptsOf(std::int64_t ticks) {
    while (!m_pending.empty() && m_pending.front().first < ticks)
      m_pending.pop_front();
    if (!m_pending.empty() && m_pending.front().first == ticks) {
      const double pts = m_pending.front().second;
      m_pending.pop_front();
      return pts;
    }
    return static_cast<double>(ticks) / 1e6;
  }

  bool drain() {
    for (;;) {
      const int status = avcodec_receive_packet(m_context.get(), m_packet.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
        return true;
      if (status < 0) {
        m_output(std::unexpected(avError(status, "receive packet")));
        return false;
      }
      platform::CompressedSample sample;
      sample.data = lengthPrefixed(
          std::span<const std::uint8_t>(m_packet->data, static_cast<std::size_t>(m_packet->size)));
      sample.keyframe = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
      sample.pts = ptsOf(m_packet->pts);
      if (sample.keyframe) {
        sample.parameterSets = m_parameterSets;
        m_keyPts = sample.pts;
      }
      av_packet_unref(m_packet.get());
      if (!sample.data.empty())
        m_output(std::move(sample));
    }
  }

  const Candidate& m_candidate;
  platform::CompressorConfig m_config;
  int m_threads;
  std::int64_t m_fixedBitsPerSecond;
  AvColor m_color;
  platform::ColorMetadata m_colorNames;
  platform::SampleHandler m_output;
  ContextPtr m_context;
  FramePtr m_frame;
  PacketPtr m_packet;
  std::vector<base::Bytes> m_parameterSets;
  std::deque<std::pair<std::int64_t, double>> m_pending;  // ticks and pts of frames sent
  std::optional<std::int64_t> m_lastTicks;
  std::optional<double> m_keyPts;
};

class LibavVideoCompression final : public platform::VideoCompression {
 public:
  explicit LibavVideoCompression(LibavCompressionOptions options)
      : m_options(options), m_nvenc(nvencDevicePresent()) {
    // The encoders' statistics at info level would fill the host's standard error at every
    // stream change; their warnings and errors still show.
    if (av_log_get_level() > AV_LOG_WARNING)
      av_log_set_level(AV_LOG_WARNING);
  }

  base::Result<std::unique_ptr<platform::Compressor>> create(
      const platform::CompressorConfig& asked, platform::SampleHandler output) override {
    const platform::CompressorConfig config = withFixedRate(asked, m_options.fixedBitsPerSecond);
    // Frames come from the capture tagged with its description; starting with it spares the
    // first frame a second encoder.
    // 4:2:0 planes need even sizes.
    if (config.width <= 0 || config.height <= 0 || config.width % 2 != 0 || config.height % 2 != 0)
      return std::unexpected(base::PlatformError{std::string(kDomain), AVERROR(EINVAL),
                                                 "no encoder takes " +
                                                     std::to_string(config.width) + "x" +
                                                     std::to_string(config.height) + " pixels"});
    const platform::ColorMetadata names = platform::captureColorMetadata();
    auto color = avColor(names);
    if (!color)
      return std::unexpected(color.error());
    const int threads = threadsFor(config, m_options.threads);
    std::optional<base::PlatformError> last;
    for (const auto& candidate : kCandidates) {
      if (candidate.codec != config.codec)
        continue;
      if (candidate.hardware && !m_nvenc)
        continue;
      if (!candidate.hardware && candidate.codec == platform::Codec::Hevc &&
          !m_options.allowSoftwareHevc) {
        last = base::PlatformError{
            std::string(kDomain), AVERROR_ENCODER_NOT_FOUND,
            "software HEVC is not allowed (QELHOST_ALLOW_SOFTWARE_HEVC=1 allows it)"};
        continue;
      }
      auto context = openEncoder(candidate, config, *color, threads);
      if (!context) {
        last = context.error();
        continue;
      }
      return std::make_unique<LibavCompressor>(candidate, config, threads,
                                               m_options.fixedBitsPerSecond, *color, names,
                                               std::move(*context), std::move(output));
    }
    return std::unexpected(last.value_or(
        base::PlatformError{std::string(kDomain), AVERROR_ENCODER_NOT_FOUND, "no encoder"}));
  }

 private:
  LibavCompressionOptions m_options;
  bool m_nvenc;
};

}  // namespace

std::unique_ptr<platform::VideoCompression> makeLibavVideoCompression(
    LibavCompressionOptions options) {
  return std::make_unique<LibavVideoCompression>(options);
}

bool softwareHevcAllowedByEnvironment() {
  const char* value = std::getenv("QELHOST_ALLOW_SOFTWARE_HEVC");
  return value && std::string_view(value) == "1";
}

std::int64_t fixedBitrateFromEnvironment() {
  const char* value = std::getenv("QELHOST_VIDEO_BITRATE");
  if (!value)
    return 0;
  const std::string_view text(value);
  std::int64_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  return error == std::errc() && end == text.data() + text.size() && rate > 0 ? rate : 0;
}

}  // namespace qel::host::linux_av
