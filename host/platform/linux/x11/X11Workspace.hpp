// The applications of an X desktop: the processes that own client windows, named by the app key
// convention of DesktopEntries.hpp. The front one is the owner of the window manager's active
// window (_NET_ACTIVE_WINDOW), or without a window manager of the focused top-level window.
// Activation follows the active window's property, launches and ends follow the client list.
//
// What names a window's application (its class, owner, type, declared id) is read once per window
// and kept: a second connection listens to the root and to every window known, and forgets a
// window when it goes or changes one of those properties. A change of the window list therefore
// costs the list and the windows that are new, not every window again.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Workspace.hpp"
#include "platform/linux/system/DesktopEntries.hpp"
#include "platform/linux/system/DesktopLauncher.hpp"
#include "platform/linux/x11/XConnection.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::linux_x11 {

// Main thread (its X connections belong to the main thread).
class X11Workspace final : public platform::Workspace {
 public:
  // `displayName` empty: $DISPLAY. Without an X server every answer is empty. The desktop
  // entries are read once, here.
  X11Workspace(std::string displayName, runtime::Executor& main);
  X11Workspace(std::string displayName, runtime::Executor& main,
               std::vector<linux_system::DesktopEntry> entries);
  ~X11Workspace() override;

  bool connected() const { return m_connection != nullptr; }

  std::optional<platform::RunningApp> frontmostApplication() override;
  std::vector<platform::RunningApp> runningApplications() override;
  std::optional<platform::RunningApp> application(std::int32_t pid) override;
  std::vector<platform::RunningApp> applications(std::string_view appKey) override;
  bool activate(std::int32_t pid) override;
  // Reports changes seen after the call (the first report compares with the state at the call).
  base::Subscription observe(platform::WorkspaceEvents events) override;
  bool openUrl(std::string_view url) override { return m_launcher.openUrl(url); }
  bool revealInFileManager(const std::filesystem::path& file) override {
    return m_launcher.reveal(file);
  }
  bool launchNewInstanceOfSelf() override { return m_launcher.launchNewInstanceOfSelf(); }

 private:
  struct KnownWindow;
  struct Watch;
  // The windows that can show, front to back, each as known (read now when it was not).
  std::vector<const KnownWindow*> knownWindows();
  std::optional<std::int32_t> frontPid();
  void changed(bool clientsChanged);

  std::string m_displayName;
  runtime::Executor& m_main;
  std::vector<linux_system::DesktopEntry> m_entries;
  linux_system::DesktopLauncher m_launcher{std::getenv("PATH") ? std::getenv("PATH") : ""};
  std::unique_ptr<XConnection> m_connection;
  std::shared_ptr<Watch> m_watch;
};

}  // namespace qel::host::linux_x11
