// Handing things to the desktop: an address to its opener, a file to its file manager, and this
// program to a new copy of itself. Each starts a program and does not wait for it (a reaper
// thread collects it when it ends), so the main thread never waits on the desktop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host::linux_system {

// The address scheme of the privacy panes the setup checklist opens.
inline constexpr std::string_view kPrivacyPaneScheme = "x-apple.systempreferences:";

// The first of `names` found on the search path `path` (colon-separated), as an absolute path.
std::optional<std::filesystem::path> findOnPath(const std::vector<std::string>& names,
                                                std::string_view path);

// Starts the program and lets it run on its own; false when it could not be started.
bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Any thread; `searchPath` is the search path programs are looked up on ($PATH).
class DesktopLauncher {
 public:
  explicit DesktopLauncher(std::string searchPath);
  // A privacy pane's address opens the desktop's settings (GNOME's, KDE's, Xfce's, MATE's or
  // Cinnamon's, the first found); any other goes to xdg-open.
  bool openUrl(std::string_view url) const;
  // The file manager's ShowItems over D-Bus, else the file's folder through xdg-open.
  bool reveal(const std::filesystem::path& file) const;
  // /proc/self/exe with this process's arguments.
  bool launchNewInstanceOfSelf() const;

 private:
  std::string m_searchPath;
};

}  // namespace qel::host::linux_system
