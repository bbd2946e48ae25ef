// Installed applications and icons as a test scripts them; every picture is a small solid image
// whose colour tells which it is.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/AppCatalog.hpp"

namespace qel::host::platform {

// A solid image of `width` x `height` pixels in one opaque colour (0xRRGGBB).
Image solidImage(int width, int height, std::uint32_t rgb);

class SimAppCatalog final : public AppCatalog {
 public:
  static constexpr std::uint32_t kGenericColour = 0x808080;
  static constexpr std::uint32_t kEveryAppColour = 0x0000FF;
  static constexpr std::uint32_t kWindowsAppColour = 0x00FF00;

  // The script.
  void install(std::string appKey, InstalledApp app) {
    m_installed[std::move(appKey)] = std::move(app);
  }
  void uninstall(const std::string& appKey) { m_installed.erase(appKey); }
  // The icon of the running application with `pid`; none: it has none.
  void setIcon(std::int32_t pid, std::optional<Image> icon) { m_icons[pid] = std::move(icon); }
  // How many times installedApp was asked.
  int installedAppLookups() const { return m_lookups; }

  std::optional<InstalledApp> installedApp(std::string_view appKey) override;
  std::map<std::int32_t, Image> icons(std::span<const RunningApp> apps) override;
  Image genericAppIcon() override { return solidImage(16, 16, kGenericColour); }
  Image symbol(Symbol symbol) override;

 private:
  std::map<std::string, InstalledApp, std::less<>> m_installed;
  std::map<std::int32_t, std::optional<Image>> m_icons;
  int m_lookups = 0;
};

}  // namespace qel::host::platform
