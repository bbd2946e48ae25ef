/*
 * Turns the host's video frames into raw 4:2:0 planes with libavcodec. configure picks an H.264 or
 * HEVC decoder from the config's codec string and stores the parameter sets. decode rewrites one
 * frame's length-prefixed NAL units as an Annex B stream, prepends the parameter sets on
 * keyframes, sends the result as one packet and copies out a picture if one is ready. The libav
 * context, packet and frame live together in Codec and are reused across frames.
 */
#include "VideoDecoder.hpp"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace qel::tablet {

namespace {

// The four-byte Annex B start code written before every NAL unit.
constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void appendNal(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> nal) {
  out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
  out.insert(out.end(), nal.begin(), nal.end());
}

// Drops row padding, since linesize can exceed the width. For example, width 100 and stride 128
// copy 100 bytes from each 128-byte row.
std::vector<std::uint8_t> copyPlane(const std::uint8_t* data, int stride, int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> plane(w * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(plane.data() + static_cast<std::size_t>(row) * w,
                data + static_cast<std::ptrdiff_t>(row) * stride, w);
  return plane;
}

}  // namespace

// For example, 00 00 00 02 AA BB becomes 00 00 00 01 AA BB. Empty input gives an empty stream, not
// none.
std::optional<std::vector<std::uint8_t>> annexBFromLengthPrefixed(
    std::span<const std::uint8_t> lengthPrefixed) {
  std::vector<std::uint8_t> out;
  out.reserve(lengthPrefixed.size() + 16);
  while (!lengthPrefixed.empty()) {
    if (lengthPrefixed.size() < 4)
      return std::nullopt;
    const std::size_t length = std::size_t{lengthPrefixed[0]} << 24 |
                               std::size_t{lengthPrefixed[1]} << 16 |
                               std::size_t{lengthPrefixed[2]} << 8 | std::size_t{lengthPrefixed[3]};
    // The length is compared with size minus 4, so adding 4 to it cannot overflow.
    if (length > lengthPrefixed.size() - 4)
      return std::nullopt;
    appendNal(out, lengthPrefixed.subspan(4, length));
    lengthPrefixed = lengthPrefixed.subspan(4 + length);
  }
  return out;
}

struct VideoDecoder::Codec {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // The libav free functions accept null pointers, so a partly allocated Codec is freed cleanly.
  ~Codec() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::configured() const {
  return m_codec != nullptr;
}

bool VideoDecoder::configure(const host::protocol::VideoConfig& config) {
  // The parameter sets are replaced on every call. A config with the same codec therefore
  // refreshes them without reopening the decoder.
  m_parameterSets.clear();
  for (const auto& set : config.parameterSets)
    m_parameterSets.push_back(set.bytes);
  if (m_codec && config.codec == m_codecName)
    return true;
  // From here until success, any failure leaves configured() false.
  m_codec.reset();
  m_codecName.clear();
  AVCodecID id = AV_CODEC_ID_NONE;
  if (config.codec == host::protocol::VideoConfig::kH264)
    id = AV_CODEC_ID_H264;
  else if (config.codec == host::protocol::VideoConfig::kHEVC)
    id = AV_CODEC_ID_HEVC;
  const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (!codec) {
    m_lastError = "no decoder for codec \"" + config.codec + "\"";
    return false;
  }
  auto made = std::make_unique<Codec>();
  made->context = avcodec_alloc_context3(codec);
  made->packet = av_packet_alloc();
  made->frame = av_frame_alloc();
  if (!made->context || !made->packet || !made->frame) {
    m_lastError = "out of memory";
    return false;
  }
  // One thread and low delay: a picture comes out for every frame that goes in.
  made->context->thread_count = 1;
  made->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (const int status = avcodec_open2(made->context, codec, nullptr); status < 0) {
    m_lastError = "cannot open the " + config.codec + " decoder: " + avError(status);
    return false;
  }
  m_codec = std::move(made);
  m_codecName = config.codec;
  return true;
}

std::optional<DecodedFrame> VideoDecoder::decode(std::span<const std::uint8_t> lengthPrefixed,
                                                 double pts, bool isKeyframe) {
  // Cleared first so that an error from an earlier frame is not reported for this one.
  m_lastError.clear();
  if (!m_codec) {
    m_lastError = "no decoder configured";
    return std::nullopt;
  }
  auto stream = annexBFromLengthPrefixed(lengthPrefixed);
  if (!stream) {
    m_lastError = "a NAL unit length runs past the end of the frame";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (isKeyframe) {
    for (const auto& set : m_parameterSets)
      appendNal(bytes, set);
  }
  bytes.insert(bytes.end(), stream->begin(), stream->end());

  AVPacket* packet = m_codec->packet;
  av_packet_unref(packet);
  if (const int status = av_new_packet(packet, static_cast<int>(bytes.size())); status < 0) {
    m_lastError = avError(status);
    return std::nullopt;
  }
  std::memcpy(packet->data, bytes.data(), bytes.size());
  if (const int status = avcodec_send_packet(m_codec->context, packet); status < 0) {
    m_lastError = "decoding failed: " + avError(status);
    return std::nullopt;
  }
  AVFrame* frame = m_codec->frame;
  // One receive per send. EAGAIN only means the decoder wants more input, so the result is none
  // with no error.
  const int status = avcodec_receive_frame(m_codec->context, frame);
  if (status < 0) {
    if (status != AVERROR(EAGAIN))
      m_lastError = "decoding failed: " + avError(status);
    return std::nullopt;
  }
  DecodedFrame out;
  out.width = frame->width;
  out.height = frame->height;
  out.pts = pts;
  out.isKeyframe = isKeyframe;
  // Rounds up for odd sizes: a width of 101 gives 51 chroma columns.
  const int chromaWidth = (frame->width + 1) / 2;
  const int chromaHeight = (frame->height + 1) / 2;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  out.y = copyPlane(frame->data[0], frame->linesize[0], frame->width, frame->height);
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
    out.u = copyPlane(frame->data[1], frame->linesize[1], chromaWidth, chromaHeight);
    out.v = copyPlane(frame->data[2], frame->linesize[2], chromaWidth, chromaHeight);
  } else {
    m_lastError = "pixel format " + std::to_string(frame->format) + " has no chroma copy";
  }
  av_frame_unref(frame);
  return out;
}

}  // namespace qel::tablet
