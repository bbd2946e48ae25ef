// Video compression through libavcodec: a hardware encoder where one opens (NVENC), otherwise
// libx264 for H.264 and, only where software HEVC is allowed, libx265 (it cannot keep up with 60
// frames a second on a small machine). Tuned for real time: no B-frames, sliced threads, one
// sample out per frame in.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/VideoCompression.hpp"

namespace qel::host::linux_av {

struct LibavCompressionOptions {
  bool allowSoftwareHevc = false;
  // Encoder threads of a software encoder, each with a slice of the picture; 0: one for each CPU
  // the process may use, as far as the picture has rows for them.
  int threads = 0;
  // An average rate in bit/s that every compressor keeps in place of the one it is asked for,
  // its most bytes a second scaled alike; 0: as asked. For measurements at another rate than the
  // stream qualities'.
  std::int64_t fixedBitsPerSecond = 0;
};

std::unique_ptr<platform::VideoCompression> makeLibavVideoCompression(
    LibavCompressionOptions options);

// Whether the environment allows software HEVC: QELHOST_ALLOW_SOFTWARE_HEVC=1.
bool softwareHevcAllowedByEnvironment();
// The fixed rate the environment asks for: QELHOST_VIDEO_BITRATE, a positive whole number of
// bit/s; 0 without it or when it is anything else.
std::int64_t fixedBitrateFromEnvironment();

}  // namespace qel::host::linux_av
