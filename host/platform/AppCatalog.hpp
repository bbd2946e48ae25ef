// The applications installed on this computer and their icons: what names an app key for people
// (its installed name and icon), the icon of a running application, and the few fixed images the
// profile list draws for keys that name no application here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Types.hpp"
#include "platform/Workspace.hpp"

namespace qel::host::platform {

struct InstalledApp {
  std::string displayName;
  base::Image icon;  // the generic application icon when the application has none of its own
};

// The fixed images, drawn to be tinted like text.
enum class Symbol : unsigned char {
  everyApp,    // a grid of four squares: every application without a profile of its own
  windowsApp,  // a computer: an application of the other desktop system
};

// Main thread.
class AppCatalog {
 public:
  virtual ~AppCatalog() = default;
  // The application installed under `appKey`; none when none is.
  virtual std::optional<InstalledApp> installedApp(std::string_view appKey) = 0;
  // The icons of running applications, by process id; one without an icon is missing. Asked
  // together, they cost one look at the windows, not one each.
  virtual std::map<std::int32_t, base::Image> icons(std::span<const RunningApp> apps) = 0;
  // The icon of one running application; none when it has none.
  std::optional<base::Image> icon(const RunningApp& app) {
    auto found = icons({&app, 1});
    if (found.empty())
      return std::nullopt;
    return std::move(found.begin()->second);
  }
  // The icon of an application that has none of its own.
  virtual base::Image genericAppIcon() = 0;
  // Empty when it cannot be drawn.
  virtual base::Image symbol(Symbol symbol) = 0;
};

}  // namespace qel::host::platform
