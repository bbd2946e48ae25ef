// The applications of a Linux desktop: an app key names the desktop entry of that id (a few Mac
// identifiers of the built-in presets name their Linux counterpart's entry), whose Name and Icon
// describe it; icons come from the icon theme, or from the window's own icon (_NET_WM_ICON) for
// a running application without an entry. The fixed symbols are drawn here.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppCatalog.hpp"
#include "platform/linux/system/DesktopEntries.hpp"

namespace qel::host::linux_x11 {

class XConnection;

// Main thread of a Qt GUI application (theme icons need one; without it only icon files load).
class X11AppCatalog final : public platform::AppCatalog {
 public:
  // `displayName` empty: $DISPLAY; without an X server, running applications have only the
  // icons of their entries.
  X11AppCatalog(std::string displayName, std::vector<linux_system::DesktopEntry> entries);
  ~X11AppCatalog() override;

  std::optional<platform::InstalledApp> installedApp(std::string_view appKey) override;
  std::map<std::int32_t, base::Image> icons(std::span<const platform::RunningApp> apps) override;
  base::Image genericAppIcon() override;
  base::Image symbol(platform::Symbol symbol) override;

 private:
  const linux_system::DesktopEntry* entry(std::string_view appKey) const;
  // A theme icon name or an icon file's path; none when neither gives a picture. Kept per name.
  std::optional<base::Image> namedIcon(const std::string& name);

  std::string m_displayName;
  std::vector<linux_system::DesktopEntry> m_entries;
  std::unique_ptr<XConnection> m_connection;  // opened on first use
  std::map<std::string, std::optional<base::Image>> m_iconsByName;
  // The icons of the windows that spoke for the applications last asked about.
  std::map<std::uint32_t, std::optional<base::Image>> m_iconsByWindow;
};

}  // namespace qel::host::linux_x11
