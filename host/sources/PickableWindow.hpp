// Which windows are worth offering for streaming, to the person here and to the tablet alike.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/ScreenCapture.hpp"

namespace qel::host::sources {

// An ordinary window of an ordinary application (one of `regularPIDs`) other than this program
// (`ownAppKey`, when it can be told), large enough to work in, with a title or, untitled, large
// and in sight (`onScreen`).
bool isPickableWindow(const platform::ShareableWindow& window,
                      const std::set<std::int32_t>& regularPIDs,
                      const std::optional<std::string>& ownAppKey, bool onScreen);

// Without white space at either end.
std::string_view trimmedText(std::string_view text);

}  // namespace qel::host::sources
