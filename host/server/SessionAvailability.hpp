// The server's answer to the session's availability: while the desktop's picture cannot be seen
// (screen locked, login window, displays asleep) encoded video is held back; when it can be seen
// again the stream restarts after a short pause, with a keyframe, for the tablet that was being
// served. Every change also reaches the tablet as a fresh server state.
//
// Owned by the server, which hands it the few operations it needs as hooks.
#pragma once

#include <functional>
#include <memory>

#include "platform/DesktopSessionEvents.hpp"
#include "runtime/Executor.hpp"
#include "server/SessionMonitor.hpp"

namespace qel::host::server {

// Main thread.
class SessionAvailability {
 public:
  // The pause before a stream restarts once the session is usable again.
  static constexpr base::Duration kResumeDelay = std::chrono::milliseconds(500);

  // Every hook is called on the main thread and must be set.
  struct Hooks {
    // While true the video output sends no encoded frames.
    std::function<void(bool suspended)> setVideoSuspended;
    // A tablet's hello has been accepted on the active link.
    std::function<bool()> tabletSessionActive;
    // That tablet's session asked for a stream (streaming is stopped only when it leaves).
    std::function<bool()> streamWanted;
    // Starts the stream on the current source; `done` runs on main when the start has finished,
    // whether it worked or not.
    std::function<void(std::function<void()> done)> startStreaming;
    std::function<void()> requestKeyframe;
    // The replays of the last frame that follow a wanted keyframe.
    std::function<void()> kickKeyframe;
    std::function<void()> sendServerState;
  };

  SessionAvailability(platform::DesktopSessionEvents& events, runtime::Executor& main, Hooks hooks);
  ~SessionAvailability();
  SessionAvailability(const SessionAvailability&) = delete;
  SessionAvailability& operator=(const SessionAvailability&) = delete;

  // Starts the monitor, whose first report may come now, and holds video back from the start
  // when the session is not ready. Once, as the server starts.
  void start();

  // The server state and the tablet's wake request read the monitor.
  const SessionMonitor& monitor() const { return m_monitor; }

 private:
  void availabilityChanged(SessionMonitor::Availability availability);
  void resumeStreamAfterSession();

  runtime::Executor& m_main;
  Hooks m_hooks;
  SessionMonitor m_monitor;
  // Pauses and starts still under way hold this weakly and do nothing once it has gone.
  std::shared_ptr<SessionAvailability*> m_self;
};

}  // namespace qel::host::server
