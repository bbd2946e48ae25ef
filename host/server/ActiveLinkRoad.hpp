// The tablet's input on its way to this computer: the fast path that takes every message of the
// active link on the network queue, the activation that brings the streamed application forward
// first, the content rectangle pen points are placed into, the watch over a streamed window, and
// auto-fit, which shapes that window to the tablet.
//
// Main thread unless a member says otherwise. The fast path's news for the main thread that
// belongs to parts made after the road (a keyframe kick, the control messages, a streamed window's
// new size) goes to the `ActiveLinkRoadEvents` given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "input/InputInjector.hpp"
#include "server/ActivationGate.hpp"
#include "server/ActiveLinkFastPath.hpp"
#include "server/AutoFit.hpp"
#include "server/ConnectionSession.hpp"
#include "server/ContentRectKeeper.hpp"
#include "server/ContentRectShare.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/SourceTracker.hpp"
#include "video/VideoEncoder.hpp"

namespace qel::host::server {

// What the active link road hands on, on the main thread, to the parts made after it.
class ActiveLinkRoadEvents {
 public:
  // The tablet asked for a keyframe; the encoder has been told on the network queue.
  virtual void keyframeAsked() = 0;
  // A message of the active link that the main thread handles, in arrival order.
  virtual void controlMessage(protocol::MessageType type, const base::Bytes& payload) = 0;
  // A streamed window changed its size: the stream starts again at the new size.
  virtual void streamedWindowResized() = 0;

 protected:
  ActiveLinkRoadEvents() = default;
  ActiveLinkRoadEvents(const ActiveLinkRoadEvents&) = default;
  ActiveLinkRoadEvents& operator=(const ActiveLinkRoadEvents&) = default;
  ~ActiveLinkRoadEvents() = default;
};

class ActiveLinkRoad {
 public:
  // Everything given outlives the road; `model` is read when used.
  ActiveLinkRoad(const ServerEnvironment& env, const PublishedModel& model,
                 input::InputInjector& injector, video::VideoEncoder& encoder,
                 ConnectionSession& session, ActiveLinkRoadEvents& events, ServerLife life);
  ActiveLinkRoad(const ActiveLinkRoad&) = delete;
  ActiveLinkRoad& operator=(const ActiveLinkRoad&) = delete;

  // Puts the injector's notice handlers in place, on its queue ahead of any input.
  void start();

  // Network queue. One message of the active link.
  void handleIncoming(protocol::MessageType type, base::Bytes payload);
  // Any thread: what the input path reads of the streamed source.
  ContentRectShare& contentRects() { return m_contentRects; }

  // The tablet's settings, behind the input queued so far.
  void applyClientSettings(const protocol::ClientSettings& settings);
  // The tablet's screen: the pan scale follows, and a window is fitted when auto-fit is on.
  void screenChanged(base::SizeD points);
  // The tablet's auto-fit switch.
  void setAutoFit(bool enabled);
  void wakeDisplays(bool screenLocked) { m_fastPath->wakeDisplays(screenLocked); }
  // Releases whatever the tablet holds down, after the input it sent before.
  void resetInput();
  // The process in front changed: the pen's proximity is announced to it again.
  void frontProcessChanged(std::int32_t pid);

  void updateContentRect();
  void startSourceTracking(const video::CaptureSource& source);
  void stopSourceTracking();
  void updatePanScale();
  void fitNow();
  // A window the user just chose: fitted to the tablet's shape when auto-fit is on, and the
  // resize it causes is not taken for the user's hand for a while.
  void fitWindowForChoice(const video::CaptureSource::WindowTarget& target);
  AutoFit& autoFit() { return *m_autoFit; }

 private:
  void makeFastPath();

  const ServerEnvironment& m_env;
  const PublishedModel& m_model;
  input::InputInjector& m_injector;
  video::VideoEncoder& m_encoder;
  ConnectionSession& m_session;
  ActiveLinkRoadEvents& m_events;
  ServerLife m_life;

  ContentRectShare m_contentRects;
  std::shared_ptr<ActivationGate> m_activationGate;
  std::shared_ptr<ActiveLinkFastPath> m_fastPath;
  std::unique_ptr<ContentRectKeeper> m_contentRectKeeper;
  std::unique_ptr<AutoFit> m_autoFit;
  std::unique_ptr<SourceTracker> m_sourceTracker;
};

}  // namespace qel::host::server
