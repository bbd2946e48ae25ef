/*
 * Sizes frame planes and hands out pooled frames: acquire counts frames out under the shared
 * state's lock and reuses a free frame when there is one, and the returned pointer's deleter puts
 * the frame back and lowers the count.
 */
#include "platform/VideoFrame.hpp"

#include <algorithm>
#include <cstring>

namespace qel::host::platform {

void VideoFrame::resize(int w, int h) {
  width = w;
  height = h;
  strideY = w;
  // Tight strides: a 640x480 frame gets Y stride 640 and chroma stride 320, so 307200 + 2 * 76800
  // = 460800 bytes.
  strideUV = w / 2;
  data.resize(planeSizeY() + 2 * planeSizeUV());
}

void VideoFrame::fillBlack() {
  std::memset(y(), 16, planeSizeY());
  std::memset(u(), 128, 2 * planeSizeUV());
}

FramePool::FramePool(std::size_t capacity) : m_state(std::make_shared<State>()) {
  // Zero becomes 1, so acquire can always hand out a frame.
  m_state->capacity = std::max<std::size_t>(capacity, 1);
}

std::shared_ptr<VideoFrame> FramePool::acquire(int w, int h) {
  std::unique_ptr<VideoFrame> frame;
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->out >= m_state->capacity)
      return nullptr;
    ++m_state->out;
    if (!m_state->free.empty()) {
      frame = std::move(m_state->free.back());
      m_state->free.pop_back();
    }
  }
  if (!frame)
    frame = std::make_unique<VideoFrame>();
  frame->resize(w, h);
  // The pool's state outlives the pool while frames are out; a frame released after the pool is
  // gone is simply freed.
  std::weak_ptr<State> weak = m_state;
  return std::shared_ptr<VideoFrame>(frame.release(), [weak](VideoFrame* released) {
    std::unique_ptr<VideoFrame> owned(released);
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      --state->out;
      state->free.push_back(std::move(owned));
    }
  });
}

}  // namespace qel::host::platform
