#include "settings/HotKeyTypes.hpp"

namespace qel::host {
namespace {

constexpr std::array<std::string_view, 4> kNames{"picker", "region", "quickRegion", "fullDisplay"};

}  // namespace

std::string_view rawValue(HotKeyAction action) {
  return kNames.at(static_cast<std::size_t>(action));
}

std::optional<HotKeyAction> hotKeyActionFrom(std::string_view raw) {
  for (auto action : kAllHotKeyActions)
    if (rawValue(action) == raw)
      return action;
  return std::nullopt;
}

RecordedShortcut defaultShortcut(HotKeyAction action) {
  return kDefaultShortcuts.at(static_cast<std::size_t>(action));
}

}  // namespace qel::host
