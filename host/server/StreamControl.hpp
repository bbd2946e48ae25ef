// The stream: which source is streamed (the active source, the tablet's source choice, the
// catalog it chooses from, the displays it is offered), the stream's start and stop, the fall-back
// to the main display, the display kept awake for a session, and the video output. It alone
// publishes whether the stream runs, the active source and the displays; the parts that end a
// capture themselves (the watchdog, the headless display) tell it.
//
// Main thread. What it asks of the display standing in for a missing screen (made after it) goes
// through the `HeadlessScreen` given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/ServerPorts.hpp"
#include "server/ActiveLinkRoad.hpp"
#include "server/ConnectionSession.hpp"
#include "server/FrontApplication.hpp"
#include "server/NoVideoWatchdog.hpp"
#include "server/PublishedFields.hpp"
#include "server/SelectSourceMapper.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/VideoOutput.hpp"
#include "video/CaptureEngine.hpp"
#include "video/HeadlessSupport.hpp"
#include "video/VideoEncoder.hpp"
#include "video/VideoUDPSender.hpp"
#include "video/VirtualDisplayController.hpp"

namespace qel::host::server {

// The display made for a computer without a screen, as the stream sees it. Main thread.
class HeadlessScreen {
 public:
  // Whether the virtual display stands in for a missing screen: the stream's end keeps it.
  virtual bool headlessDisplayActive() const = 0;
  // The computer's screens changed (after the display list was read again).
  virtual void screensChanged() = 0;

 protected:
  HeadlessScreen() = default;
  HeadlessScreen(const HeadlessScreen&) = default;
  HeadlessScreen& operator=(const HeadlessScreen&) = default;
  ~HeadlessScreen() = default;
};

class StreamControl final : private VideoOutputEvents {
 public:
  using Published = PublishedFields<&PublishedState::isStreaming, &PublishedState::activeSource,
                                    &PublishedState::displays, &PublishedState::encodedFPS,
                                    &PublishedState::hostStats>;

  // The components the stream drives: capture and encoder (with the encoder's queue), the
  // virtual displays, the headless support's display-sleep assertion, and the UDP sender (none:
  // video travels on the link).
  struct Components {
    video::CaptureEngine& capture;
    video::VideoEncoder& encoder;
    runtime::SerialQueue& encoderQueue;
    video::VirtualDisplayController& virtualDisplay;
    video::HeadlessSupport& headless;
    video::VideoUDPSender* videoUDP;
  };

  // The ports the stream uses: the permissions a declined capture refreshes, and the Fit button
  // a stopped stream hides.
  struct Ports {
    ports::PermissionMonitorPort& permissions;
    ports::FitButtonPort& fitButton;
  };

  // Everything given outlives the stream. The active source is the main display from here on.
  StreamControl(const ServerEnvironment& env, Ports ports, Published published,
                Components components, ConnectionSession& session, ActiveLinkRoad& input,
                FrontApplication& frontApp, HeadlessScreen& headless, ServerLife life);
  StreamControl(const StreamControl&) = delete;
  StreamControl& operator=(const StreamControl&) = delete;

  // Lists the displays, starts the video output (the frame path and its timers) and follows the
  // computer's screens.
  void start();
  // Reads the computer's displays again, publishes them and tells the tablet.
  void refreshDisplays();

  // Makes `source` the active source; once a tablet's hello is accepted the stream restarts on it.
  void setActiveSource(video::CaptureSource source);
  // Asynchronous: `done` runs once this start has ended (started, failed, or absorbed by a start
  // still running).
  void startStreaming(video::CaptureSource source, std::function<void()> done = {});
  // Starts the stream again on the active source.
  void restart(std::function<void()> done = {});
  // Asynchronous: `done` runs once capture and encoder have stopped.
  void stopStreaming(std::function<void()> done = {});
  // Points the active source at the main display, quietly: no restart, no server state.
  void fallBackToMainDisplay();
  // Points the active source and the streamed display at display `id`, as quietly; whoever does
  // it starts the stream.
  void showDisplayQuietly(std::uint32_t id);
  // The tablet's source choice.
  void selectSource(const protocol::SelectSourceMessage& message);
  // Answers the tablet's request for the source catalog.
  void sendSourceCatalog();
  void streamApp(std::int32_t pid, std::optional<std::string> bundleID, std::string name);
  void streamPickedWindow(video::CaptureSource::WindowTarget target);
  // Fits the window now when auto-fit is on, then streams it a moment later.
  void pickWindow(const video::CaptureSource::WindowTarget& target);

  // An accepted session keeps the display awake; its end lets it sleep and stops the stream.
  void sessionBegan();
  void sessionEnded();
  // The display streamed whole; none while nothing streams or another source does.
  std::optional<std::uint32_t> streamedDisplay() const { return m_activeDisplayID; }

  // Another part stopped the capture (the headless display when it drops the display streamed).
  void stoppedElsewhere();

  VideoOutput& video() { return m_video; }

 private:
  // What the video output tells of the stream's end (VideoOutput.hpp).
  void captureStopped(std::optional<base::PlatformError> error) override;
  void stoppedForNoVideo(const NoVideoWatchdog::Verdict& verdict) override;

  void streamStarted(const video::CaptureSource& source);
  void streamFailed(const video::CaptureSource& source, const base::PlatformError& error);
  std::vector<SelectSourceMapper::DisplayBounds> displayBounds();
  void observeScreenParameters();
  void screenParametersChanged();

  const ServerEnvironment& m_env;
  Ports m_ports;
  Published m_model;
  Components m_components;
  ConnectionSession& m_session;
  ActiveLinkRoad& m_input;
  FrontApplication& m_frontApp;
  HeadlessScreen& m_headless;
  ServerLife m_life;
  runtime::Logger m_log;
  VideoOutput m_video;

  bool m_isStartingStream = false;
  // Capture starts that failed since the last success.
  std::int64_t m_captureFailureCount = 0;
  std::optional<std::uint32_t> m_activeDisplayID;
  // Made on the first catalog request: the window list is not read on the main thread.
  runtime::SerialQueue* m_catalogQueue = nullptr;
  base::Subscription m_screenParameters;
};

}  // namespace qel::host::server
