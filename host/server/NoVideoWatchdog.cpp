/*
 * Gives a verdict of none until a stream has run past kLimit without a frame. After that it
 * replays when a last frame exists. Otherwise it reports failure: a stop for the main display, or
 * a fall-back for any other source.
 */
#include "server/NoVideoWatchdog.hpp"

#include "qel/constants.hpp"

namespace qel::host::server {

NoVideoWatchdog::Verdict NoVideoWatchdog::decide(const State& state, base::MonoTime now) {
  // The limit is strict: at exactly 2500 ms after the start it still waits, while at 2501 ms it
  // acts.
  if (!state.isStreaming || !state.streamStartTime || state.gotFrameSinceStart ||
      now - *state.streamStartTime <= kLimit)
    return {};
  // A replay carries no report; the caller restarts the wait.
  if (state.hasLastFrame) {
    Verdict replay;
    replay.action = Action::Replay;
    return replay;
  }
  // The source's description fills the error text and is also the notice's "name" argument.
  const std::string& d = state.sourceDescription;
  if (state.onMainDisplay)
    return {.action = Action::StopMain,
            .lastError = "The display isn’t producing any video.",
            .noticeText = "No video from the display",
            .notice = wire::ServerNotice::make(std::string(constants::notice_capture_failed()),
                                               {{"name", d}})};
  return {.action = Action::FallBack,
          .lastError = "“" + d + "” isn’t producing any video — showing the full display.",
          .noticeText = "Couldn’t stream “" + d + "” — showing the full display",
          .notice = wire::ServerNotice::make(std::string(constants::notice_capture_fell_back()),
                                             {{"name", d}})};
}

}  // namespace qel::host::server
