/*
 * Geometry and pixel work for putting BGRA captures into 4:2:0 frames with libyuv.
 * FrameWriter::write clips the target to even bounds and converts into it. It converts directly
 * when sizes match, otherwise through a reused staging buffer and a bilinear scale. blendCursor
 * composites a premultiplied cursor over a BGRA image.
 */
#include "platform/linux/FrameConversion.hpp"

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>

namespace qel::host::platform {

namespace {

int evenDown(int v) {
  return v & ~1;
}

}  // namespace

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width),
            y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0)
    return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect mapInto(const PixelRect& part, const PixelRect& whole, int frameWidth, int frameHeight) {
  const double sx = static_cast<double>(frameWidth) / whole.width;
  const double sy = static_cast<double>(frameHeight) / whole.height;
  // Each edge is rounded separately: with whole 1000 wide and frame 500, part x 200 width 101
  // gives x 100, end lround(150.5) = 151, width 51.
  const int x0 = static_cast<int>(std::lround((part.x - whole.x) * sx));
  const int y0 = static_cast<int>(std::lround((part.y - whole.y) * sy));
  const int x1 = static_cast<int>(std::lround((part.x + part.width - whole.x) * sx));
  const int y1 = static_cast<int>(std::lround((part.y + part.height - whole.y) * sy));
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect letterbox(int width, int height, int frameWidth, int frameHeight) {
  if (width <= 0 || height <= 0)
    return {};
  const double s =
      std::min(static_cast<double>(frameWidth) / width, static_cast<double>(frameHeight) / height);
  const int w = std::min(frameWidth, static_cast<int>(std::lround(width * s)));
  const int h = std::min(frameHeight, static_cast<int>(std::lround(height * s)));
  // Keeps the aspect ratio and centres: 1600x1200 into 1920x1080 scales by 0.9 to 1440x1080 at x
  // 240.
  return {(frameWidth - w) / 2, (frameHeight - h) / 2, w, h};
}

void FrameWriter::write(const BgraView& source, VideoFrame& frame, PixelRect target) {
  // 4:2:0 shares each chroma sample between 2x2 pixels: the target starts and ends on even pixels.
  target.x = evenDown(std::clamp(target.x, 0, frame.width));
  target.y = evenDown(std::clamp(target.y, 0, frame.height));
  // Size is cut to what fits after the clamped corner, then rounded down to even; target 5,3,11,9
  // in a 16x16 frame becomes 4,2,10,8.
  target.width = evenDown(std::min(target.width, frame.width - target.x));
  target.height = evenDown(std::min(target.height, frame.height - target.y));
  if (target.empty() || source.width <= 0 || source.height <= 0)
    return;
  std::uint8_t* dy = frame.y() + target.y * frame.strideY + target.x;
  // Chroma offsets halve both coordinates, which the even corner keeps exact.
  std::uint8_t* du = frame.u() + target.y / 2 * frame.strideUV + target.x / 2;
  std::uint8_t* dv = frame.v() + target.y / 2 * frame.strideUV + target.x / 2;
  if (source.width == target.width && source.height == target.height) {
    libyuv::ARGBToI420(source.pixels, source.stride, dy, frame.strideY, du, frame.strideUV, dv,
                       frame.strideUV, target.width, target.height);
    return;
  }
  const int sw = source.width, sh = source.height;
  // Staging chroma rounds up so an odd source keeps its last column and row: a 5x3 source needs
  // 3x2 chroma planes.
  const int cw = (sw + 1) / 2, ch = (sh + 1) / 2;
  const std::size_t ySize = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh);
  const std::size_t cSize = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
  // m_staging persists between calls, so it allocates again only when a larger source arrives.
  m_staging.resize(ySize + 2 * cSize);
  std::uint8_t* sy = m_staging.data();
  std::uint8_t* su = sy + ySize;
  std::uint8_t* sv = su + cSize;
  libyuv::ARGBToI420(source.pixels, source.stride, sy, sw, su, cw, sv, cw, sw, sh);
  libyuv::I420Scale(sy, sw, su, cw, sv, cw, sw, sh, dy, frame.strideY, du, frame.strideUV, dv,
                    frame.strideUV, target.width, target.height, libyuv::kFilterBilinear);
}

void blendCursor(const CursorImage& cursor, const BgraView& target) {
  // Only the part of the cursor lying on the target is blended; row and col stay in target
  // coordinates.
  const PixelRect area = intersect({cursor.x, cursor.y, cursor.width, cursor.height},
                                   {0, 0, target.width, target.height});
  for (int row = area.y; row < area.y + area.height; ++row) {
    std::uint8_t* dst = target.pixels + static_cast<std::ptrdiff_t>(row) * target.stride;
    const std::uint32_t* src =
        cursor.argb.data() + static_cast<std::ptrdiff_t>(row - cursor.y) * cursor.width;
    for (int col = area.x; col < area.x + area.width; ++col) {
      const std::uint32_t p = src[col - cursor.x];
      // Alpha sits in the top byte; fully transparent pixels leave the target untouched.
      const unsigned a = p >> 24;
      if (a == 0)
        continue;
      std::uint8_t* d = dst + col * 4;
      const unsigned keep = 255 - a;
      // Premultiplied: the cursor's colour plus what shows through it.
      d[0] = static_cast<std::uint8_t>((p & 0xFF) + (d[0] * keep + 127) / 255);
      d[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) + (d[1] * keep + 127) / 255);
      d[2] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) + (d[2] * keep + 127) / 255);
    }
  }
}

}  // namespace qel::host::platform
