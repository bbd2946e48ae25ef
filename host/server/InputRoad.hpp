// The tablet's input on its way to this computer: the fast path that takes every message of the
// active link on the network queue, the activation that brings the streamed application forward
// first, the content rectangle pen points are placed into, the watch over a streamed window, and
// auto-fit, which shapes that window to the tablet.
//
// Main thread unless a member says otherwise. The fast path's news for the main thread that
// belongs elsewhere (a keyframe kick, the control messages) goes up through Hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "server/ActivationGate.hpp"
#include "server/AutoFit.hpp"
#include "server/ConnectionSession.hpp"
#include "server/ContentRectKeeper.hpp"
#include "server/ContentRectShare.hpp"
#include "server/InputFastPath.hpp"
#include "server/ServerComponents.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/ServerModel.hpp"
#include "server/SourceTracker.hpp"

namespace qel::host::server {

class InputRoad {
 public:
  struct Hooks {
    // The tablet asked for a keyframe; the encoder has been told on the network queue.
    std::function<void()> kickKeyframe;
    // A message of the active link that the main thread handles, in arrival order.
    std::function<void(protocol::MessageType, const platform::Bytes&)> handleMessage;
    // A streamed window changed its size: the stream starts again at the new size.
    std::function<void()> restartStream;
  };

  InputRoad(const ServerEnvironment& env, PublishedModel& model, ServerComponents& components,
            ConnectionSession& session, ServerLife life);
  InputRoad(const InputRoad&) = delete;
  InputRoad& operator=(const InputRoad&) = delete;

  Hooks hooks;

  // Network queue. One message of the active link.
  void handleIncoming(protocol::MessageType type, platform::Bytes payload);
  // Any thread: what the input path reads of the streamed source.
  ContentRectShare& contentRects() { return m_contentRects; }

  // The tablet's settings, behind the input queued so far.
  void applyClientSettings(const protocol::ClientSettings& settings);
  // The tablet's screen: the pan scale follows, and a window is fitted when auto-fit is on.
  void screenChanged(platform::SizeD points);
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
  PublishedModel& m_model;
  ServerComponents& m_components;
  ConnectionSession& m_session;
  ServerLife m_life;

  ContentRectShare m_contentRects;
  std::shared_ptr<ActivationGate> m_activationGate;
  std::shared_ptr<InputFastPath> m_fastPath;
  std::unique_ptr<ContentRectKeeper> m_contentRectKeeper;
  std::unique_ptr<AutoFit> m_autoFit;
  std::unique_ptr<SourceTracker> m_sourceTracker;
};

}  // namespace qel::host::server
