// Captures one source: finds it among what can be captured, works out the pixel size the encoder
// will get, runs the stream and hands every frame to its owner. It keeps the newest frame, so that
// the owner can have it again while the screen is still and no new frames come.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/DisplayCatalog.hpp"
#include "platform/ScreenCapture.hpp"
#include "runtime/Executor.hpp"
#include "video/CaptureSize.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::video {

class CaptureEngine {
 public:
  using OnFrame = std::function<void(platform::FrameRef, base::MonoTime pts)>;
  using OnStopped = std::function<void(std::optional<base::PlatformError>)>;
  using StartDone = std::function<void(std::optional<base::PlatformError>)>;

  static constexpr int kQueueDepth = 5;

  // `outputQueue` ("qelhost.capture") carries the start and stop work, every frame and the last
  // frame; `capture` and `displays` are asked only there.
  CaptureEngine(platform::ScreenCapture& capture, platform::DisplayCatalog& displays,
                runtime::Executor& outputQueue);
  // Stops a running stream. Not on the output queue.
  ~CaptureEngine();
  CaptureEngine(const CaptureEngine&) = delete;
  CaptureEngine& operator=(const CaptureEngine&) = delete;

  // Set once by the owner before the first start; both run on the output queue.
  OnFrame onFrame;
  OnStopped onStopped;
  // Set once by the owner before the first start: each stream delivers its first frame unasked
  // and then one frame for each request (frameRequests), so that a frame is grabbed only when it
  // can be used at once; otherwise frames come at the frame rate while the picture changes.
  bool framesOnRequest = false;

  // Stops what runs, then starts `source`. `longestSide` 0 or less: no limit; `frameRate` > 0.
  // `done` runs on `replyOn` with no error once the stream runs, or with the text to show.
  void start(CaptureSource source, int longestSide, int frameRate, runtime::Executor& replyOn,
             StartDone done);
  // Stops the stream if one runs and forgets the last frame; `done` runs on `replyOn`.
  void stop(runtime::Executor& replyOn, std::function<void()> done);
  // With frames on request, what asks for the running stream's next frame, once the picture has
  // changed, by `readyBy` (see CaptureStream::requestFrame). Any thread; safe to call even after
  // this engine has gone (the encoder's threads asking for their next frame), when it does
  // nothing.
  std::function<void(base::MonoTime readyBy)> frameRequests() const;
  // Hands the last frame to onFrame once more, stamped now, on the output queue.
  void repeatLastFrame();
  // Whether a last frame is held, after everything queued on the output queue before the call.
  // Not on the output queue.
  bool hasLastFrame();
  // Any thread. Moves a running area to `rect` (points on its display); the pixel size stays.
  // Nothing happens unless an area stream runs.
  void moveArea(base::RectD rect);

  // Any thread. Zero until a start gets as far as sizing the stream.
  PixelSize captureSize() const;
  // Any thread. The configuration of the last stream that started.
  std::optional<platform::StreamConfig> streamConfig() const;
  bool isRunning() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace qel::host::video
