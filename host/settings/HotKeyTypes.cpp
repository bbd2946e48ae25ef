#include "settings/HotKeyTypes.hpp"

namespace qel::host::settings {

RecordedShortcut defaultShortcut(HotKeyAction action) {
  return kDefaultShortcuts.at(static_cast<std::size_t>(action));
}

}  // namespace qel::host::settings
