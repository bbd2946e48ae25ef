// Encoding one frame with the host's compressors (libx264, libx265 through libavcodec) at the
// settings of a stream: an average rate, a sixth of it in bytes per second at most, no B-frames,
// sliced threads. The frames are a clip grabbed from the X display in $DISPLAY when there is one
// (the moving scene of bench/encode-vs-ffmpeg.sh, at the screen's size), else a synthetic 1920x1080
// clip. Real time and the process's CPU time per frame; the clip is played forwards and
// backwards so that the motion never jumps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/VideoCompression.hpp"
#include "platform/VideoFrame.hpp"
#include "platform/linux/av/FrameConversion.hpp"
#include "platform/linux/av/LibavVideoCompression.hpp"
#include "platform/linux/x11/ShmImage.hpp"
#include "platform/linux/x11/XConnection.hpp"

namespace {

using namespace qel::host::platform;
using namespace qel::host::base;
using namespace qel::host::linux_av;
using namespace qel::host::linux_x11;

constexpr int kClipFrames = 60;

struct Clip {
  std::vector<FrameRef> frames;
  std::string source;
};

// 60 frames of the screen, one every 1/60 s.
bool grabClip(Clip& clip) {
  auto connection = XConnection::open("");
  if (!connection)
    return false;
  Display* dpy = (*connection)->get();
  const int width = DisplayWidth(dpy, DefaultScreen(dpy)),
            height = DisplayHeight(dpy, DefaultScreen(dpy));
  auto image = ShmImage::create(**connection, DefaultVisual(dpy, DefaultScreen(dpy)),
                                DefaultDepth(dpy, DefaultScreen(dpy)), width, height);
  if (!image)
    return false;
  FrameWriter writer;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < kClipFrames; ++i) {
    std::this_thread::sleep_until(next);
    next += std::chrono::microseconds(16'667);
    (*image)->grab((*connection)->root(), 0, 0);
    XImage* img = (*image)->image();
    auto frame = std::make_shared<VideoFrame>();
    frame->resize(width & ~1, height & ~1);
    writer.write(
        {reinterpret_cast<std::uint8_t*>(img->data), img->bytes_per_line, img->width, img->height},
        *frame, {0, 0, frame->width, frame->height});
    clip.frames.push_back(std::move(frame));
  }
  clip.source = "screen " + std::to_string(width & ~1) + "x" + std::to_string(height & ~1);
  return true;
}

// A gradient panning under text-like rows, with a box moving over it.
void syntheticClip(Clip& clip) {
  constexpr int width = 1920, height = 1080;
  for (int i = 0; i < kClipFrames; ++i) {
    auto frame = std::make_shared<VideoFrame>();
    frame->resize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int value = 40 + ((x + 2 * i) + y) * 160 / (width + height);
        if (y % 24 < 12 && (x / 7 + y / 24 * 3) % 11 < 6)
          value = 30;  // "text"
        const int bx = 20 * i % (width - 320);
        if (x >= bx && x < bx + 320 && y >= 400 && y < 640)
          value = 128 + ((x * y + i * 31) & 63);
        frame->y()[y * frame->strideY + x] = static_cast<std::uint8_t>(value);
      }
    for (int y = 0; y < height / 2; ++y)
      for (int x = 0; x < width / 2; ++x) {
        frame->u()[y * frame->strideUV + x] = static_cast<std::uint8_t>(110 + x * 30 / width);
        frame->v()[y * frame->strideUV + x] = static_cast<std::uint8_t>(140 - y * 30 / height);
      }
    clip.frames.push_back(std::move(frame));
  }
  clip.source = "synthetic 1920x1080";
}

const Clip& clip() {
  static const Clip made = [] {
    Clip c;
    if (!std::getenv("DISPLAY") || !grabClip(c)) {
      c = {};
      syntheticClip(c);
    }
    return c;
  }();
  return made;
}

// Arguments: codec (0 H.264, 1 HEVC), encoder threads (0: the compressor's own choice), average
// rate in Mbit/s (25 is the balanced stream quality; 8 is near what FFmpeg's CRF defaults spend on
// the scene).
void BM_EncodeFrame(benchmark::State& state) {
  const Clip& frames = clip();
  const Codec codec = state.range(0) == 0 ? Codec::H264 : Codec::Hevc;
  auto compression = makeLibavVideoCompression(
      {.allowSoftwareHevc = true, .threads = static_cast<int>(state.range(1))});
  const std::int64_t bitsPerSecond = state.range(2) * 1'000'000;
  std::size_t bytes = 0, samples = 0, keyframes = 0;
  const FrameRef& first = frames.frames.front();
  auto compressor = compression->create({.codec = codec,
                                         .width = first->width,
                                         .height = first->height,
                                         .fps = 60,
                                         .bitsPerSecond = bitsPerSecond,
                                         .maxBytesPerSecond = bitsPerSecond / 6,
                                         .maxKeyInterval = 600,
                                         .maxKeyIntervalSeconds = 10,
                                         .maxQp = 44},
                                        [&](Result<CompressedSample> sample) {
                                          if (!sample)
                                            return;
                                          bytes += sample->data.size();
                                          ++samples;
                                          keyframes += sample->keyframe ? 1u : 0u;
                                        });
  if (!compressor) {
    state.SkipWithError(compressor.error().description.c_str());
    return;
  }
  double pts = 0;
  (*compressor)->submit(first, pts, true);  // the first keyframe is start-up, not steady state
  bytes = samples = keyframes = 0;
  std::size_t step = 1;
  for (auto _ : state) {
    const std::size_t cycle = 2 * (frames.frames.size() - 1);
    const std::size_t at =
        step % cycle < frames.frames.size() ? step % cycle : cycle - step % cycle;
    pts += 1.0 / 60;
    if (!(*compressor)->submit(frames.frames[at], pts, false)) {
      state.SkipWithError("a frame was refused");
      return;
    }
    ++step;
  }
  state.counters["Mbit/s@60"] =
      benchmark::Counter(samples ? double(bytes) * 8 * 60 / double(samples) / 1e6 : 0);
  state.counters["keyframes"] = benchmark::Counter(double(keyframes));
  state.SetLabel((*compressor)->info().name + ", " + frames.source);
}
BENCHMARK(BM_EncodeFrame)
    ->ArgNames({"hevc", "threads", "mbit"})
    ->Args({0, 2, 25})
    ->Args({0, 4, 25})
    ->Args({0, 2, 8})
    ->Args({1, 0, 25})
    ->Args({1, 0, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
