/*
 * Converts BGRX grabs into I420 frames with libyuv, optionally scaled into a target rectangle, and
 * holds the rectangle arithmetic and cursor blending used before that. FrameWriter::write evens
 * the target, then converts rows in stripes. A Stripes pool shares that work across threads when
 * the picture is tall enough. The output goes straight into the frame, or into a staging buffer
 * that is then scaled. Stripes keeps one job slot under a mutex: run publishes a job and blocks
 * until every helper taking part is done, so jobs never overlap.
 */
#include "platform/linux/av/FrameConversion.hpp"

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qel::host::linux_av {

namespace {

// Clears the lowest bit: 7 gives 6, and 6 stays 6.
int evenDown(int v) {
  return v & ~1;
}

// Fewer rows than this in a stripe are not worth waking a thread for.
constexpr int kLeastStripeRows = 64;

// BGRX rows converted to I420 planes, stripe by stripe: rows [r0, r1) of `stripe` of `count`,
// each stripe starting on an even row.
struct Planes {
  std::uint8_t *y, *u, *v;
  int strideY, strideUV;
};
void convertStripe(const BgraView& source, const Planes& to, int width, int height, int stripe,
                   int count) {
  // Stripe edges fall on even rows so that no two stripes write the same chroma row, and the last
  // stripe takes the remainder. E.g. height 1080, count 4: stripe 1 converts rows [270, 540) and
  // stripe 3 converts [810, 1080).
  const int r0 = evenDown(height * stripe / count);
  const int r1 = stripe + 1 == count ? height : evenDown(height * (stripe + 1) / count);
  libyuv::ARGBToI420(source.pixels + static_cast<std::ptrdiff_t>(r0) * source.stride, source.stride,
                     to.y + static_cast<std::ptrdiff_t>(r0) * to.strideY, to.strideY,
                     to.u + static_cast<std::ptrdiff_t>(r0 / 2) * to.strideUV, to.strideUV,
                     to.v + static_cast<std::ptrdiff_t>(r0 / 2) * to.strideUV, to.strideUV, width,
                     r1 - r0);
}

}  // namespace

// Helper threads that each take one stripe of a job while the caller takes the first.
class FrameWriter::Stripes {
 public:
  // Helpers take indexes 1..helpers; index 0 is the caller's.
  explicit Stripes(int helpers) {
    for (int i = 0; i < helpers; ++i)
      m_threads.emplace_back([this, index = i + 1] { serve(index); });
  }
  ~Stripes() {
    {
      // Stopping is set under the lock and checked by the wait predicate, so a helper not yet
      // waiting still sees it. Each helper then returns and is joined.
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
      thread.join();
  }

  int threads() const { return static_cast<int>(m_threads.size()) + 1; }

  // Runs work(0) .. work(count - 1) at once, work(0) on the caller's thread; count <= threads().
  void run(int count, const std::function<void(int)>& work) {
    {
      std::lock_guard lock(m_mutex);
      // `work` stays valid for the helpers because run does not return until they finish.
      // m_pending counts only the helpers taking part, while bumping m_job marks a new job even
      // for helpers that will skip it.
      m_work = &work;
      m_count = count;
      m_pending = count - 1;
      ++m_job;
    }
    m_wake.notify_all();
    work(0);
    std::unique_lock lock(m_mutex);
    // m_work is cleared only once no helper can still read it.
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_work = nullptr;
  }

 private:
  void serve(int index) {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* work = nullptr;
      {
        std::unique_lock lock(m_mutex);
        // Each helper wakes once per new job number. One whose index is at or beyond the job's
        // count only records the number and waits again.
        m_wake.wait(lock, [&] { return m_stopping || m_job != seen; });
        if (m_stopping)
          return;
        seen = m_job;
        if (index >= m_count)
          continue;
        work = m_work;
      }
      (*work)(index);
      std::lock_guard lock(m_mutex);
      // Only the last helper to finish wakes the caller.
      if (--m_pending == 0)
        m_done.notify_one();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  const std::function<void(int)>* m_work = nullptr;
  int m_count = 0, m_pending = 0;
  std::uint64_t m_job = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;  // last: they start once everything above exists
};

// With one thread or fewer there is no pool, and every conversion runs on the caller's thread.
FrameWriter::FrameWriter(int threads)
    : m_stripes(threads > 1 ? std::make_unique<Stripes>(threads - 1) : nullptr) {}

FrameWriter::~FrameWriter() = default;

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width),
            y1 = std::min(a.y + a.height, b.y + b.height);
  // Touching or disjoint rectangles give the empty default rectangle: {0,0,10,10} and {10,0,5,5}
  // yield x0 = x1 = 10.
  if (x1 <= x0 || y1 <= y0)
    return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect mapInto(const PixelRect& part, const PixelRect& whole, int frameWidth, int frameHeight) {
  const double sx = static_cast<double>(frameWidth) / whole.width;
  const double sy = static_cast<double>(frameHeight) / whole.height;
  // Corners are rounded rather than sizes, so neighbouring parts map to abutting rectangles. E.g.
  // whole {100,0,1000,500} into a frame 1920 wide: part x 350 lands at lround(250 * 1.92) = 480.
  const int x0 = static_cast<int>(std::lround((part.x - whole.x) * sx));
  const int y0 = static_cast<int>(std::lround((part.y - whole.y) * sy));
  const int x1 = static_cast<int>(std::lround((part.x + part.width - whole.x) * sx));
  const int y1 = static_cast<int>(std::lround((part.y + part.height - whole.y) * sy));
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect letterbox(int width, int height, int frameWidth, int frameHeight) {
  if (width <= 0 || height <= 0)
    return {};
  // The smaller ratio fits both sides. E.g. 1280x1024 into 1920x1080: s = 1.0546875, giving
  // 1350x1080 placed at x 285.
  const double s =
      std::min(static_cast<double>(frameWidth) / width, static_cast<double>(frameHeight) / height);
  const int w = std::min(frameWidth, static_cast<int>(std::lround(width * s)));
  const int h = std::min(frameHeight, static_cast<int>(std::lround(height * s)));
  return {(frameWidth - w) / 2, (frameHeight - h) / 2, w, h};
}

void FrameWriter::write(const BgraView& source, platform::VideoFrame& frame, PixelRect target) {
  // 4:2:0 shares each chroma sample between 2x2 pixels: the target starts and ends on even pixels.
  target.x = evenDown(std::clamp(target.x, 0, frame.width));
  target.y = evenDown(std::clamp(target.y, 0, frame.height));
  // Width and height are limited to what remains right of and below the evened corner. E.g. x 101
  // with width 1719 in a 1920-wide frame gives x 100 and width 1718.
  target.width = evenDown(std::min(target.width, frame.width - target.x));
  target.height = evenDown(std::min(target.height, frame.height - target.y));
  if (target.empty() || source.width <= 0 || source.height <= 0)
    return;
  std::uint8_t* dy = frame.y() + target.y * frame.strideY + target.x;
  std::uint8_t* du = frame.u() + target.y / 2 * frame.strideUV + target.x / 2;
  std::uint8_t* dv = frame.v() + target.y / 2 * frame.strideUV + target.x / 2;
  auto convert = [this](const BgraView& from, const Planes& to) {
    const int most = m_stripes ? m_stripes->threads() : 1;
    // Makes one stripe per 64 rows, at most one per thread: 1080 rows on 4 threads give 4 stripes,
    // while 100 rows give 1.
    const int count = std::clamp(from.height / kLeastStripeRows, 1, most);
    if (count == 1) {
      convertStripe(from, to, from.width, from.height, 0, 1);
      return;
    }
    m_stripes->run(count, [&](int stripe) {
      convertStripe(from, to, from.width, from.height, stripe, count);
    });
  };
  if (source.width == target.width && source.height == target.height) {
    // Straight into the frame the encoder is lent.
    convert(source, {dy, du, dv, frame.strideY, frame.strideUV});
    return;
  }
  const int sw = source.width, sh = source.height;
  // Chroma sizes round up so that an odd source still has a sample for its last column and row.
  const int cw = (sw + 1) / 2, ch = (sh + 1) / 2;
  const std::size_t ySize = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh);
  const std::size_t cSize = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
  // The staging buffer is a member kept across calls, so its capacity is reused by later writes.
  m_staging.resize(ySize + 2 * cSize);
  std::uint8_t* sy = m_staging.data();
  std::uint8_t* su = sy + ySize;
  std::uint8_t* sv = su + cSize;
  convert(source, {sy, su, sv, sw, cw});
  // Scales the whole staged picture bilinearly into the target region of the frame.
  libyuv::I420Scale(sy, sw, su, cw, sv, cw, sw, sh, dy, frame.strideY, du, frame.strideUV, dv,
                    frame.strideUV, target.width, target.height, libyuv::kFilterBilinear);
}

void blendCursor(const CursorImage& cursor, const BgraView& target) {
  // Only the part of the cursor inside the pixels is drawn; a cursor wholly outside gives an empty
  // area and no rows.
  const PixelRect area = intersect({cursor.x, cursor.y, cursor.width, cursor.height},
                                   {0, 0, target.width, target.height});
  for (int row = area.y; row < area.y + area.height; ++row) {
    std::uint8_t* dst = target.pixels + static_cast<std::ptrdiff_t>(row) * target.stride;
    const std::uint32_t* src =
        cursor.argb.data() + static_cast<std::ptrdiff_t>(row - cursor.y) * cursor.width;
    for (int col = area.x; col < area.x + area.width; ++col) {
      const std::uint32_t p = src[col - cursor.x];
      const unsigned a = p >> 24;
      // A fully transparent cursor pixel leaves the pixel below as it is.
      if (a == 0)
        continue;
      std::uint8_t* d = dst + col * 4;
      // `keep` is how much of the pixel below shows through, with the division rounded. E.g. alpha
      // 128, cursor blue 100, pixel blue 200: 100 + (200 * 127 + 127) / 255 = 200. The fourth byte
      // is left unchanged.
      const unsigned keep = 255 - a;
      // Premultiplied: the cursor's colour plus what shows through it.
      d[0] = static_cast<std::uint8_t>((p & 0xFF) + (d[0] * keep + 127) / 255);
      d[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) + (d[1] * keep + 127) / 255);
      d[2] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) + (d[2] * keep + 127) / 255);
    }
  }
}

}  // namespace qel::host::linux_av
