/*
 * Converts a decoded 4:2:0 picture to packed RGB with libyuv and writes it through libavcodec's
 * PNG encoder. The plane sizes are checked first, then one frame is sent to the encoder and one
 * packet taken back and written to the file; each step's failure becomes the returned error text.
 */
#include "PngFile.hpp"

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include <libyuv/convert_argb.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace qel::tablet {

namespace {

// The av_*_free functions take a pointer to the pointer, so each deleter passes the address of its
// own copy.
struct ContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// av_strerror writes the message into the zeroed buffer, within its size.
std::string avError(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

}  // namespace

std::expected<void, std::string> writePng(const DecodedFrame& picture,
                                          const std::filesystem::path& file) {
  const int width = picture.width;
  const int height = picture.height;
  // Chroma planes are half size, rounded up: a 5 × 3 picture needs 3 × 2 = 6 bytes in U and in V.
  const int chromaWidth = (width + 1) / 2;
  const auto chromaBytes =
      static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>((height + 1) / 2);
  if (width <= 0 || height <= 0 ||
      picture.y.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
      picture.u.size() != chromaBytes || picture.v.size() != chromaBytes)
    return std::unexpected(std::string("the picture has no complete 4:2:0 planes"));

  // libyuv's "RAW" is R, G, B in memory: libavcodec's RGB24.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 *
                                static_cast<std::size_t>(height));
  libyuv::I420ToRAW(picture.y.data(), width, picture.u.data(), chromaWidth, picture.v.data(),
                    chromaWidth, rgb.data(), width * 3, width, height);

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec)
    return std::unexpected(std::string("libavcodec has no PNG encoder"));
  std::unique_ptr<AVCodecContext, ContextFree> context(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!context || !frame || !packet)
    return std::unexpected(std::string("out of memory"));
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_RGB24;
  context->time_base = {1, 1};
  if (const int status = avcodec_open2(context.get(), codec, nullptr); status < 0)
    return std::unexpected("cannot open the PNG encoder: " + avError(status));
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = width;
  frame->height = height;
  // The frame borrows `rgb` without owning it; `rgb` stays alive until encoding has finished
  // within this function.
  frame->data[0] = rgb.data();
  frame->linesize[0] = width * 3;
  if (const int status = avcodec_send_frame(context.get(), frame.get()); status < 0)
    return std::unexpected("PNG encoding failed: " + avError(status));
  // Only one packet is taken: the whole PNG is expected in it.
  if (const int status = avcodec_receive_packet(context.get(), packet.get()); status < 0)
    return std::unexpected("PNG encoding failed: " + avError(status));

  // A failed open or write leaves the stream failed, which the check after close() catches.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(packet->data), packet->size);
  out.close();
  if (!out)
    return std::unexpected("cannot write " + file.string());
  return {};
}

}  // namespace qel::tablet
