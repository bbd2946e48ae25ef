// The desktop entries (.desktop files) installed for the user and the system, and the app key of
// a window by the host's convention: the entry's id named by the window, else the entry whose
// StartupWMClass or basename matches its WM_CLASS class (case-insensitive), else "wmclass." and
// the class in lower case. The fallback always holds a dot, which keeps a Linux application from
// being taken for a Windows executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host::linux_system {

struct DesktopEntry {
  std::string id;    // the path under applications/ with '/' as '-', less ".desktop"
  std::string name;  // in the user's language where the entry has it
  std::optional<std::string> startupWMClass;
  std::optional<std::string> icon;  // a theme icon's name or an icon file's path
  // NoDisplay=true: the desktop lists it in none of its menus (a window manager, an interpreter),
  // though its windows are still named by it.
  bool noDisplay = false;
  bool operator==(const DesktopEntry&) const = default;
};

// $XDG_DATA_HOME (default ~/.local/share) and $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), in that order of precedence.
std::vector<std::filesystem::path> xdgDataDirs();
// Their applications/ folders.
std::vector<std::filesystem::path> desktopEntryDirs();
// Entries found in `dirs`; an id found earlier hides the same id later, and a Hidden one counts as
// deleted. Names in the language of $LC_ALL, $LC_MESSAGES or $LANG (the first one set).
std::vector<DesktopEntry> readDesktopEntries(const std::vector<std::filesystem::path>& dirs);

// `declaredId`: the window's _GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE; `wmClass`: the class
// half of its WM_CLASS. None when the window has neither.
std::optional<std::string> appKeyFor(std::optional<std::string_view> declaredId,
                                     std::optional<std::string_view> wmClass,
                                     const std::vector<DesktopEntry>& entries);

}  // namespace qel::host::linux_system
