// Turns captured frames into a real-time HEVC stream, or H.264 where no HEVC compressor can be
// had. One compressor at a time, made for the capture's pixel size; the parameter sets the
// tablet's decoder needs are announced in a VideoConfig whenever they change. A generation number
// keeps the output of a compressor that has been replaced or dropped from reaching the owner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/VideoCompression.hpp"
#include "platform/VideoFrame.hpp"
#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "video/EncodedFrame.hpp"

namespace qel::host::video {

class VideoEncoder {
 public:
  using Output = EncoderOutput;
  using EncoderInfo = platform::EncoderInfo;

  static constexpr std::int64_t kInitialBitrate = 30'000'000;
  static constexpr int kFrameRate = 60;
  static constexpr int kMaxKeyFrameInterval = 600;  // frames
  static constexpr double kMaxKeyFrameIntervalSeconds = 10;
  static constexpr int kMaxFrameQP = 44;

  // `queue` ("qelhost.encoder") carries every change of the encoder, the compressor's work and
  // onEncodedFrame; `compression` is asked only there. Log lines go to `logs`.
  VideoEncoder(platform::VideoCompression& compression, runtime::Executor& queue,
               runtime::LogSink& logs);
  // Not on the queue. No onEncodedFrame call starts after it returns.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Set once by the owner before the first frame; called on the queue once per frame that
  // leaves, with the frame's VideoConfig when its parameter sets are news to the tablet.
  std::function<void(Output)> onEncodedFrame;
  // Set once by the owner before the first frame; called on the queue as each frame handed to
  // encode starts its turn: the next frame is wanted by `readyBy`, when this one is expected to
  // be encoded (as long as encoding takes what it took lately). The capture can then grab the
  // next picture just in time instead of having it wait.
  std::function<void(base::MonoTime readyBy)> onFrameWanted;
  // Set by the owner, never called: no long-term reference frame is ever marked.
  std::function<void(std::int64_t token, double pts)> onLTRFrame;

  // On the queue (the caller dispatches synchronously). A compressor for `width` x `height`; for
  // the size of the live compressor nothing changes.
  void prepare(std::int64_t width, std::int64_t height);
  // On the queue (the caller dispatches synchronously). Drops the compressor; output still on
  // its way from it is dropped too.
  void invalidate();

  // Any thread; each queues a job. `pts` is the frame's time on the host clock. A frame that a
  // newer one of the same size already waits behind when its job runs is not encoded: a
  // compressor that falls behind the capture encodes the newest picture, not a queue of old ones.
  void encode(platform::FrameRef frame, base::MonoTime pts);
  // The next frame submitted is a keyframe. Several requests before it give one keyframe.
  void requestKeyframe();
  // The tablet asked for a keyframe: the same as requestKeyframe.
  void forceKeyframe();
  // A new tablet: the next keyframe announces its parameter sets again.
  void reset();
  // The average bit rate aimed at, in bits per second, applied to the live compressor (and to
  // every later one); at most a sixth of it in bytes in any one second.
  void applyBitrate(std::int64_t bitsPerSecond);
  // The tablet's acknowledgement of a long-term reference frame: nothing depends on it.
  void ackLTR(std::int64_t token);

  // Any thread. Hardware flag and name of the current compressor.
  EncoderInfo encoderInfo() const;

  // The most bytes in any one second for an average of `bitsPerSecond`: four thirds of the
  // average rate.
  static std::int64_t dataRateLimit(std::int64_t bitsPerSecond) { return bitsPerSecond / 6; }

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace qel::host::video
