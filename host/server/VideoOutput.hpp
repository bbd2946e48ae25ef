// The stream's video output: the main thread's bookkeeping around the frame path. It wires the
// path (frames/FramePath: capture to encoder to its frame sink, which sends by UDP or on the
// link, each frame on the route the connection session publishes); it keeps the frame rate, the
// replays that kick a keyframe out of a still screen, the no-video watchdog, and the host
// statistics every 2 s.
//
// It publishes the frame rate and the host statistics; what ends a stream (the capture stopping
// by itself, the watchdog's verdict) it tells the stream that owns it.
//
// Main thread unless a member says otherwise. The capture and encoder queues call in without
// holding the server: its destructor ends both components before anything they reach goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "frames/FrameSink.hpp"
#include "frames/StatsAccumulator.hpp"
#include "ports/ServerPorts.hpp"
#include "protocol/LinkPayloads.hpp"
#include "runtime/TaskHandle.hpp"
#include "server/ConnectionSession.hpp"
#include "server/KeyframeKicker.hpp"
#include "server/NoVideoWatchdog.hpp"
#include "server/PublishedFields.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "video/CaptureEngine.hpp"
#include "video/VideoEncoder.hpp"
#include "video/VideoUDPSender.hpp"

namespace qel::host::server {

// What the output tells the stream that owns it. Main thread.
class VideoOutputEvents {
 public:
  // The capture engine stopped by itself, with the error that stopped it.
  virtual void captureStopped(std::optional<base::PlatformError> error) = 0;
  // The watchdog gave up on the stream (and stopped the capture when the verdict says so).
  virtual void stoppedForNoVideo(const NoVideoWatchdog::Verdict& verdict) = 0;

 protected:
  ~VideoOutputEvents() = default;
};

class VideoOutput {
 public:
  static constexpr base::Duration kFrameRateTickInterval = std::chrono::seconds(1);

  using Published = PublishedFields<&PublishedState::encodedFPS, &PublishedState::hostStats>;

  // The components of the frame path: capture, encoder (with its queue) and the UDP sender
  // (none: video travels on the link).
  struct Components {
    video::CaptureEngine& capture;
    video::VideoEncoder& encoder;
    runtime::SerialQueue& encoderQueue;
    video::VideoUDPSender* videoUDP;
  };

  // `stream`, told of the ends of a stream, owns the output; everything given outlives it.
  VideoOutput(const ServerEnvironment& env, ports::PermissionMonitorPort& permissions,
              Published published, Components components, ConnectionSession& session,
              VideoOutputEvents& stream, ServerLife life);
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // Wires the frame path and the UDP sender's reports, and starts the frame-rate timer.
  void start();

  // A stream started: the watchdog waits for its first frame from now.
  void armWatchdog();
  // The one place a keyframe kick starts: a still screen delivers no frames, so the last one is
  // replayed until a frame has left. `requestKeyframe` first makes the encoder's next frame a
  // keyframe (the tablet's own request has done that on the network queue already).
  void kickKeyframe(bool requestKeyframe = true);
  // The tablet's request for the packets of a frame it missed; nothing when video is not on UDP.
  void retransmit(const protocol::NackRequest& request);
  // The host statistics of an accepted session.
  void startStats();
  void stopStats();
  // Any thread: frames refused by a congested link and the latency of those that left.
  frames::StatsAccumulator& statistics() { return *m_stats; }

 private:
  // A frame was handed to a transport or refused.
  void noteFrameSent();
  void wireFramePath();
  void wireUDPSender();
  void frameRateTick();
  void noVideoWatchdog();
  void statsTick();

  const ServerEnvironment& m_env;
  ports::PermissionMonitorPort& m_permissions;
  Published m_model;
  Components m_components;
  ConnectionSession& m_session;
  VideoOutputEvents& m_stream;
  ServerLife m_life;
  runtime::Logger m_log;

  // Frames handed to a transport this second, and in all.
  std::int64_t m_fpsCounter = 0;
  std::uint64_t m_encodedFrameCount = 0;
  // When the running stream started; none once the watchdog gave up on it.
  std::optional<base::MonoTime> m_streamStartTime;
  bool m_gotFrameSinceStart = false;
  std::unique_ptr<KeyframeKicker> m_keyframeKicker;
  std::unique_ptr<runtime::RepeatingTimer> m_fpsTimer;
  std::unique_ptr<runtime::RepeatingTimer> m_statsTimer;
  // Shared with the UDP sender's report of each frame sent, which may come from the network
  // queue while the server goes.
  std::shared_ptr<frames::StatsAccumulator> m_stats = std::make_shared<frames::StatsAccumulator>();
  // Encoder queue once wired; the encoder ends before it goes.
  std::unique_ptr<frames::FrameSink> m_sink;
};

}  // namespace qel::host::server
