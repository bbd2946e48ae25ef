// A captured picture on its way to the encoder: planar 4:2:0 Y'CbCr, 8 bits, video range (Y
// 16-235), BT.601 matrix. Frames live in a small pool; the last reference to a frame gives its
// memory back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Types.hpp"
#include "platform/ColorMetadata.hpp"

namespace qel::host::platform {

struct VideoFrame {
  int width = 0, height = 0;  // even
  int strideY = 0, strideUV = 0;
  std::vector<std::uint8_t> data;  // Y plane, then U, then V
  ColorMetadata color = captureColorMetadata();
  // When the grab of these pixels started (the frame's pts as delivered) and ended, and when their
  // conversion into the planes ended: the capture's part of the frame's account. A repeat of the
  // frame keeps them.
  base::MonoTime grabStarted{}, grabbed{}, converted{};

  std::uint8_t* y() { return data.data(); }
  std::uint8_t* u() { return y() + planeSizeY(); }
  std::uint8_t* v() { return u() + planeSizeUV(); }
  const std::uint8_t* y() const { return data.data(); }
  const std::uint8_t* u() const { return y() + planeSizeY(); }
  const std::uint8_t* v() const { return u() + planeSizeUV(); }
  std::size_t planeSizeY() const {
    return static_cast<std::size_t>(strideY) * static_cast<std::size_t>(height);
  }
  std::size_t planeSizeUV() const {
    return static_cast<std::size_t>(strideUV) * static_cast<std::size_t>(height / 2);
  }
  // Sizes the planes for `w` x `h` (both even and positive), keeping the memory when it fits.
  void resize(int w, int h);
  // Black: Y 16, Cb and Cr 128.
  void fillBlack();
};

using FrameRef = std::shared_ptr<const VideoFrame>;

// At most `capacity` frames exist at once; a frame whose last reference goes returns to the pool
// and is handed out again, so the steady state allocates nothing. Any thread.
class FramePool {
 public:
  explicit FramePool(std::size_t capacity);
  // A frame of `w` x `h` for writing, or none while all `capacity` frames are held.
  std::shared_ptr<VideoFrame> acquire(int w, int h);
  std::size_t capacity() const { return m_state->capacity; }

 private:
  struct State {
    std::mutex mutex;
    std::size_t capacity = 0;
    std::size_t out = 0;
    std::vector<std::unique_ptr<VideoFrame>> free;
  };
  std::shared_ptr<State> m_state;
};

}  // namespace qel::host::platform
