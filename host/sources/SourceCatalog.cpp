/*
 * Builds the tablet's source list: windows that pass the pickable test are ordered with the
 * current workspace's first, then one application per owning process is listed in that order, then
 * up to the window limit of windows with titles and workspace labels.
 */
#include "sources/SourceCatalog.hpp"

#include <algorithm>

#include "sources/PickableWindow.hpp"

namespace qel::host::sources {

using platform::ShareableWindow;

protocol::SourceCatalogMessage makeSourceCatalog(const SourceCatalogInputs& inputs) {
  protocol::SourceCatalogMessage catalog;
  catalog.displays = inputs.displays;
  // Without shareable content, only the displays are sent.
  if (!inputs.content)
    return catalog;
  std::vector<const ShareableWindow*> windows;
  for (const auto& window : inputs.content->windows)
    if (isPickableWindow(window, inputs.regularApps, inputs.ownAppKey,
                         inputs.onScreenWindowIDs.contains(window.id)))
      windows.push_back(&window);
  // Stable, so within each group the window system's order is kept.
  std::ranges::stable_partition(windows, [&](const ShareableWindow* window) {
    return inputs.onScreenWindowIDs.contains(window->id);
  });

  std::set<std::int32_t> seen;
  for (const ShareableWindow* window : windows) {
    // One entry per process, taken from its first window in this order, so applications with a
    // window on this workspace come first; applications are not capped by the window limit.
    if (!seen.insert(window->owner->pid).second)
      continue;
    catalog.apps.push_back({.pid = window->owner->pid,
                            .name = window->owner->name,
                            .bundleID = desktopAppKey(*window->owner, inputs.regularApps),
                            .iconPNG = std::nullopt});
  }
  // Only the windows are capped; with 60 pickable, the first 48 are listed.
  const std::size_t count = std::min(windows.size(), kCatalogWindowLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const ShareableWindow& window = *windows[i];
    const std::string& title = window.title.value_or("");
    // A missing or empty title falls back to the application's name.
    catalog.windows.push_back({.windowID = window.id,
                               .ownerPID = window.owner->pid,
                               .title = title.empty() ? window.owner->name : title,
                               .appName = window.owner->name,
                               .bundleID = desktopAppKey(*window.owner, inputs.regularApps),
                               .thumbJPEG = std::nullopt,
                               .spaceLabel = inputs.onScreenWindowIDs.contains(window.id)
                                                 ? "This Desktop"
                                                 : "Other Desktops"});
  }
  return catalog;
}

}  // namespace qel::host::sources
