// Video compression through libavcodec: a hardware encoder where one opens (NVENC), otherwise
// libx264 for H.264 and, only where software HEVC is allowed, libx265 (it cannot keep up with 60
// frames a second on a small machine). Tuned for real time: no B-frames, sliced threads, one
// sample out per frame in.
#pragma once

#include <memory>

#include "platform/VideoCompression.hpp"

namespace qel::host::platform {

struct LibavCompressionOptions {
  bool allowSoftwareHevc = false;
  // Encoder threads of a software encoder; 0 picks by picture size.
  int threads = 0;
};

std::unique_ptr<VideoCompression> makeLibavVideoCompression(LibavCompressionOptions options);

// Whether the environment allows software HEVC: QELHOST_ALLOW_SOFTWARE_HEVC=1.
bool softwareHevcAllowedByEnvironment();

}  // namespace qel::host::platform
