#include "sources/PickableWindow.hpp"

namespace qel::host::sources {

std::string_view trimmedText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool isPickableWindow(const platform::ShareableWindow& window,
                      const std::set<std::int32_t>& regularPIDs,
                      const std::optional<std::string>& ownAppKey, bool onScreen) {
  if (window.layer != 0)
    return false;
  if (!(window.frame.width >= 120 && window.frame.height >= 80))
    return false;
  if (!window.owner || !regularPIDs.contains(window.owner->pid))
    return false;
  if (ownAppKey && window.owner->appKey == *ownAppKey)
    return false;
  if (!trimmedText(window.title.value_or("")).empty())
    return true;
  return onScreen && window.frame.width >= 320 && window.frame.height >= 240;
}

}  // namespace qel::host::sources
