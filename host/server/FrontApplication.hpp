// The application the tablet works on: the one in front (or the one streamed), which the tablet
// is told of, the input profile that follows it, the running applications, and the profiles the
// tablet and this computer edit, kept in step on both sides.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <qel/wire_messages.hpp>

#include "input/InputInjector.hpp"
#include "ports/ServerPorts.hpp"
#include "profiles/AppMonitor.hpp"
#include "server/ActiveLinkRoad.hpp"
#include "server/ConnectionSession.hpp"
#include "server/ServerEnvironment.hpp"
#include "server/ServerLife.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

class FrontApplication {
 public:
  FrontApplication(const ServerEnvironment& env, ports::ProfileLibraryPort& profiles,
                   input::InputInjector& injector, ConnectionSession& session,
                   ActiveLinkRoad& input, ServerLife life);
  FrontApplication(const FrontApplication&) = delete;
  FrontApplication& operator=(const FrontApplication&) = delete;

  // From here on, edits made on this computer reach the tablet.
  void start();

  // An accepted session: tracking starts, and the injector takes the profile in effect.
  void startTracking();
  // The stream stopped.
  void stopTracking();
  // The application that owns `source`, when one does, is the tablet's.
  void reportSourceApp(const video::CaptureSource& source);
  void sendFrontApp(std::int32_t pid, const std::string& fallbackName);
  // Tells the tablet the system's front application again (a display or area is streamed once
  // more after an application or window).
  void reportSystemFrontApp();
  // Resolves the profile of the application input goes to and hands it to the injector, between
  // the input before and after.
  void applyInputProfile();

  // Sends a profile edited on this computer to the tablet that takes profiles, and makes the
  // injector use what applies now.
  void forwardProfileChange(const wire::ProfileChangedMessage& message, bool sendSnapshot);
  // The tablet's profile messages.
  void handleProfilesSnapshotRequest(const base::Bytes& payload);
  void handleProfileUpsert(const base::Bytes& payload);
  void handleProfileDelete(const base::Bytes& payload);

 private:
  void frontAppChanged(const wire::FrontAppMessage& message);

  const ServerEnvironment& m_env;
  ports::ProfileLibraryPort& m_profiles;
  input::InputInjector& m_injector;
  ConnectionSession& m_session;
  ActiveLinkRoad& m_input;
  ServerLife m_life;

  std::shared_ptr<profiles::AppMonitor> m_appMonitor;
  // None: the "*" profile.
  std::optional<std::string> m_inputAppKey;
};

}  // namespace qel::host::server
