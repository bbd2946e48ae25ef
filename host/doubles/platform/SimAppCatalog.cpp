/*
 * Answers catalog queries from maps the test fills, and draws every picture with solidImage.
 */
#include "doubles/platform/SimAppCatalog.hpp"

namespace qel::host::doubles {

// A negative size gives no pixels; each pixel is four bytes, so 0x336699 becomes 33 66 99 FF.
base::Image solidImage(int width, int height, std::uint32_t rgb) {
  base::Image image{width, height, 1.0, {}};
  const auto pixels = static_cast<std::size_t>(width > 0 ? width : 0) *
                      static_cast<std::size_t>(height > 0 ? height : 0);
  image.rgba.reserve(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (const int shift : {16, 8, 0})
      image.rgba.push_back(static_cast<std::uint8_t>((rgb >> shift) & 0xFF));
    image.rgba.push_back(0xFF);
  }
  return image;
}

// Every call counts, found or not.
std::optional<platform::InstalledApp> SimAppCatalog::installedApp(std::string_view appKey) {
  ++m_lookups;
  const auto found = m_installed.find(appKey);
  if (found == m_installed.end())
    return std::nullopt;
  return found->second;
}

std::map<std::int32_t, base::Image> SimAppCatalog::icons(
    std::span<const platform::RunningApp> apps) {
  // Only pids with an icon set, and not set to none, appear in the result.
  std::map<std::int32_t, base::Image> found;
  for (const auto& app : apps)
    if (const auto icon = m_icons.find(app.pid); icon != m_icons.end() && icon->second)
      found[app.pid] = *icon->second;
  return found;
}

// Any symbol other than everyApp gets the windows-app colour.
base::Image SimAppCatalog::symbol(platform::Symbol symbol) {
  return solidImage(16, 16,
                    symbol == platform::Symbol::everyApp ? kEveryAppColour : kWindowsAppColour);
}

}  // namespace qel::host::doubles
