// Comparing texts as people read them: canonically equivalent spellings (a precomposed "é" and
// "e" followed by a combining acute accent) are the same text.
#pragma once

#include <string_view>

namespace qel::host::platform {

// Any thread. UTF-8 in; case and accents still count.
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace qel::host::platform
