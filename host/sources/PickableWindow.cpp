/*
 * Filters the desktop's window list down to what the picker offers, using desktopAppKey to
 * recognise this program's own windows by the desktop's app key where it has one.
 */
#include "sources/PickableWindow.hpp"

#include <string_view>

namespace qel::host::sources {
namespace {

// True for text of whitespace only, and for empty text, so a title of spaces counts as no title.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

}  // namespace

const std::string& desktopAppKey(const platform::ShareableApp& owner,
                                 const RegularApps& regularApps) {
  // Throws for a process missing from regularApps; isPickableWindow checks membership before
  // calling.
  const std::string& named = regularApps.at(owner.pid);
  return named.empty() ? owner.appKey : named;
}

bool isPickableWindow(const platform::ShareableWindow& window, const RegularApps& regularApps,
                      const std::optional<std::string>& ownAppKey, bool onScreen) {
  if (window.layer != 0)
    return false;
  // Negated so that a NaN width or height is refused too.
  if (!(window.frame.width >= 120 && window.frame.height >= 80))
    return false;
  if (!window.owner || !regularApps.contains(window.owner->pid))
    return false;
  if (ownAppKey && desktopAppKey(*window.owner, regularApps) == *ownAppKey)
    return false;
  if (!blank(window.title.value_or("")))
    return true;
  return onScreen && window.frame.width >= 320 && window.frame.height >= 240;
}

}  // namespace qel::host::sources
