// The verdict on a stream whose first frame has not left: wait, replay the last captured frame
// and wait again, or give up. Pure; the server asks it every frame-rate tick and acts on the
// answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/Types.hpp"
#include "qel/wire_messages.hpp"

namespace qel::host::server {

struct NoVideoWatchdog {
  static constexpr base::Duration kLimit = std::chrono::milliseconds(2500);

  struct State {
    bool isStreaming = false;
    std::optional<base::MonoTime> streamStartTime;
    bool gotFrameSinceStart = false;
    bool hasLastFrame = false;
    // The active source is the whole main display.
    bool onMainDisplay = false;
    // The active source's description.
    std::string sourceDescription;
  };

  enum class Action {
    None,
    // Replay the last frame and allow another kLimit from now (streamStartTime = now).
    Replay,
    // Give up on the main display: stop the capture engine and the encoder, then isStreaming =
    // false and streamStartTime = none, and report. Leaving capture running would let frames flow
    // while the state says nothing streams.
    StopMain,
    // Give up on another source: isStreaming = false and streamStartTime = none, report, then make
    // the main display the active source, which restarts capture there.
    FallBack,
  };

  struct Verdict {
    Action action = Action::None;
    // StopMain and FallBack: what to report.
    std::string lastError;
    std::string noticeText;
    wire::ServerNotice notice;
    // StopMain only: the capture engine and the encoder must be stopped as well.
    bool stopCapture() const { return action == Action::StopMain; }
  };

  static Verdict decide(const State& state, base::MonoTime now);
};

}  // namespace qel::host::server
