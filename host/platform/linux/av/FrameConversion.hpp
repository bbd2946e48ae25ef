// From the 32-bit BGRX pixels X hands over to the I420 frames the encoder takes (libyuv), and the
// cursor laid over the pixels before that.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/VideoFrame.hpp"

namespace qel::host::linux_av {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);

struct BgraView {
  std::uint8_t* pixels = nullptr;
  int stride = 0;  // bytes
  int width = 0, height = 0;
};

class FrameWriter {
 public:
  // A conversion takes up to `threads` threads, the caller's and threads of the writer's own,
  // each on a stripe of rows: a large picture is converted in a fraction of the time.
  explicit FrameWriter(int threads = 1);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Writes `source` into `frame`, scaled to `target` (inside the frame; a frame-sized target fills
  // it). Colours: BT.601, video range. The target is made even, as 4:2:0 needs. One call at a
  // time.
  void write(const BgraView& source, platform::VideoFrame& frame, PixelRect target);

 private:
  class Stripes;
  std::unique_ptr<Stripes> m_stripes;
  std::vector<std::uint8_t> m_staging;
};

// The part of the frame where `part` of `whole` lands when `whole` fills `frame` (w x h).
PixelRect mapInto(const PixelRect& part, const PixelRect& whole, int frameWidth, int frameHeight);
// The largest rectangle of `width` x `height`'s aspect centred in a frame (w x h).
PixelRect letterbox(int width, int height, int frameWidth, int frameHeight);

// A cursor image: premultiplied ARGB, placed with its top-left corner at (x, y) of the pixels.
struct CursorImage {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};
void blendCursor(const CursorImage& cursor, const BgraView& target);

}  // namespace qel::host::linux_av
