// The program's parts around the server, put together in one place for the program and for the
// tests that run it in their own process. Main thread.
//
// A quit ends them in one order that nothing can outlive: the server first; then every job and
// timer still waiting on the main queue, with whatever it holds (a window's second fit holds
// the server); then the waits of the workers on the outside world (a download); then the
// queues, joined; only then the members, in reverse order, none of whose jobs can run any more
// (the source catalog's job holds the screen capture, the links hold the link types); last, the
// windows they let go of.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/AndroidUsbSupport.hpp"
#include "app/AppWindows.hpp"
#include "app/QelhostDelegate.hpp"
#include "app/ServerSettings.hpp"
#include "app/SourceTools.hpp"
#include "context/HostContext.hpp"
#include "link/TcpListener.hpp"
#include "profiles/ProfileLibrary.hpp"
#include "runtime/QueueProvider.hpp"
#include "runtime/qt/QtMainQueue.hpp"
#include "ui/PermissionMonitor.hpp"

namespace qel::host::app {

class ProgramParts {
 public:
  // `executable`: this program's file, which the permission probe and the setup checklist use;
  // `quit` ends this copy after a relaunch started the next one.
  // The queues and the main queue outlive it; it stops both when it ends.
  ProgramParts(context::HostContext& context, runtime::ThreadQueues& queues,
               runtime::QtMainQueue& main, const runtime::Clock& clock,
               std::optional<std::filesystem::path> executable, std::function<void()> quit);
  ~ProgramParts();
  ProgramParts(const ProgramParts&) = delete;
  ProgramParts& operator=(const ProgramParts&) = delete;

  QelhostDelegate& delegate() { return m_delegate; }
  AppWindows& appWindows() { return m_appWindows; }
  profiles::ProfileLibrary& profiles() { return m_profiles; }
  ui::PermissionMonitor& permissions() { return m_permissions; }
  SourceTools& sourceTools() { return m_sourceTools; }
  AndroidUsbSupport& android() { return m_android; }

 private:
  // A window whose owner ends is deleted once the event under way is over (it may have ended
  // itself from inside its own click); after a quit no event loop runs to do it, so these
  // deletions are made here, once every other member has ended.
  struct DeferredDeletions {
    DeferredDeletions() = default;
    DeferredDeletions(const DeferredDeletions&) = delete;
    DeferredDeletions& operator=(const DeferredDeletions&) = delete;
    ~DeferredDeletions();
  };

  DeferredDeletions m_deferredDeletions;  // first: ends last
  runtime::ThreadQueues& m_queues;
  runtime::QtMainQueue& m_main;
  ui::PermissionMonitor m_permissions;
  profiles::ProfileLibrary m_profiles;
  AndroidUsbSupport m_android;
  link::TcpListeners m_listeners;
  AppWindows m_appWindows;
  SourceTools m_sourceTools;
  ports::ServerPorts m_ports;
  QelhostDelegate m_delegate;
  // Made with the settings window; ends before the delegate's server.
  std::unique_ptr<ServerSettings> m_serverSettings;
};

}  // namespace qel::host::app
