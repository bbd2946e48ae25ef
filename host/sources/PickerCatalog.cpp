// The picker's lists, built from one look at the desktop.
#include <algorithm>
#include <map>

#include "base/UnicodeText.hpp"
#include "sources/PickableWindow.hpp"
#include "sources/PickerModel.hpp"

namespace qel::host::sources {
namespace {

using platform::ShareableWindow;
using Item = PickerModel::Item;

std::string ownerName(const ShareableWindow& window) {
  return window.owner ? window.owner->name : std::string();
}

std::vector<Item> displayItems(const PickerModel::Catalog& catalog) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < catalog.content.displays.size(); ++i) {
    const auto& [id, frame] = catalog.content.displays[i];
    // The localized name comes from the screen list, matched by display id; the two lists can
    // differ.
    const auto screen = std::ranges::find(catalog.screens, id, &platform::DisplayDesc::id);
    Item item;
    item.id = "d" + std::to_string(id);
    // Unmatched displays are numbered from 1 in content order, so the third one reads "Display 3".
    item.title = screen != catalog.screens.end() ? screen->localizedName
                                                 : "Display " + std::to_string(i + 1);
    // Cast to whole numbers before printing, so a 1920.0 by 1080.0 frame reads "1920 × 1080"
    // rather than with to_string's six decimals.
    item.subtitle = std::to_string(static_cast<long long>(frame.width)) + " × " +
                    std::to_string(static_cast<long long>(frame.height));
    item.payload = PickerModel::DisplayPayload{id, frame};
    items.push_back(std::move(item));
  }
  return items;
}

RegularApps regularApps(const PickerModel::Catalog& catalog) {
  RegularApps regular;
  for (const auto& app : catalog.runningApps)
    if (app.policy == platform::ActivationPolicy::Regular)
      regular[app.pid] = app.appKey.value_or("");
  return regular;
}

// The windows with their owners named as the desktop's entries name them (the name App Profiles
// shows), where the desktop has an entry for the application; else as the window names its class.
std::vector<ShareableWindow> withDesktopNames(const PickerModel::Catalog& catalog) {
  std::map<std::int32_t, std::string> names;
  for (const auto& app : catalog.runningApps)
    if (app.localizedName &&
        app.localizedName->find_first_not_of(" \t\n\r\v\f") != std::string::npos)
      names[app.pid] = *app.localizedName;
  // A copy, since owner names are rewritten; listedWindows points into it, so it must outlive
  // those pointers.
  auto windows = catalog.content.windows;
  for (auto& window : windows)
    if (window.owner)
      if (const auto name = names.find(window.owner->pid); name != names.end())
        window.owner->name = name->second;
  return windows;
}

// By application name, letter case aside; within one application the windows in sight first;
// otherwise as the desktop listed them (the sort is stable).
std::vector<const ShareableWindow*> listedWindows(const PickerModel::Catalog& catalog,
                                                  const std::vector<ShareableWindow>& named,
                                                  const RegularApps& regular) {
  std::vector<const ShareableWindow*> windows;
  for (const auto& window : named)
    if (isPickableWindow(window, regular, catalog.ownAppKey, window.onScreen))
      windows.push_back(&window);
  std::ranges::stable_sort(windows, [&](const ShareableWindow* a, const ShareableWindow* b) {
    const auto nameA = ownerName(*a), nameB = ownerName(*b);
    // Equal names compare by sight: true only for in-sight before out-of-sight, so two windows
    // alike in both keep their order; names differing only in case also compare equal below.
    if (nameA == nameB)
      return catalog.onScreenWindowIDs.contains(a->id) &&
             !catalog.onScreenWindowIDs.contains(b->id);
    return base::compareIgnoringCase(nameA, nameB) < 0;
  });
  return windows;
}

std::optional<base::Image> iconOf(const PickerModel::Catalog& catalog, std::int32_t pid) {
  const auto found = catalog.icons.find(pid);
  return found != catalog.icons.end() ? std::optional(found->second) : std::nullopt;
}

Item windowItem(const PickerModel::Catalog& catalog, const ShareableWindow& window) {
  const bool onScreen = catalog.onScreenWindowIDs.contains(window.id);
  const std::string appName = window.owner ? window.owner->name : "Window";
  Item item;
  item.id = "w" + std::to_string(window.id);
  // A missing or empty title falls back to the owner's name, or "Window" without an owner.
  item.title = window.title && !window.title->empty() ? *window.title : appName;
  item.subtitle = onScreen ? "This Desktop" : "Other Desktops";
  item.payload = window;
  item.appGroup = appName;
  if (window.owner)
    item.appIcon = iconOf(catalog, window.owner->pid);
  return item;
}

}  // namespace

std::optional<PickerModel::Tab> PickerModel::tabFromRaw(int raw) {
  // kTabs holds three sections, so only 0, 1 and 2 map to one; -1 or 3 gives none.
  if (raw < 0 || raw >= static_cast<int>(kTabs.size()))
    return std::nullopt;
  return kTabs[static_cast<std::size_t>(raw)];
}

PickerModel::Items PickerModel::buildItems(const Catalog& catalog) {
  const auto regular = regularApps(catalog);
  // named must stay alive while windows is used, since windows holds pointers into it.
  const auto named = withDesktopNames(catalog);
  const auto windows = listedWindows(catalog, named, regular);
  std::vector<Item> apps;
  std::set<std::int32_t> seen;
  for (const ShareableWindow* window : windows) {
    // Every listed window has an owner, as isPickableWindow refuses ownerless ones; one row per
    // process, from its first window, so the apps follow the windows' name order.
    if (!seen.insert(window->owner->pid).second)
      continue;
    // Named as the desktop names it, like the profiles and the tablet's catalog do.
    platform::ShareableApp app = *window->owner;
    // The desktop's app key where it has one, else the window list's.
    app.appKey = desktopAppKey(app, regular);
    Item item;
    item.id = "a" + std::to_string(app.pid);
    item.title = app.name;
    item.subtitle = app.appKey;
    item.image = iconOf(catalog, app.pid);
    item.payload = std::move(app);
    apps.push_back(std::move(item));
  }
  std::vector<Item> windowItems;
  for (const ShareableWindow* window : windows)
    windowItems.push_back(windowItem(catalog, *window));
  return {{Tab::displays, displayItems(catalog)},
          {Tab::apps, std::move(apps)},
          {Tab::windows, std::move(windowItems)}};
}

video::CaptureSource PickerModel::Item::captureSource(std::uint32_t mainDisplay) const {
  using video::CaptureSource;
  // The payload's alternative picks the kind of source; after display and application, std::get
  // can only find a window.
  if (const auto* display = std::get_if<DisplayPayload>(&payload))
    return CaptureSource::display(display->id);
  if (const auto* app = std::get_if<platform::ShareableApp>(&payload))
    return CaptureSource::app(
        {.pid = app->pid, .bundleID = app->appKey, .name = app->name, .displayID = mainDisplay});
  const auto& window = std::get<ShareableWindow>(payload);
  // A window without an owner is given process id 0.
  return CaptureSource::window({.windowID = window.id,
                                .ownerPID = window.owner ? window.owner->pid : 0,
                                .title = window.title.value_or(""),
                                .appName = ownerName(window)});
}

}  // namespace qel::host::sources
