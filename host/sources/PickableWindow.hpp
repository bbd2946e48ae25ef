// Which windows are worth offering for streaming, to the person here and to the tablet alike.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/ScreenCapture.hpp"

namespace qel::host::sources {

// The applications that show up as ordinary applications of the desktop, by process id, with the
// app key the desktop names each by ("" when it names none).
using RegularApps = std::map<std::int32_t, std::string>;

// The app key of `owner`, one of `regularApps`: the desktop's, else the window list's.
const std::string& desktopAppKey(const platform::ShareableApp& owner,
                                 const RegularApps& regularApps);

// An ordinary window of an ordinary application other than this program (`ownAppKey`, when it
// can be told), large enough to work in, with a title or, untitled, large and in sight
// (`onScreen`).
bool isPickableWindow(const platform::ShareableWindow& window, const RegularApps& regularApps,
                      const std::optional<std::string>& ownAppKey, bool onScreen);

}  // namespace qel::host::sources
