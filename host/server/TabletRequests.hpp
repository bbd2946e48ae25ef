// What the tablet asks of the main thread: every message the message table hands there, read
// behind the accepted hello that the table asks for, and carried out by the part it concerns.
//
// Main thread.
#pragma once

#include <functional>

#include "server/ActiveLinkRoad.hpp"
#include "server/ConnectionSession.hpp"
#include "server/FrontApplication.hpp"
#include "server/HeadlessDisplayManager.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "server/SessionMonitor.hpp"
#include "server/StreamControl.hpp"
#include "video/VirtualDisplayController.hpp"

namespace qel::host::server {

class TabletRequests {
 public:
  // Everything given outlives the requests; `monitor` is read when used.
  TabletRequests(const ServerEnvironment& env, video::VirtualDisplayController& virtualDisplay,
                 const SessionMonitor& monitor, ConnectionSession& session, ActiveLinkRoad& input,
                 FrontApplication& frontApp, StreamControl& stream,
                 HeadlessDisplayManager& headlessDisplay, ServerLife life);
  TabletRequests(const TabletRequests&) = delete;
  TabletRequests& operator=(const TabletRequests&) = delete;

  // Set by the application at launch: opens the setup checklist when the tablet asks for it.
  std::function<void()> onOpenSetup;

  // A message of the active link, in arrival order.
  void handleMessage(protocol::MessageType type, const base::Bytes& payload);

 private:
  void requestTCPVideo();
  void selectDisplay(const protocol::SelectDisplayMessage& message);
  void screenInfo(const protocol::ScreenInfoMessage& message);
  void activateApp(const protocol::ActivateAppMessage& message);
  void openSetup(const base::Bytes& payload);

  const ServerEnvironment& m_env;
  video::VirtualDisplayController& m_virtualDisplay;
  const SessionMonitor& m_monitor;
  ConnectionSession& m_session;
  ActiveLinkRoad& m_input;
  FrontApplication& m_frontApp;
  StreamControl& m_stream;
  HeadlessDisplayManager& m_headlessDisplay;
  ServerLife m_life;
};

}  // namespace qel::host::server
