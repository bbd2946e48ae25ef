#include "sources/SourceCatalog.hpp"

#include <algorithm>
#include <string_view>

namespace qel::host::sources {
namespace {

using platform::ShareableWindow;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Of an ordinary application (`owner` in `inputs.regularApps`).
const std::string& appKeyOf(const platform::ShareableApp& owner,
                            const SourceCatalogInputs& inputs) {
  const std::string& named = inputs.regularApps.at(owner.pid);
  return named.empty() ? owner.appKey : named;
}

// Worth offering: an ordinary window of an ordinary application other than this program, large
// enough to work in, with a title or, untitled, large and in sight.
bool eligible(const ShareableWindow& window, const SourceCatalogInputs& inputs) {
  if (window.layer != 0)
    return false;
  if (!(window.frame.width >= 120 && window.frame.height >= 80))
    return false;
  if (!window.owner || !inputs.regularApps.contains(window.owner->pid))
    return false;
  if (inputs.ownAppKey && appKeyOf(*window.owner, inputs) == *inputs.ownAppKey)
    return false;
  if (!trimmed(window.title.value_or("")).empty())
    return true;
  return inputs.onScreenWindowIDs.contains(window.id) && window.frame.width >= 320 &&
         window.frame.height >= 240;
}

}  // namespace

protocol::SourceCatalogMessage makeSourceCatalog(const SourceCatalogInputs& inputs) {
  protocol::SourceCatalogMessage catalog;
  catalog.displays = inputs.displays;
  if (!inputs.content)
    return catalog;
  std::vector<const ShareableWindow*> windows;
  for (const auto& window : inputs.content->windows)
    if (eligible(window, inputs))
      windows.push_back(&window);
  std::ranges::stable_partition(windows, [&](const ShareableWindow* window) {
    return inputs.onScreenWindowIDs.contains(window->id);
  });

  std::set<std::int32_t> seen;
  for (const ShareableWindow* window : windows) {
    if (!seen.insert(window->owner->pid).second)
      continue;
    catalog.apps.push_back({.pid = window->owner->pid,
                            .name = window->owner->name,
                            .bundleID = appKeyOf(*window->owner, inputs),
                            .iconPNG = std::nullopt});
  }
  const std::size_t count = std::min(windows.size(), kCatalogWindowLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const ShareableWindow& window = *windows[i];
    const std::string& title = window.title.value_or("");
    catalog.windows.push_back({.windowID = window.id,
                               .ownerPID = window.owner->pid,
                               .title = title.empty() ? window.owner->name : title,
                               .appName = window.owner->name,
                               .bundleID = appKeyOf(*window.owner, inputs),
                               .thumbJPEG = std::nullopt,
                               .spaceLabel = inputs.onScreenWindowIDs.contains(window.id)
                                                 ? "This Desktop"
                                                 : "Other Spaces"});
  }
  return catalog;
}

}  // namespace qel::host::sources
