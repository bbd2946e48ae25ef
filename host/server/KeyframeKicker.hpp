// Recovery for a keyframe that was asked for while the screen stands still: a still screen
// delivers no frames, so the forced keyframe would never be made. After each wait of the schedule
// the last captured frame is handed to the encoder again, until a frame has gone out since the
// kick or the stream stops. A new kick starts the schedule over.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/Executor.hpp"
#include "runtime/Logger.hpp"
#include "runtime/TaskHandle.hpp"

namespace qel::host::server {

// Main thread.
class KeyframeKicker {
 public:
  // Each wait counts from the end of the previous one: replays about 120, 470, 1270 and 2770 ms
  // after the kick.
  static constexpr std::array<base::Duration, 4> kWaits{
      std::chrono::milliseconds(120), std::chrono::milliseconds(350),
      std::chrono::milliseconds(800), std::chrono::milliseconds(1500)};

  // Every hook is called on the main thread and must be set.
  struct Hooks {
    std::function<bool()> isStreaming;
    // Frames handed to a transport so far.
    std::function<std::uint64_t()> encodedFrameCount;
    // Hands the last captured frame to the encoder again (queued on the capture output queue).
    std::function<void()> replayLastFrame;
  };

  KeyframeKicker(runtime::Executor& main, runtime::Logger log, Hooks hooks);
  // Ends a running schedule; no hook is called after it.
  ~KeyframeKicker();
  KeyframeKicker(const KeyframeKicker&) = delete;
  KeyframeKicker& operator=(const KeyframeKicker&) = delete;

  // A keyframe was asked for: ends a running schedule and starts a new one, measured from the
  // frames that have gone out until now.
  void kick();
  // Ends a running schedule.
  void cancel();
  bool running() const;

 private:
  struct Shared;
  void step(std::uint64_t run, std::size_t index, std::uint64_t baseline);

  runtime::Executor& m_main;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace qel::host::server
