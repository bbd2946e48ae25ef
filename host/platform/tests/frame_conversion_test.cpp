// The conversion from X's pixels to the encoder's planes: shared among threads in stripes of rows,
// it writes exactly what one thread writes, straight into the frame or scaled into part of it.
#include "platform/linux/av/FrameConversion.hpp"

#include <gtest/gtest.h>

#include <random>

namespace qel::host::platform {
namespace {

struct Picture {
  std::vector<std::uint8_t> bytes;
  linux_av::BgraView view;
};

Picture noise(int width, int height, unsigned seed) {
  Picture p;
  const int stride = width * 4 + 12;  // rows wider than the pixels, as X pads them
  p.bytes.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  std::mt19937 random(seed);
  for (auto& byte : p.bytes)
    byte = static_cast<std::uint8_t>(random());
  p.view = {p.bytes.data(), stride, width, height};
  return p;
}

TEST(FrameWriter, StripesOfRowsOnSeveralThreadsWriteWhatOneThreadWrites) {
  struct Case {
    int sourceWidth, sourceHeight, frameWidth, frameHeight;
    linux_av::PixelRect target;
  } cases[] = {
      {642, 482, 642, 482, {0, 0, 642, 482}},   // straight into the frame
      {640, 130, 640, 130, {0, 0, 640, 130}},   // two stripes only: too few rows for more
      {401, 301, 320, 240, {0, 0, 320, 240}},   // scaled, odd sizes
      {300, 300, 320, 240, {40, 0, 240, 240}},  // letterboxed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight));
    const Picture source = noise(c.sourceWidth, c.sourceHeight, 7);
    VideoFrame alone, shared;
    for (auto* frame : {&alone, &shared}) {
      frame->resize(c.frameWidth, c.frameHeight);
      frame->fillBlack();
    }
    linux_av::FrameWriter(1).write(source.view, alone, c.target);
    linux_av::FrameWriter four(4);
    four.write(source.view, shared, c.target);
    EXPECT_TRUE(alone.data == shared.data);
    // The writer's threads serve one conversion after another.
    shared.fillBlack();
    four.write(source.view, shared, c.target);
    EXPECT_TRUE(alone.data == shared.data);
  }
}

}  // namespace
}  // namespace qel::host::platform
