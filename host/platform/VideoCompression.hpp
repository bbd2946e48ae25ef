// Compressing captured frames into H.264 or HEVC: a factory of compressors, each made for one
// codec and one picture size, tuned for real time (no frame reordering, a sample per frame as
// soon as it is encoded).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Types.hpp"
#include "platform/ColorMetadata.hpp"
#include "platform/VideoFrame.hpp"

namespace qel::host::platform {

enum class Codec : unsigned char { Hevc, H264 };

struct CompressorConfig {
  Codec codec = Codec::H264;
  int width = 0, height = 0;  // pixels, even
  int fps = 60;               // expected
  std::int64_t bitsPerSecond = 0;
  std::int64_t maxBytesPerSecond = 0;  // in any one second
  int maxKeyInterval = 600;            // frames between keyframes at most
  double maxKeyIntervalSeconds = 10;   // seconds of pts between keyframes at most
  int maxQp = 44;                      // no frame is quantised more coarsely
  bool operator==(const CompressorConfig&) const = default;
};

struct CompressedSample {
  // NAL units, each preceded by its length in 4 bytes, most significant byte first; no start
  // codes.
  base::Bytes data;
  bool keyframe = false;
  double pts = 0;  // as submitted
  // Keyframes: the stream's parameter sets in NAL order (H.264: SPS, PPS; HEVC: VPS, SPS, PPS),
  // each one NAL unit without start code or length.
  std::optional<std::vector<base::Bytes>> parameterSets;
};

struct EncoderInfo {
  bool hardware = false;
  std::string name;  // "H.264 (libx264)"
  bool operator==(const EncoderInfo&) const = default;
};

// Receives each compressed frame, or the error that lost one.
using SampleHandler = std::function<void(base::Result<CompressedSample>)>;

// Every call on one queue (the encoder's); the handler given at creation runs there too, during
// submit or later, never after the compressor is gone.
class Compressor {
 public:
  virtual ~Compressor() = default;
  // Compresses one frame of the configured size; false when it was refused (another size, an
  // encoder error). The frame is read in place, not copied first; an encoder that needs it after
  // the call keeps the reference. A forced keyframe is one a decoder can start from.
  virtual bool submit(FrameRef frame, double pts, bool forceKeyframe) = 0;
  // The average rate and the most bytes in any one second. A compressor that cannot change them
  // while it runs keeps its rate until the next compressor.
  virtual void setRate(std::int64_t bitsPerSecond, std::int64_t maxBytesPerSecond) = 0;
  // Tags the frames that follow with this colour description (absent members: unspecified).
  // The error's code is the encoder's status.
  virtual base::Result<void> setColor(const ColorMetadata& color) = 0;
  virtual EncoderInfo info() const = 0;
};

class VideoCompression {
 public:
  virtual ~VideoCompression() = default;
  // On the encoder queue. Fails when no encoder of that codec can be had for that size.
  virtual base::Result<std::unique_ptr<Compressor>> create(const CompressorConfig& config,
                                                           SampleHandler output) = 0;
};

}  // namespace qel::host::platform
