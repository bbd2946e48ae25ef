// Installed applications and icons as a test scripts them; every picture is a small solid image
// whose colour tells which it is.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/AppCatalog.hpp"

namespace qel::host::doubles {

// A solid image of `width` x `height` pixels in one opaque colour (0xRRGGBB).
base::Image solidImage(int width, int height, std::uint32_t rgb);

class SimAppCatalog final : public platform::AppCatalog {
 public:
  static constexpr std::uint32_t kGenericColour = 0x808080;
  static constexpr std::uint32_t kEveryAppColour = 0x0000FF;
  static constexpr std::uint32_t kWindowsAppColour = 0x00FF00;

  // The script.
  void install(std::string appKey, platform::InstalledApp app) {
    m_installed[std::move(appKey)] = std::move(app);
  }
  void uninstall(const std::string& appKey) { m_installed.erase(appKey); }
  // The icon of the running application with `pid`; none: it has none.
  void setIcon(std::int32_t pid, std::optional<base::Image> icon) {
    m_icons[pid] = std::move(icon);
  }
  // How many times installedApp was asked.
  int installedAppLookups() const { return m_lookups; }

  std::optional<platform::InstalledApp> installedApp(std::string_view appKey) override;
  std::map<std::int32_t, base::Image> icons(std::span<const platform::RunningApp> apps) override;
  base::Image genericAppIcon() override { return solidImage(16, 16, kGenericColour); }
  base::Image symbol(platform::Symbol symbol) override;

 private:
  std::map<std::string, platform::InstalledApp, std::less<>> m_installed;
  std::map<std::int32_t, std::optional<base::Image>> m_icons;
  int m_lookups = 0;
};

}  // namespace qel::host::doubles
