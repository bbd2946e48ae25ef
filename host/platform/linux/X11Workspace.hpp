// The applications of an X desktop: the processes that own client windows, named by the app key
// convention of DesktopEntries.hpp. The front one is the owner of the window manager's active
// window (_NET_ACTIVE_WINDOW), or without a window manager of the focused top-level window.
// Activation follows the active window's property, launches and ends follow the client list.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Executor.hpp"
#include "platform/Workspace.hpp"
#include "platform/linux/DesktopEntries.hpp"
#include "platform/linux/DesktopLauncher.hpp"
#include "platform/linux/XConnection.hpp"

namespace qel::host::platform {

// Main thread (its X connection belongs to the main thread).
class X11Workspace final : public Workspace {
 public:
  // `displayName` empty: $DISPLAY. Without an X server every answer is empty. The desktop
  // entries are read once, here.
  X11Workspace(std::string displayName, Executor& main);
  X11Workspace(std::string displayName, Executor& main, std::vector<DesktopEntry> entries);
  ~X11Workspace() override;

  bool connected() const { return m_connection != nullptr; }

  std::optional<RunningApp> frontmostApplication() override;
  std::vector<RunningApp> runningApplications() override;
  std::optional<RunningApp> application(std::int32_t pid) override;
  std::vector<RunningApp> applications(std::string_view appKey) override;
  bool activate(std::int32_t pid) override;
  // Reports changes seen after the call (the first report compares with the state at the call).
  Subscription observe(WorkspaceEvents events) override;
  bool openUrl(std::string_view url) override { return m_launcher.openUrl(url); }
  bool revealInFileManager(const std::filesystem::path& file) override {
    return m_launcher.reveal(file);
  }
  bool launchNewInstanceOfSelf() override { return m_launcher.launchNewInstanceOfSelf(); }

 private:
  struct Watch;
  void changed(bool clientsChanged);

  std::string m_displayName;
  Executor& m_main;
  std::vector<DesktopEntry> m_entries;
  DesktopLauncher m_launcher{std::getenv("PATH") ? std::getenv("PATH") : ""};
  std::unique_ptr<XConnection> m_connection;
  std::shared_ptr<Watch> m_watch;
};

}  // namespace qel::host::platform
