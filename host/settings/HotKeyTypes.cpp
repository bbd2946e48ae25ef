/*
 * Gives each hot-key action its display title and its default shortcut, both looked up by the
 * action's underlying value in kAllHotKeyActions order.
 */
#include "settings/HotKeyTypes.hpp"

namespace qel::host::settings {

std::string_view hotKeyTitle(HotKeyAction action) {
  static constexpr std::array<std::string_view, kAllHotKeyActions.size()> kTitles{
      "Open source picker", "Select area to stream", "Quick-stamp area at cursor",
      "Stream full screen"};
  return kTitles.at(static_cast<std::size_t>(action));
}

RecordedShortcut defaultShortcut(HotKeyAction action) {
  return kDefaultShortcuts.at(static_cast<std::size_t>(action));
}

}  // namespace qel::host::settings
