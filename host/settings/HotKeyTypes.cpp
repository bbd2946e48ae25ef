#include "settings/HotKeyTypes.hpp"

namespace qel::host {
namespace {

constexpr std::array<std::string_view, 4> kNames{"picker", "region", "quickRegion", "fullDisplay"};
// Key codes of P, R, A and F.
constexpr std::array<std::uint32_t, 4> kDefaultKeys{35, 15, 0, 3};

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
  return {kDefaultKeys.at(static_cast<std::size_t>(action)),
          RecordedShortcut::kControl | RecordedShortcut::kOption | RecordedShortcut::kCommand};
}

}  // namespace qel::host
